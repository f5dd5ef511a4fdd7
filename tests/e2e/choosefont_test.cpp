// The font dialog, driven by scripted keys on the headless screen.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/gdi/font.h"
#include "platform/internal/draw.h"
#include "platform/layer.h"
#include "platform/win.h"
#include "lib/need.h"

// fontconfig keeps a few bytes of its set-up until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer asks this function for extra suppressions and ignores leaks whose stack passes
  // through the named library.
  return "leak:libfontconfig\n";
}

namespace {

using layer::HeadlessBackend;

class FontDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_unique<HeadlessBackend>(800, 600);
    layer::Initialize(backend_.get());
    families_ = layer::EnumerateFontFamilies();
    ASSERT_FALSE(families_.empty());
    // Falls back to the first installed family, so the tests do not need one particular font. The
    // check above makes front() valid.
    face_ = Has("Liberation Sans") ? "Liberation Sans" : families_.front();
    lf_ = LOGFONT{};
    lf_.lfHeight = -16;  // 12 points
    // Width, escapement and quality are set to values that the OK test expects back unchanged,
    // which shows that the dialog does not clear fields it was not asked to change.
    lf_.lfWidth = 7;
    lf_.lfEscapement = 900;
    lf_.lfWeight = FW_NORMAL;
    lf_.lfQuality = PROOF_QUALITY;
    std::strcpy(lf_.lfFaceName, face_.c_str());
    cf_ = CHOOSEFONT{};
    cf_.lStructSize = CHOOSEFONT_SIZE16;
    cf_.lpLogFont = &lf_;
    cf_.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    cf_.rgbColors = RGB(255, 0, 0);
  }
  // Runs before the members are destroyed, so the backend is still there while the layer shuts
  // down.
  void TearDown() override { layer::Shutdown(); }

  bool Has(const std::string& f) {
    for (const std::string& g : families_)
      if (g == f) return true;
    return false;
  }
  void Key(WPARAM vk, char ch = 0, bool shift = false) {
    backend_->QueueKey(vk, static_cast<uint16_t>(ch), shift);
  }
  // The height of a combo box's list rows: its font's cell.
  static int RowHeight(HWND combo) {
    HWND list = GetWindow(combo, GW_CHILD);
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(combo, WM_GETFONT, 0, 0)));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return tm.tmHeight;
  }
  void Tabs(int n) {
    for (int i = 0; i < n; ++i) Key(VK_TAB, '\t');
  }
  BOOL Run() {
    backend_->QueueWait(50);
    return ChooseFont(&cf_);
  }

  std::unique_ptr<HeadlessBackend> backend_;
  std::vector<std::string> families_;
  std::string face_;
  LOGFONT lf_{};
  CHOOSEFONT cf_{};
};

TEST_F(FontDialog, OkKeepsWhatItWasGivenAndTheOtherFields) {
  backend_->QueueWait(50);
  Key(VK_RETURN, '\r');
  ASSERT_TRUE(Run());
  EXPECT_EQ(lf_.lfHeight, -16);
  EXPECT_EQ(lf_.lfWeight, FW_NORMAL);
  EXPECT_STREQ(lf_.lfFaceName, face_.c_str());
  EXPECT_EQ(lf_.lfWidth, 7);
  EXPECT_EQ(lf_.lfEscapement, 900);
  EXPECT_EQ(lf_.lfQuality, PROOF_QUALITY);
  EXPECT_EQ(cf_.rgbColors, RGB(255, 0, 0));
  // The point size is in tenths, so 12 points read 120.
  EXPECT_EQ(cf_.iPointSize, 120);
}

TEST_F(FontDialog, CancelAndEscapeWriteNothing) {
  // The 0 is no key: it selects the second way out, by tabbing to Cancel and pressing Space.
  for (WPARAM vk : {VK_ESCAPE, WPARAM(0)}) {
    LOGFONT before = lf_;
    // Change the style first, so that something would be written.
    Tabs(1);
    Key(VK_DOWN);
    if (vk) {
      Key(vk, 0x1B);
    } else {
      Tabs(3);  // style -> size -> OK -> Cancel
      Key(VK_SPACE, ' ');
    }
    EXPECT_FALSE(Run());
    // Compares the whole structure, so a change to a field that the dialog does not show is caught
    // too. The second round relies on this, as it starts from the same lf_.
    EXPECT_EQ(std::memcmp(&before, &lf_, sizeof lf_), 0);
    EXPECT_EQ(cf_.rgbColors, RGB(255, 0, 0));
  }
}

TEST_F(FontDialog, StyleSizeEffectsAndColourFromTheKeyboard) {
  Tabs(1);
  // The list starts on the regular style, so two steps reach plain Bold, and lfItalic must end as
  // 0.
  Key(VK_DOWN);  // Italic
  Key(VK_DOWN);  // Bold
  Tabs(1);
  // The typed 20 has to replace the 12 already in the field, or the height below would not come
  // out as -27.
  backend_->QueueText("20");
  Tabs(3);  // OK, Cancel, Strikeout
  Key(VK_SPACE, ' ');
  Tabs(1);  // Underline
  Key(VK_SPACE, ' ');
  Tabs(1);  // Color
  Key(VK_DOWN);  // Red -> Lime
  Key(VK_RETURN, '\r');
  ASSERT_TRUE(Run());
  EXPECT_EQ(lf_.lfWeight, FW_BOLD);
  EXPECT_EQ(lf_.lfItalic, 0);
  // 20 * 96 / 72 is 26.67, and the minus sign marks a character height.
  EXPECT_EQ(lf_.lfHeight, -27);  // 20 points at 96 dpi, rounded
  EXPECT_EQ(lf_.lfStrikeOut, 1);
  EXPECT_EQ(lf_.lfUnderline, 1);
  EXPECT_EQ(cf_.rgbColors, RGB(0, 255, 0));
}

TEST_F(FontDialog, HeightsBecomePoints) {
  struct Case {
    int16_t height;
    // Points are height * 72 / 96 to the nearest whole: 13 gives 9.75 and so 10, 11 gives 8.25 and
    // so 8, 15 gives 11.25 and so 11.
    int16_t points;
  } cases[] = {{-16, 12}, {-13, 10}, {-11, 8}, {-96, 72}, {-15, 11}};
  for (const Case& c : cases) {
    // Set anew each round, because OK writes to the same lf_.
    lf_.lfHeight = c.height;
    backend_->QueueWait(10);
    Key(VK_RETURN, '\r');
    ASSERT_TRUE(Run());
    EXPECT_EQ(cf_.iPointSize, c.points * 10) << c.height;
  }
}

TEST_F(FontDialog, AClassicFaceOpensOnItsMappedFamily) {
  std::string mapped = layer::gdi::MapClassicFace("Helv");
  FM_NEED_PACKAGE(Has(mapped), mapped, "fonts-liberation2");
  std::strcpy(lf_.lfFaceName, "helv");
  Key(VK_RETURN, '\r');
  ASSERT_TRUE(Run());
  EXPECT_STREQ(lf_.lfFaceName, mapped.c_str());
}

// The dialog opens on the face the saver draws with: the name itself, the
// family a classic name stands for, or fontconfig's match for a name that
// is not installed.
TEST_F(FontDialog, ItOpensOnTheFaceTheSaverDrawsWith) {
  for (const char* name : {"No Such Face", "Arial", "Liberation Serif"}) {
    SCOPED_TRACE(name);
    lf_ = LOGFONT{};
    lf_.lfHeight = -16;
    std::strcpy(lf_.lfFaceName, name);
    const std::shared_ptr<layer::gdi::FontFace> drawn = layer::gdi::FontFace::Create(lf_);
    ASSERT_NE(drawn, nullptr);
    Key(VK_RETURN, '\r');
    ASSERT_TRUE(Run());
    EXPECT_EQ(lf_.lfFaceName, drawn->family);
    EXPECT_TRUE(Has(drawn->family)) << drawn->family;
  }
}

TEST_F(FontDialog, ABadSizeIsRefusedAndTheDialogStays) {
  Tabs(2);
  backend_->QueueText("200");
  Key(VK_RETURN, '\r');  // the complaint
  backend_->QueueWait(10);
  Key(VK_RETURN, '\r');  // closes the message box
  Key(VK_ESCAPE, 0x1B);
  // Had 200 been accepted, the first Enter would have closed the dialog with TRUE. FALSE shows
  // that it stayed open until Esc.
  EXPECT_FALSE(Run());
  EXPECT_EQ(lf_.lfHeight, -16);
}

TEST_F(FontDialog, TypingAFaceSelectsItInTheList) {
  std::string last = families_.back();
  // Goes to the face field without a Tab, as the focus starts there.
  backend_->QueueText(last.c_str());
  Key(VK_RETURN, '\r');
  ASSERT_TRUE(Run());
  EXPECT_STREQ(lf_.lfFaceName, last.c_str());
}

// Typed text in the Size box selects the first size it begins, scrolled
// into view, and none when no size begins with it.
TEST_F(FontDialog, TypingASizeSelectsAndShowsTheSizeItBegins) {
  constexpr WORD kIdSize = 1138;
  struct Step {
    const char* type;  // typed at the end of the field; "\b" deletes
    const char* field;
    const char* selected;  // null: none
  };
  const Step steps[] = {
      {"4", "4", "48"}, {"0", "40", nullptr}, {"\b", "4", "48"},
      {"8", "48", "48"}, {"\b\b7", "7", "72"}, {"\b1", "1", "10"},
      {"1", "11", "11"}, {"\b\b9", "9", "9"},
  };
  std::vector<std::string> fields, picks;
  std::vector<bool> shown;
  Tabs(2);
  for (const Step& st : steps) {
    for (const char* c = st.type; *c; ++c) {
      if (*c == '\b') Key(VK_BACK, '\b');
      else backend_->QueueText(std::string(1, *c).c_str());
    }
    backend_->QueueAction([&] {
      HWND combo = GetDlgItem(GetActiveWindow(), kIdSize);
      HWND list = GetWindow(combo, GW_CHILD);
      char text[16] = "";
      GetWindowText(combo, text, sizeof text);
      fields.push_back(text);
      const int sel = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
      char item[16] = "-";
      if (sel >= 0) SendMessage(combo, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(item));
      picks.push_back(item);
      // The selection lies among the rows the list shows.
      const int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
      RECT r;
      GetClientRect(list, &r);
      const int rows = (r.bottom - 4) / RowHeight(combo);
      shown.push_back(sel < 0 || (sel >= top && sel < top + rows));
    });
  }
  Key(VK_ESCAPE, 0x1B);
  EXPECT_FALSE(Run());
  ASSERT_EQ(fields.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fields[i], steps[i].field);
    EXPECT_EQ(picks[i], steps[i].selected ? steps[i].selected : "-");
    EXPECT_TRUE(shown[i]);
  }
}

// A double click in a field selects the word under the pointer, and what is
// typed next replaces it: the whole size, or one word of a face's name.
TEST_F(FontDialog, ADoubleClickInAFieldSelectsTheWordUnderThePointer) {
  constexpr WORD kIdFace = 1136, kIdSize = 1138;
  struct Case {
    WORD id;
    const char* before;  // typed first, the caret left at its end
    size_t at;           // the character double-clicked
    const char* typed;
    const char* want;
  };
  const Case cases[] = {
      {kIdSize, "23", 1, "40", "40"},
      {kIdFace, "Liberation Sans", 12, "Serif", "Liberation Serif"},
      {kIdFace, "Liberation Sans", 2, "X", "X Sans"},
  };
  std::vector<std::string> seen;
  backend_->QueueWait(50);
  backend_->QueueAction([&] {
    for (const Case& c : cases) {
      HWND combo = GetDlgItem(GetActiveWindow(), c.id);
      backend_->QueueAction([combo] {
        SetFocus(combo);
        SetWindowText(combo, "");
      });
      backend_->QueueText(c.before);
      HDC dc = GetDC(combo);
      HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(combo, WM_GETFONT, 0, 0)));
      const int16_t left = LOWORD(GetTextExtent(dc, c.before, static_cast<int16_t>(c.at)));
      const int16_t width = LOWORD(GetTextExtent(dc, c.before + c.at, 1));
      SelectObject(dc, old);
      ReleaseDC(combo, dc);
      POINT p{static_cast<int16_t>(4 + left + width / 2), 6};
      ClientToScreen(combo, &p);
      backend_->QueueClick(p.x, p.y);
      backend_->QueueClick(p.x, p.y);
      backend_->QueueText(c.typed);
      backend_->QueueAction([&seen, combo] {
        char text[64] = "";
        GetWindowText(combo, text, sizeof text);
        seen.push_back(text);
      });
      backend_->QueueWait(300);
    }
    Key(VK_ESCAPE, 0x1B);
  });
  EXPECT_FALSE(ChooseFont(&cf_));
  std::vector<std::string> want;
  for (const Case& c : cases) want.push_back(c.want);
  EXPECT_EQ(seen, want);
}

// Every family can be reached with the mouse alone: by the arrows and the
// rows they bring into view, by the wheel, and by dragging the thumb; the
// last of them is picked by a click and comes back from OK.
TEST_F(FontDialog, EveryFamilyIsReachableWithTheMouse) {
  constexpr WORD kIdFace = 1136;
  enum class Way { Arrows, Wheel, Thumb };
  for (Way way : {Way::Arrows, Way::Wheel, Way::Thumb}) {
    SCOPED_TRACE(static_cast<int>(way));
    std::set<std::string> seen;
    int count = 0;
    std::string last;
    backend_->QueueWait(50);
    backend_->QueueAction([&] {
      HWND combo = GetDlgItem(GetActiveWindow(), kIdFace);
      HWND list = GetWindow(combo, GW_CHILD);
      ASSERT_NE(list, 0);
      count = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
      char lastName[LF_FACESIZE + 8] = "";
      SendMessage(combo, CB_GETLBTEXT, count - 1, reinterpret_cast<LPARAM>(lastName));
      last = lastName;
      RECT r;
      GetClientRect(list, &r);
      auto at = [list](int16_t x, int16_t y) {
        POINT p{x, y};
        ClientToScreen(list, &p);
        return p;
      };
      // The rows' middles, found from the list's font.
      const int height = RowHeight(combo);
      const int rows = (r.bottom - 4) / height;
      auto row = [&](int i) {
        return at(10, static_cast<int16_t>(2 + i * height + height / 2));
      };
      auto record = [&seen, combo] {
        char name[LF_FACESIZE + 8] = "";
        int sel = static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0));
        if (sel >= 0) SendMessage(combo, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(name));
        seen.insert(name);
      };
      auto click = [&](POINT p) {
        backend_->QueueClick(p.x, p.y);
        backend_->QueueWait(300);  // no double click
        backend_->QueueAction(record);
      };
      POINT down = at(static_cast<int16_t>(r.right - 10), static_cast<int16_t>(r.bottom - 10));
      POINT up = at(static_cast<int16_t>(r.right - 10), 10);
      // The list opens on the face it was given; up to the first one.
      for (int k = 0; k < count; ++k) backend_->QueueClick(up.x, up.y);
      switch (way) {
        case Way::Arrows:
          for (int i = 0; i < rows; ++i) click(row(i));
          for (int k = rows; k < count; ++k) {
            backend_->QueueClick(down.x, down.y);
            backend_->QueueWait(300);
            click(row(rows - 1));
          }
          break;
        case Way::Wheel:
          backend_->QueueWheel(row(0).x, row(0).y, static_cast<int16_t>(-count));
          click(row(rows - 1));
          break;
        case Way::Thumb: {
          POINT thumb = at(static_cast<int16_t>(r.right - 10), 1 + 17 + 8);
          layer::InputEvent ev;
          ev.x = thumb.x;
          ev.y = thumb.y;
          ev.type = layer::InputEvent::Type::ButtonDown;
          backend_->QueueEvent(ev);
          ev.y = static_cast<int16_t>(ev.y + r.bottom);
          ev.type = layer::InputEvent::Type::MouseMove;
          backend_->QueueEvent(ev);
          ev.type = layer::InputEvent::Type::ButtonUp;
          backend_->QueueEvent(ev);
          click(row(rows - 1));
          break;
        }
      }
      Key(VK_RETURN, '\r');
    });
    ASSERT_TRUE(ChooseFont(&cf_));
    ASSERT_EQ(count, static_cast<int>(families_.size()));
    EXPECT_STREQ(lf_.lfFaceName, last.c_str());
    if (way == Way::Arrows) {
      EXPECT_EQ(seen, std::set<std::string>(families_.begin(), families_.end()));
    }
  }
}

// The wheel over the colour's drop-down list steps its choice, a notch an
// item, towards the end when turned towards the user.
TEST_F(FontDialog, TheWheelStepsTheColour) {
  constexpr WORD kIdColor = 1139;
  backend_->QueueWait(50);
  backend_->QueueAction([this] {
    POINT p{10, 5};
    ClientToScreen(GetDlgItem(GetActiveWindow(), kIdColor), &p);
    // Going one item too far and then back tests both directions in one run.
    backend_->QueueWheel(p.x, p.y, -3);  // Red -> Lime, Yellow, Blue
    backend_->QueueWheel(p.x, p.y, 1);   // back to Yellow
    Key(VK_RETURN, '\r');
  });
  ASSERT_TRUE(ChooseFont(&cf_));
  EXPECT_EQ(cf_.rgbColors, RGB(255, 255, 0));
}

}  // namespace
