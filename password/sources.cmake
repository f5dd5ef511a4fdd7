# Sources of password/, part of the saver library.
target_sources(fmsaver PRIVATE ${PROJECT_SOURCE_DIR}/password/placeholder.cpp)
