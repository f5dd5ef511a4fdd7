# Sources of platform/user/.
fm_platform_lib(fm_user
  user/activation.cpp
  user/caption.cpp
  user/defwindow.cpp
  user/init.cpp
  user/input.cpp
  user/look.cpp
  user/menus.cpp
  user/messages.cpp
  user/paint.cpp
  user/password_tries.cpp
  user/state.cpp
  user/windows.cpp)
