# Sources of shell/, part of the saver library.
target_sources(fmsaver PRIVATE
  ${PROJECT_SOURCE_DIR}/shell/globals.cpp
  ${PROJECT_SOURCE_DIR}/shell/strings.cpp
  ${PROJECT_SOURCE_DIR}/shell/window.cpp
  ${PROJECT_SOURCE_DIR}/shell/saver.cpp)
