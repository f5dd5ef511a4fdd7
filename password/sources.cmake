# Sources of password/, added to the saver library.
target_sources(fmsaver PRIVATE)
