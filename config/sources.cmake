# Sources of config/, part of the saver library.
target_sources(fmsaver PRIVATE ${PROJECT_SOURCE_DIR}/config/config.cpp)
