# Sources of platform/kernel/.
target_sources(fmplatform PRIVATE)
