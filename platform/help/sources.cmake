# Sources of platform/help/.
fm_platform_lib(fm_help help/help.cpp help/helpfile.cpp)
