// GDI internals that USER, the dialog manager and the backends use.
#pragma once

#include <string>

#include "platform/internal/surface.h"
#include "platform/win.h"

namespace layer {

// Where a window or screen device context draws.
struct DCSetup {
  Surface* surface = nullptr;  // null: the screen, read through the backend
  int16_t originX = 0;         // surface position of logical 0,0
  int16_t originY = 0;
  RECT clip{0, 0, 0, 0};       // surface coordinates
  HWND window = 0;             // the window whose damage drawing adds, or 0
};

// A device context with the default state (black text, white opaque
// background, system font, no bitmap). Freed with FreeWindowDC.
HDC NewWindowDC(const DCSetup& setup);
void FreeWindowDC(HDC dc);
// Re-targets a live window DC (after its window moved or resized).
void RetargetWindowDC(HDC dc, const DCSetup& setup);

// Lets go of the font catalogue (fontconfig's configuration and caches);
// fonts already made keep their faces, and the next one reads it again.
void ReleaseFontCatalog();

// The surface behind a DC, for those who must reach pixels directly (the
// composition of snapshots, tests). Null for the screen.
Surface* SurfaceOfDC(HDC dc);

// PNG files, 8-bit RGB.
bool WritePng(const Surface& s, const std::string& path, std::string* error);
bool ReadPng(const std::string& path, Surface* s, std::string* error);

// Icons as 32 x 32 ARGB images (alpha 0 or 255), for DrawIcon and backends.
struct IconImage {
  int16_t width = 32;
  int16_t height = 32;
  std::vector<uint32_t> argb;
};
const IconImage* GetIconImage(HICON icon);
HICON NewIcon(IconImage image);

}  // namespace layer

namespace layer {

// Glyph rasterisations so far, over all fonts; tests use it to see that a
// second drawing of the same text comes from the glyph cache.
int GlyphRenderCount();

}  // namespace layer
