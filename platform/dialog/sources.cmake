# Sources of platform/dialog/.
fm_platform_lib(fm_dialog dialog/placeholder.cpp)
