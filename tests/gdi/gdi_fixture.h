// Shared set-up of the GDI tests: a fresh handle table per test and a
// memory DC holding a bitmap to paint into.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>

#include "platform/internal/gdi.h"
#include "platform/internal/init.h"
#include "platform/win.h"

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override { layer::InitGdi(); }
  void TearDown() override {
    layer::ShutdownGdi();
    layer::ShutdownKernel();
  }

  // A memory DC with a w x h bitmap filled with colour c.
  HDC MakeCanvas(int16_t w, int16_t h, COLORREF c = 0) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bm = CreateCompatibleBitmap(dc, w, h);
    SelectObject(dc, bm);
    if (c != 0) {
      HBRUSH b = CreateSolidBrush(c);
      RECT r{0, 0, w, h};
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    return dc;
  }

  static LOGFONT Font(const char* face, int16_t height, int16_t weight = FW_NORMAL) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
  }

  // Bounding box of pixels that differ from bg, as l,t,r,b (r,b excluded);
  // an empty box is {0,0,0,0}.
  static RECT Ink(HDC dc, COLORREF bg) {
    layer::Surface* s = layer::SurfaceOfDC(dc);
    RECT r{32767, 32767, -1, -1};
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x)
        if (layer::PixelToColor(s->Row(y)[x]) != bg) {
          r.left = std::min<int16_t>(r.left, x), r.top = std::min<int16_t>(r.top, y);
          r.right = std::max<int16_t>(r.right, x + 1), r.bottom = std::max<int16_t>(r.bottom, y + 1);
        }
    if (r.right < 0) return RECT{0, 0, 0, 0};
    return r;
  }

  static std::set<uint32_t> Colours(HDC dc) {
    layer::Surface* s = layer::SurfaceOfDC(dc);
    std::set<uint32_t> out;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x) out.insert(s->Row(y)[x]);
    return out;
  }
};
