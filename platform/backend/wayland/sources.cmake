# Sources of platform/backend/wayland/, built when the Wayland client
# library, its scanner, xkbcommon and the protocol files are all there.
pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET GLOBAL wayland-client)
pkg_check_modules(WAYLAND_CURSOR IMPORTED_TARGET wayland-cursor)
pkg_check_modules(XKBCOMMON IMPORTED_TARGET GLOBAL xkbcommon)
pkg_check_modules(WAYLAND_PROTOCOLS wayland-protocols>=1.25)
pkg_get_variable(FM_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(FM_WAYLAND_SCANNER wayland-scanner)
if(NOT (WAYLAND_CLIENT_FOUND AND WAYLAND_CURSOR_FOUND AND XKBCOMMON_FOUND AND
        WAYLAND_PROTOCOLS_FOUND AND FM_WAYLAND_SCANNER))
  message(STATUS "No Wayland backend: it needs wayland-client, wayland-cursor, "
                 "xkbcommon, wayland-protocols and wayland-scanner")
  return()
endif()

# fm_wayland_protocol(VAR XML...) runs the scanner on each file at build
# time and appends the generated code to VAR; the headers land in one
# folder of the build tree, named after the file.
set(FM_WAYLAND_GEN_DIR ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${FM_WAYLAND_GEN_DIR})
function(fm_wayland_protocol var)
  set(out ${${var}})
  foreach(xml ${ARGN})
    get_filename_component(base ${xml} NAME_WE)
    set(h ${FM_WAYLAND_GEN_DIR}/${base}-client.h)
    set(c ${FM_WAYLAND_GEN_DIR}/${base}.c)
    add_custom_command(OUTPUT ${h} ${c}
      COMMAND ${FM_WAYLAND_SCANNER} client-header ${xml} ${h}
      COMMAND ${FM_WAYLAND_SCANNER} private-code ${xml} ${c}
      DEPENDS ${xml} VERBATIM)
    list(APPEND out ${h} ${c})
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

set(fm_wl_own ${CMAKE_CURRENT_SOURCE_DIR}/backend/wayland/protocols)
set(fm_wl_std ${FM_WAYLAND_PROTOCOLS_DIR})
set(fm_wl_gen "")
fm_wayland_protocol(fm_wl_gen
  ${fm_wl_std}/stable/xdg-shell/xdg-shell.xml
  ${fm_wl_std}/stable/viewporter/viewporter.xml
  ${fm_wl_std}/unstable/xdg-decoration/xdg-decoration-unstable-v1.xml
  ${fm_wl_std}/unstable/xdg-output/xdg-output-unstable-v1.xml
  ${fm_wl_std}/staging/ext-session-lock/ext-session-lock-v1.xml
  ${fm_wl_own}/wlr-layer-shell-unstable-v1.xml
  ${fm_wl_own}/wlr-input-inhibitor-unstable-v1.xml
  ${fm_wl_own}/wlr-screencopy-unstable-v1.xml)

# The key tables are the X11 backend's: xkbcommon's key symbols are X's.
find_path(FM_KEYSYMDEF_DIR X11/keysymdef.h)
if(NOT FM_KEYSYMDEF_DIR)
  message(STATUS "No Wayland backend: it needs X11/keysymdef.h (x11proto-dev)")
  return()
endif()
fm_platform_lib(fm_wayland
  backend/wayland/wayland_backend.cpp
  backend/wayland/compose.cpp
  backend/wayland/wl_guard.cpp
  backend/wayland/wl_buffers.cpp
  backend/wayland/wl_connection.cpp
  backend/wayland/wl_cover.cpp
  backend/wayland/wl_keyboard.cpp
  backend/wayland/wl_lock.cpp
  backend/wayland/wl_outputs.cpp
  backend/wayland/wl_screencopy.cpp
  backend/wayland/wl_seat.cpp
  backend/wayland/wl_toplevels.cpp
  backend/x11/x11_keys.cpp
  backend/x11/x11_charset.cpp
  ${fm_wl_gen})
target_include_directories(fm_wayland PUBLIC ${FM_WAYLAND_GEN_DIR})
# Debian ships these as shared libraries only, so every program takes them
# that way, archives or not.
target_link_libraries(fm_wayland PUBLIC fm_kernel PkgConfig::WAYLAND_CLIENT
  PkgConfig::WAYLAND_CURSOR PkgConfig::XKBCOMMON)

# The tests' own input devices speak these.
set(fm_wl_test_gen "")
fm_wayland_protocol(fm_wl_test_gen
  ${fm_wl_own}/wlr-virtual-pointer-unstable-v1.xml
  ${fm_wl_own}/virtual-keyboard-unstable-v1.xml)
add_library(fm_wayland_test_protocols STATIC EXCLUDE_FROM_ALL ${fm_wl_test_gen})
target_include_directories(fm_wayland_test_protocols PUBLIC ${FM_WAYLAND_GEN_DIR})
target_link_libraries(fm_wayland_test_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)

# The test compositor's side of the protocols it offers; their interface
# tables come with fm_wayland.
pkg_check_modules(WAYLAND_SERVER IMPORTED_TARGET GLOBAL wayland-server)
if(WAYLAND_SERVER_FOUND)
  set(fm_wl_server_headers "")
  foreach(xml ${fm_wl_std}/staging/ext-session-lock/ext-session-lock-v1.xml
              ${fm_wl_own}/wlr-layer-shell-unstable-v1.xml
              ${fm_wl_own}/wlr-input-inhibitor-unstable-v1.xml
              ${fm_wl_own}/wlr-screencopy-unstable-v1.xml)
    get_filename_component(base ${xml} NAME_WE)
    set(h ${FM_WAYLAND_GEN_DIR}/${base}-server.h)
    add_custom_command(OUTPUT ${h}
      COMMAND ${FM_WAYLAND_SCANNER} server-header ${xml} ${h}
      DEPENDS ${xml} VERBATIM)
    list(APPEND fm_wl_server_headers ${h})
  endforeach()
  add_custom_target(fm_wayland_server_headers DEPENDS ${fm_wl_server_headers})
endif()
