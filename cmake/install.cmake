# What the install holds besides the program, its help file and the About
# library: the man page, the desktop entries, and what XScreenSaver needs to
# list and start the hack.
include(GNUInstallDirs)

set(FRETMOOR_XSCREENSAVER_CONFIG_DIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config"
  CACHE STRING "Where the hack's description for XScreenSaver goes (relative to the prefix, or absolute); a system XScreenSaver reads /usr/share/xscreensaver/config only")
set(FRETMOOR_XSCREENSAVER_HACK_DIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver"
  CACHE STRING "Where a link to the program goes for XScreenSaver to find it (relative to the prefix, or absolute); Debian's daemon looks in /usr/libexec/xscreensaver")

set(fm_res ${PROJECT_SOURCE_DIR}/resources)
# Manual pages and the Debian changelog go compressed, without the file's
# name and time in the header, so that a rebuild makes the same bytes.
find_program(FRETMOOR_GZIP gzip REQUIRED)
set(fm_gz ${PROJECT_BINARY_DIR}/install)
file(MAKE_DIRECTORY ${fm_gz})
foreach(pair "fretmoor.6:fretmoor.6.gz" "changelog.Debian:changelog.Debian.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 in)
  list(GET pair 1 out)
  add_custom_command(OUTPUT ${fm_gz}/${out}
    COMMAND sh -c "\"$0\" -9nc \"$1\" >\"$2\"" ${FRETMOOR_GZIP} ${fm_res}/${in} ${fm_gz}/${out}
    DEPENDS ${fm_res}/${in}
    VERBATIM)
  list(APPEND fm_gz_files ${fm_gz}/${out})
endforeach()
add_custom_target(fmcompressed ALL DEPENDS ${fm_gz_files})
install(FILES ${fm_gz}/fretmoor.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${fm_res}/copyright ${fm_gz}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${fm_res}/lintian/fretmoor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
install(FILES ${fm_res}/fretmoor.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
install(FILES ${fm_res}/fretmoor-settings.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 64)
  install(FILES ${fm_res}/icons/fretmoor-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME fretmoor.png)
endforeach()
# PAM's rules for the lock with the account's password. PAM reads
# /etc/pam.d: there for the prefix /usr (a package), as GNUInstallDirs puts
# /usr's etc; under any other prefix its own etc/pam.d, never the system's.
# A package marks the file as a configuration file of the system's, as it
# marks everything under /etc (cmake/deb_staged.cmake).
install(CODE "
  set(fm_pam_dir \${CMAKE_INSTALL_PREFIX}/etc/pam.d)
  if(CMAKE_INSTALL_PREFIX STREQUAL /usr)
    set(fm_pam_dir /etc/pam.d)
  endif()
  file(INSTALL ${fm_res}/fretmoor.pam DESTINATION \${fm_pam_dir} RENAME fretmoor)")

if(TARGET fm_x11)
  install(FILES ${fm_res}/fretmoor.xml DESTINATION ${FRETMOOR_XSCREENSAVER_CONFIG_DIR})
  # A relative link, made here and installed as it is, so that it holds in a
  # moved install and in a package's staging tree alike.
  if(IS_ABSOLUTE "${FRETMOOR_XSCREENSAVER_HACK_DIR}")
    set(fm_link_target ${CMAKE_INSTALL_FULL_BINDIR}/fretmoor)
  else()
    file(RELATIVE_PATH fm_link_target /prefix/${FRETMOOR_XSCREENSAVER_HACK_DIR}
      /prefix/${CMAKE_INSTALL_BINDIR}/fretmoor)
  endif()
  set(fm_link ${PROJECT_BINARY_DIR}/install/fretmoor)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install)
  file(CREATE_LINK ${fm_link_target} ${fm_link} SYMBOLIC)
  install(FILES ${fm_link} DESTINATION ${FRETMOOR_XSCREENSAVER_HACK_DIR})
endif()
