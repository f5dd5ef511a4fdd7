# Sources of platform/dialog/.
target_sources(fmplatform PRIVATE)
