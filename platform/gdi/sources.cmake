# Sources of platform/gdi/.
target_sources(fmplatform PRIVATE)
