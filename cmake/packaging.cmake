# A Debian package from a release build: cpack -G DEB in the build folder.
# It installs under /usr whatever prefix the build was configured with; the
# program finds its files from its own place, so that is enough.
set(CPACK_PACKAGE_NAME fretmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "screen saver of short unsettling phrases, in the Windows 3.1 manner")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Fretmoor developers <fretmoor@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Fretmoor covers the screen and, once a second, writes a short unsettling
phrase at a random place, in the font and colour chosen with its
configuration dialog; it can ask for a password before it closes. It runs
on its own (fretmoor /s) or as an XScreenSaver hack.")
# The shared libraries' packages, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, xss-lock")
# The About library is loaded by its full path, not found by the linker, so
# ldconfig has nothing to do for it: naming scripts that do not exist keeps
# CPack from adding its own, and with no maintainer scripts dpkg -r leaves
# nothing behind.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${PROJECT_BINARY_DIR}/no-scripts/postinst;${PROJECT_BINARY_DIR}/no-scripts/postrm")
list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${FM_DEB_CONFFILES})
include(CPack)
