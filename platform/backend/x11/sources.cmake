# Sources of platform/backend/x11/.
fm_platform_lib(fm_x11 backend/x11/x11_backend.cpp backend/x11/x11_keys.cpp
  backend/x11/x11_output.cpp)
# Compiled against the shared libraries' headers; what a program links comes
# from fmplatform, which may take the archives instead.
target_link_libraries(fm_x11 PUBLIC fm_kernel
  "$<${FM_IF_SHARED}:X11::X11;X11::Xext;X11::X11_xcb;X11::xcb;PkgConfig::XCB_SHM>")
