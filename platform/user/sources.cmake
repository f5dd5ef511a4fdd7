# Sources of platform/user/.
target_sources(fmplatform PRIVATE)
