# Sources of platform/gdi/.
fm_platform_lib(fm_gdi
  gdi/dc.cpp
  gdi/draw.cpp
  gdi/font.cpp
  gdi/icons.cpp
  gdi/look.cpp
  gdi/png.cpp
  gdi/surface.cpp
  gdi/text.cpp)
# A program that takes the archives gets them from fmplatform instead.
target_link_libraries(fm_gdi PUBLIC
  "$<${FM_IF_SHARED}:PkgConfig::FREETYPE;PkgConfig::FONTCONFIG;PNG::PNG>")
