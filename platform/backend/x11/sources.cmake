# Sources of platform/backend/x11/.
target_sources(fmplatform PRIVATE)
