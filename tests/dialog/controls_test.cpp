// Edit fields and statics: limits, masks, width, editing keys, notifications.
#include "dialog_fixture.h"

namespace dlgtest {
namespace {

// Adds nothing to DialogTest but a suite name. The Type, Key and Then calls made ahead of Run are
// queued and played in order once the dialog is up, so a callback sees the field as the input
// before it left it.
class ControlsTest : public DialogTest {};

TEST_F(ControlsTest, PostedLimitTextStopsTypingAndReportsMaxText) {
  rec_.recordEdits = true;
  rec_.onInit = [](HWND d) { PostMessage(GetDlgItem(d, 11), EM_LIMITTEXT, 5, 0); };
  // Drops the notifications of the dialog's start, so that the list compared holds only what the
  // typing caused.
  Then([&] { rec_.commands.clear(); });
  Type("abcdefg");
  std::string text;
  Then([&] { text = Text(11); });
  ThenEnd();
  Run(kNav);
  EXPECT_EQ(text, "abcde");
  // The limit of 5 lets a to e in, one EN_CHANGE each; f and g are turned away with one EN_MAXTEXT
  // each and no change.
  std::vector<Command> want(5, Command{11, EN_CHANGE});
  want.push_back({11, EN_MAXTEXT});
  want.push_back({11, EN_MAXTEXT});
  ExpectCommands(want);
}

TEST_F(ControlsTest, PromptFieldTakesAtMostTwentyCharacters) {
  rec_.onInit = [](HWND d) { PostMessage(GetDlgItem(d, 107), EM_LIMITTEXT, 20, 0); };
  Type("abcdefghijklmnopqrstuvwxy");
  std::string text;
  Then([&] { text = Text(107); });
  ThenEnd();
  Run(kPrompt);
  // 25 letters are typed. The exact count kept is left open between 10 and 20, but it must be the
  // first letters typed, with none skipped.
  EXPECT_LE(text.size(), 20u);
  EXPECT_GE(text.size(), 10u);
  EXPECT_EQ(text, std::string("abcdefghijklmnopqrstuvwxy").substr(0, text.size()));
}

// Without ES_AUTOHSCROLL a field takes only what fits its width; a password
// field measures its masks, not the characters typed.
TEST_F(ControlsTest, FieldsWithoutAutoScrollStopAtTheirWidth) {
  rec_.onInit = [](HWND d) { SetFocus(GetDlgItem(d, 22)); };
  // A FALSE from WM_INITDIALOG keeps the focus set just above; with TRUE the dialog manager would
  // choose the field itself.
  rec_.initResult = FALSE;
  Type(std::string(60, 'W').c_str());
  Key(VK_TAB, '\t', true);  // back to the password field
  Type(std::string(60, 'W').c_str());
  std::string plain, masked;
  int16_t fieldWidth = 0, plainWidth = 0, plainPlusOne = 0;
  Then([&] {
    plain = Text(22);
    masked = Text(21);
    HWND field = GetDlgItem(rec_.dlg, 22);
    RECT r;
    GetClientRect(field, &r);
    fieldWidth = r.right;
    HDC dc = GetDC(field);
    // A fresh DC does not carry the control's font, so it is selected first; otherwise the widths
    // would not be those the field works with.
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(field, WM_GETFONT, 0, 0)));
    plainWidth = LOWORD(GetTextExtent(dc, plain.c_str(), static_cast<int16_t>(plain.size())));
    std::string more = plain + "W";
    plainPlusOne = LOWORD(GetTextExtent(dc, more.c_str(), static_cast<int16_t>(more.size())));
    SelectObject(dc, old);
    ReleaseDC(field, dc);
  });
  ThenEnd();
  Run(kFields);
  ASSERT_GT(plain.size(), 3u);
  EXPECT_LT(plain.size(), 60u);
  EXPECT_LE(plainWidth, fieldWidth);
  // Leaves 6 pixels of slack: in a field 100 wide, the text with one more W must measure at least
  // 95.
  EXPECT_GT(plainPlusOne, fieldWidth - 6);  // one more would not have fitted
  // The text read back is the letters typed, not the masks; the mask is narrower than a W, so more
  // of them fit.
  EXPECT_EQ(masked, std::string(masked.size(), 'W'));
  EXPECT_GT(masked.size(), plain.size());
}

TEST_F(ControlsTest, EditingKeys) {
  std::vector<std::string> seen;
  Type("abcd");
  Key(VK_HOME);
  Key(VK_DELETE);
  Then([&] { seen.push_back(Text(11)); });
  Key(VK_END);
  Key(VK_LEFT);
  // The caret stands between c and d here, so Backspace takes the c and leaves "bd".
  Key(VK_BACK, 8);
  Then([&] { seen.push_back(Text(11)); });
  Key(VK_RIGHT);
  Type("e");
  Then([&] { seen.push_back(Text(11)); });
  // The 16-bit form of the message packs start and end into lParam; 0 to 0xFFFF selects the whole
  // text, which the x then replaces.
  Then([&] { SendDlgItemMessage(rec_.dlg, 11, EM_SETSEL, 0, MAKELONG(0, 0xFFFF)); });
  Type("x");
  Then([&] { seen.push_back(Text(11)); });
  Key(VK_BACK, 8);
  Then([&] { seen.push_back(Text(11)); });
  ThenEnd();
  Run(kNav);
  EXPECT_EQ(seen, (std::vector<std::string>{"bcd", "bd", "bde", "x", ""}));
}

// A double click selects the word under the pointer (a run of blanks being
// one), and what is typed next takes its place.
TEST_F(ControlsTest, ADoubleClickSelectsTheWordUnderThePointer) {
  const std::string text = "ab cd  ef";
  struct Case {
    size_t at;  // the character clicked
    const char* want;
  };
  // Offset 5 is the first of the two blanks after "cd"; both go, giving "ab cdxef". Offset 4 is
  // the d, and the blanks round "cd" stay.
  const Case cases[] = {{0, "x cd  ef"}, {4, "ab x  ef"}, {5, "ab cdxef"}, {8, "ab cd  x"}};
  std::vector<std::string> seen;
  Then([&] {
    HWND field = GetDlgItem(rec_.dlg, 11);
    HDC dc = GetDC(field);
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(field, WM_GETFONT, 0, 0)));
    for (const Case& c : cases) {
      const int16_t left = LOWORD(GetTextExtent(dc, text.c_str(), static_cast<int16_t>(c.at)));
      const int16_t width = LOWORD(GetTextExtent(dc, text.c_str() + c.at, 1));
      POINT p{static_cast<int16_t>(3 + left + width / 2), 5};
      ClientToScreen(field, &p);
      // Runs after this callback has returned, so it may refer to the test's own locals but not to
      // field, dc or c.
      backend_.QueueAction([this, &text] { SetDlgItemText(rec_.dlg, 11, text.c_str()); });
      backend_.QueueClick(p.x, p.y);
      backend_.QueueClick(p.x, p.y);
      Type("x");
      backend_.QueueAction([&] { seen.push_back(Text(11)); });
      backend_.QueueWait(300);  // the next press starts afresh
    }
    SelectObject(dc, old);
    ReleaseDC(field, dc);
    // Queued from inside the callback so that it lands behind every case's clicks; queued outside,
    // it would end the dialog before them.
    ThenEnd();
  });
  Run(kNav);
  std::vector<std::string> want;
  for (const Case& c : cases) want.push_back(c.want);
  EXPECT_EQ(seen, want);
}

// What the dialog hears from a field, in order.
TEST_F(ControlsTest, FieldNotifications) {
  rec_.recordEdits = true;
  Then([&] { rec_.commands.clear(); });
  Type("a");
  Key(VK_BACK, 8);
  Key(VK_TAB, '\t');
  // Text set from code counts as a change too, which accounts for the last EN_CHANGE expected.
  Then([&] { SetDlgItemText(rec_.dlg, 13, ""); });
  Key(VK_LEFT);  // moving the caret changes nothing
  std::vector<Command> seen;
  Then([&] { seen = rec_.commands; });
  ThenEnd();
  Run(kNav);
  rec_.commands = seen;  // leaves out what the dialog's end sends
  ExpectCommands({{11, EN_CHANGE},
                  {11, EN_CHANGE},
                  {11, EN_KILLFOCUS},
                  {13, EN_SETFOCUS},
                  {13, EN_CHANGE}});
}

TEST_F(ControlsTest, IconStaticSizesItselfToItsIcon) {
  // old starts at 1 so that the 0 expected below can only come from STM_SETICON, reporting that no
  // icon was set before.
  HICON icon = 0, back = 0, old = 1;
  RECT r{};
  Then([&] {
    icon = LoadIcon(0, IDI_EXCLAMATION);
    old = static_cast<HICON>(SendDlgItemMessage(rec_.dlg, 108, STM_SETICON, icon, 0));
    back = static_cast<HICON>(SendDlgItemMessage(rec_.dlg, 108, STM_GETICON, 0, 0));
    GetWindowRect(GetDlgItem(rec_.dlg, 108), &r);
  });
  ThenEnd();
  Run(kPrompt);
  EXPECT_NE(icon, 0);
  EXPECT_EQ(old, 0);
  EXPECT_EQ(back, icon);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYICON));
}

}  // namespace
}  // namespace dlgtest
