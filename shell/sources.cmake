# Sources of shell/, added to the saver library.
target_sources(fmsaver PRIVATE)
