// The classic look: frame and caption metrics and the non-client painter,
// which belong to the window manager (platform/user/look.cpp), and the
// standard colours that GDI and the controls draw in.
#pragma once

#include "platform/win.h"

namespace layer {

// Offsets of the client area inside a window of the given style.
struct NonClientInsets {
  int16_t left, top, right, bottom;
};
NonClientInsets InsetsFor(DWORD style, DWORD exStyle);

// Paints the frame, caption bar (active or inactive) and system-menu box of a
// top-level window into its surface and adds the damage.
void PaintNonClient(HWND wnd);

// The platform's standard colours.
constexpr COLORREF kColorButtonFace = 0x00C0C0C0;
constexpr COLORREF kColorButtonShadow = 0x00808080;
constexpr COLORREF kColorButtonHighlight = 0x00FFFFFF;
constexpr COLORREF kColorWindowText = 0x00000000;
constexpr COLORREF kColorActiveCaption = 0x00800000;    // dark blue
constexpr COLORREF kColorInactiveCaption = 0x00FFFFFF;
constexpr COLORREF kColorCaptionText = 0x00FFFFFF;
constexpr COLORREF kColorInactiveCaptionText = 0x00000000;
constexpr COLORREF kColorGrayText = 0x00808080;
constexpr COLORREF kColorWindow = 0x00FFFFFF;
constexpr COLORREF kColorDesktop = 0x00808000;           // teal

}  // namespace layer
