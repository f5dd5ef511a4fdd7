# Sources of config/, added to the saver library.
target_sources(fmsaver PRIVATE)
