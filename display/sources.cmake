# Sources of display/, part of the saver library.
target_sources(fmsaver PRIVATE ${PROJECT_SOURCE_DIR}/display/placeholder.cpp)
