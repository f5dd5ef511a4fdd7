// The font dialog on a private Xvfb, its face list worked by xdotool as a
// hand would: the wheel to the end, a click on the last family, the thumb
// dragged back to the top.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/backend/x11/x11.h"
#include "platform/layer.h"
#include "platform/win.h"
#include "x11/xvfb.h"
#include "lib/need.h"

// fontconfig keeps a few bytes of its set-up until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace {

constexpr WORD kIdFace = 1136;  // the face combo box, as the dialog numbers it
constexpr int16_t kBar = 17;    // the scroll bar's width and its boxes' height

// What the timer steps find, one step a tick, while the dialog runs.
struct Drive {
  int step = 0;
  HWND dlg = 0, combo = 0, list = 0;
  int count = 0, rows = 0, lastTop = 0;
  int topAfterWheel = -1, topAfterDrag = -1;
  std::string picked, last;
  bool done = false;
};
Drive* g_drive = nullptr;

void Xdotool(const std::string& args) {
  std::string cmd = "xdotool " + args;
  EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
}

std::string ScreenPoint(HWND wnd, int x, int y) {
  POINT p{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  ClientToScreen(wnd, &p);
  return std::to_string(p.x) + " " + std::to_string(p.y);
}

int Top(HWND list) { return static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0)); }

void FindTheList(Drive* d) {
  d->dlg = GetActiveWindow();
  d->combo = GetDlgItem(d->dlg, kIdFace);
  d->list = GetWindow(d->combo, GW_CHILD);
  d->count = static_cast<int>(SendMessage(d->combo, CB_GETCOUNT, 0, 0));
  char name[LF_FACESIZE + 8] = "";
  SendMessage(d->combo, CB_GETLBTEXT, d->count - 1, reinterpret_cast<LPARAM>(name));
  d->last = name;
  HDC dc = GetDC(d->list);
  HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(d->combo, WM_GETFONT, 0, 0)));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(d->list, dc);
  RECT r;
  GetClientRect(d->list, &r);
  d->rows = (r.bottom - 4) / tm.tmHeight;
  d->lastTop = d->count - d->rows;
}

void CALLBACK_Step(HWND, UINT, UINT, DWORD) {
  Drive* d = g_drive;
  if (!d || d->done) return;
  RECT r{};
  if (d->list) GetClientRect(d->list, &r);
  switch (d->step++) {
    case 0:
      FindTheList(d);
      if (!d->list) break;
      GetClientRect(d->list, &r);
      Xdotool("mousemove " + ScreenPoint(d->list, 20, r.bottom / 2) + " click --repeat " +
              std::to_string(d->count) + " --delay 5 5");
      break;
    case 1: {
      d->topAfterWheel = Top(d->list);
      int lineHeight = (r.bottom - 4) / d->rows;
      Xdotool("mousemove " + ScreenPoint(d->list, 20, 2 + (d->rows - 1) * lineHeight + 4) +
              " click 1");
      break;
    }
    case 2: {
      char name[LF_FACESIZE + 8] = "";
      int sel = static_cast<int>(SendMessage(d->combo, CB_GETCURSEL, 0, 0));
      if (sel >= 0) SendMessage(d->combo, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(name));
      d->picked = name;
      // The thumb lies on the down arrow's box at the end.
      int x = r.right - 1 - kBar / 2 - 1;
      Xdotool("mousemove " + ScreenPoint(d->list, x, r.bottom - 2 - kBar - kBar / 2) +
              " mousedown 1 mousemove " + ScreenPoint(d->list, x, 0) + " mouseup 1");
      break;
    }
    case 3:
      d->topAfterDrag = Top(d->list);
      d->done = true;
      PostMessage(d->dlg, WM_COMMAND, IDOK, 0);
      break;
  }
}

TEST(X11FontList, TheWheelTheThumbAndAClickReachTheLastFamily) {
  FM_NEED_TOOL("xdotool", "xdotool");
  Xvfb xvfb;
  FM_NEED_SERVER(!xvfb.display().empty(), "Xvfb");
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  layer::X11Options o;
  o.mode = layer::X11Options::Mode::Configure;
  std::string err;
  std::unique_ptr<layer::Backend> backend = layer::CreateX11Backend(o, &err);
  ASSERT_TRUE(backend) << err;
  layer::Initialize(backend.get());

  LOGFONT lf{};
  lf.lfHeight = -16;
  lf.lfWeight = FW_NORMAL;
  CHOOSEFONT cf{};
  cf.lStructSize = CHOOSEFONT_SIZE16;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  Drive drive;
  g_drive = &drive;
  UINT timer = SetTimer(0, 1, 400, CALLBACK_Step);
  BOOL ok = ChooseFont(&cf);
  KillTimer(0, timer);
  g_drive = nullptr;
  layer::Shutdown();

  ASSERT_TRUE(drive.done);
  ASSERT_GT(drive.count, drive.rows);  // more families than rows, or nothing to scroll
  EXPECT_EQ(drive.topAfterWheel, drive.lastTop);
  EXPECT_EQ(drive.picked, drive.last);
  EXPECT_EQ(drive.topAfterDrag, 0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::string(lf.lfFaceName), drive.last);
}

}  // namespace
