# Sources of display/, part of the saver library.
target_sources(fmsaver PRIVATE
  ${PROJECT_SOURCE_DIR}/display/settings.cpp
  ${PROJECT_SOURCE_DIR}/display/phrases.cpp
  ${PROJECT_SOURCE_DIR}/display/lifecycle.cpp
  ${PROJECT_SOURCE_DIR}/display/offscreen.cpp
  ${PROJECT_SOURCE_DIR}/display/draw.cpp)
