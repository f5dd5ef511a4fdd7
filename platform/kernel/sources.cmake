# Sources of platform/kernel/.
fm_platform_lib(fm_kernel kernel/placeholder.cpp)
