# Run by CPack on the staged files before it packs them. Whatever goes under
# /etc is a configuration file of the package, which dpkg keeps when the
# administrator has changed it. Every ELF file is
# stripped as Debian's dh_strip strips it, with the compiler's .comment and
# .note sections, and for a shared library only what the dynamic linker does
# not need. Then dpkg-shlibdeps names the packages of the libraries they
# link. CPack would run it itself, but it then also adds ldconfig scripts
# for the About library, which sits in a folder of ours that ldconfig never
# reads: this way the package has no maintainer scripts.
set(top "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE fm_files LIST_DIRECTORIES false RELATIVE "${top}" "${top}/*")
set(fm_elf "")
foreach(f ${fm_files})
  if(IS_SYMLINK "${top}/${f}")
    continue()
  endif()
  file(READ "${top}/${f}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  set(how --remove-section=.comment --remove-section=.note)
  if(f MATCHES "\\.so(\\.[0-9]+)*$")
    list(APPEND how --strip-unneeded)
  endif()
  execute_process(COMMAND ${CPACK_FRETMOOR_STRIP} ${how} "${top}/${f}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot strip ${f}")
  endif()
  list(APPEND fm_elf "${f}")
endforeach()

if(fm_elf)
  find_program(fm_shlibdeps dpkg-shlibdeps REQUIRED)
  # dpkg-shlibdeps wants a source package's control file, and a DEBIAN
  # folder to tell the package's own files by.
  file(MAKE_DIRECTORY "${top}/debian" "${top}/DEBIAN")
  file(WRITE "${top}/debian/control" "")
  execute_process(COMMAND ${fm_shlibdeps} --ignore-missing-info -O ${fm_elf}
    WORKING_DIRECTORY "${top}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE "${top}/debian" "${top}/DEBIAN")
  if(NOT rc EQUAL 0 OR NOT out MATCHES "shlibs:Depends=(.*)")
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${err}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()

set(fm_conffiles "")
foreach(f ${fm_files})
  if(f MATCHES "^etc/" AND NOT IS_SYMLINK "${top}/${f}")
    string(APPEND fm_conffiles "/${f}\n")
  endif()
endforeach()
if(fm_conffiles)
  file(WRITE "${top}-control/conffiles" "${fm_conffiles}")
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${top}-control/conffiles")
endif()
