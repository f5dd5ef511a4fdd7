// The layer's text is ANSI (code page 1252); X speaks UTF-8. Kept apart
// from the backend so that it can be tested without a display.
#pragma once

#include <string>
#include <string_view>

namespace layer::x11 {

// Each character of utf8 that code page 1252 has, in that code page; the
// others (and broken sequences) are dropped.
std::string AnsiFromUtf8(std::string_view utf8);
// ANSI text as UTF-8; the five codes the code page leaves unassigned are
// dropped.
std::string Utf8FromAnsi(std::string_view ansi);

}  // namespace layer::x11
