# Sources of platform/backend/x11/.
fm_platform_lib(fm_x11 backend/x11/placeholder.cpp)
target_link_libraries(fm_x11 PUBLIC X11::X11 X11::Xext)
