# Sources of platform/gdi/.
fm_platform_lib(fm_gdi
  gdi/dc.cpp
  gdi/draw.cpp
  gdi/font.cpp
  gdi/icons.cpp
  gdi/png.cpp
  gdi/surface.cpp
  gdi/text.cpp)
target_link_libraries(fm_gdi PUBLIC ${FM_FONT_LIBS})
