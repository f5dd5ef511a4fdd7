# Sources of shell/, part of the saver library.
target_sources(fmsaver PRIVATE ${PROJECT_SOURCE_DIR}/shell/placeholder.cpp)
