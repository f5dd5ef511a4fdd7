# Sources of password/, part of the saver library.
target_sources(fmsaver PRIVATE
  ${PROJECT_SOURCE_DIR}/password/scramble.cpp
  ${PROJECT_SOURCE_DIR}/password/unlock.cpp
  ${PROJECT_SOURCE_DIR}/password/change.cpp)
