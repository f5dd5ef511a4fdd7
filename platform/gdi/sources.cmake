# Sources of platform/gdi/.
fm_platform_lib(fm_gdi gdi/placeholder.cpp)
