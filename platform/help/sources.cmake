# Sources of platform/help/.
fm_platform_lib(fm_help help/placeholder.cpp)
