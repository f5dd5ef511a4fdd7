# Makes the tests' home folder afresh: cmake -DHOME=folder -P test_home.cmake.
# The runtime folder is the user's alone, as a login's XDG_RUNTIME_DIR is.
if(NOT HOME)
  message(FATAL_ERROR "test_home.cmake: HOME is not set")
endif()
file(REMOVE_RECURSE ${HOME})
file(MAKE_DIRECTORY ${HOME}/.cache ${HOME}/.config ${HOME}/.local/share ${HOME}/run)
file(CHMOD ${HOME}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
