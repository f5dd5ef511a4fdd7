# Sources of platform/backend/ itself: what a guardian and its saver say,
# whatever the display.
fm_platform_lib(fm_guard backend/guard_channel.cpp)
