# A Debian package from a release build: cpack -G DEB in the build folder.
# It installs under /usr whatever prefix the build was configured with; the
# program finds its files from its own place, so that is enough.
set(CPACK_PACKAGE_NAME fretmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's revision comes from the top entry of its changelog, which
# must be of this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/changelog.Debian fm_top LIMIT_COUNT 1)
if(NOT fm_top MATCHES "^fretmoor \\(${PROJECT_VERSION}-([0-9]+)\\) ")
  message(FATAL_ERROR "resources/changelog.Debian starts with '${fm_top}', not an entry for fretmoor ${PROJECT_VERSION}-N")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_1})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "screen saver of short unsettling phrases, in the Windows 3.1 manner")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Fretmoor developers <fretmoor@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Fretmoor covers the screen and, once a second, writes a short unsettling
phrase at a random place, in the font and colour chosen with its
configuration dialog; it can ask for a password before it closes. It runs
on its own (fretmoor /s) or as an XScreenSaver hack.
.
To list it in XScreenSaver's settings, run once as the user:
fretmoor --add-to-xscreensaver")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, xss-lock")
# The staged files are stripped as Debian strips them, not by CPack, whose
# strip leaves the compiler's .comment section in, and the shared
# libraries' packages are found there (cmake/deb_staged.cmake). The About
# library is loaded by its full path, not found by the linker, so ldconfig
# has nothing to do for it and the package has no maintainer scripts:
# dpkg -r leaves nothing behind.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_FRETMOOR_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_staged.cmake)
include(CPack)
