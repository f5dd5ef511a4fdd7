# Sources of platform/user/.
fm_platform_lib(fm_user user/placeholder.cpp)
