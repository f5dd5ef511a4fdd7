# Sources of platform/backend/headless/.
target_sources(fmplatform PRIVATE)
