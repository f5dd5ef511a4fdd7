# Sources of platform/backend/x11/, one concern a file.
fm_platform_lib(fm_x11
  backend/x11/x11_backend.cpp     # the Backend: joins the parts, hands out events
  backend/x11/x11_charset.cpp     # ANSI text to UTF-8 and back
  backend/x11/x11_connection.cpp  # the display, atoms, cursors, error traps
  backend/x11/x11_ime.cpp         # the input method: dead keys and compose
  backend/x11/x11_input.cpp       # grabs; key, button and motion events
  backend/x11/x11_keys.cpp        # keysyms to virtual keys and ANSI characters
  backend/x11/x11_monitors.cpp    # the monitors, the primary one, their changes
  backend/x11/x11_present.cpp     # each window's image, and presents from it
  backend/x11/x11_scale.cpp       # the screen's density, a preview's font ratio
  backend/x11/x11_screen.cpp      # reads of the screen and of a hack's screenshot
  backend/x11/x11_segments.cpp    # shared-memory segments
  backend/x11/x11_target.cpp      # the window a hack draws into
  backend/x11/x11_wait.cpp        # the one wait, the clock, quit signals
  backend/x11/x11_windows.cpp     # window records and window-manager hints
  backend/x11/guard_screen.cpp    # the guardian: its hold on the screen
  backend/x11/guard_cover.cpp     # the guardian's desktop copy and cover window
  backend/x11/guard_overlay.cpp   # the Composite overlay the cover stands in
  backend/x11/guard_shape.cpp     # shapes another client gives the cover, undone
  backend/x11/guard_grab.cpp      # the guardian's grabs
  backend/x11/guard_input.cpp     # events to the guardian's records and back
  backend/x11/guard_xwayland.cpp) # whether the server is XWayland
target_link_libraries(fm_x11 PUBLIC ${FM_X11_LIBS})
