# Sources of display/, added to the saver library.
target_sources(fmsaver PRIVATE)
