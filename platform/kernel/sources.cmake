# Sources of platform/kernel/.
fm_platform_lib(fm_kernel
  kernel/handles.cpp
  kernel/layer_state.cpp
  kernel/library.cpp
  kernel/memory.cpp
  kernel/private_path.cpp
  kernel/profile.cpp
  kernel/resources.cpp
  kernel/strings.cpp)
target_link_libraries(fm_kernel PUBLIC ${CMAKE_DL_LIBS})
