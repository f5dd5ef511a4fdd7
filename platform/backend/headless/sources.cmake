# Sources of platform/backend/headless/.
fm_platform_lib(fm_headless backend/headless/headless.cpp)
