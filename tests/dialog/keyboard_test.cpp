// The dialog keyboard: Tab order, Enter and Esc, mnemonics, check boxes.
#include "dialog_fixture.h"

namespace dlgtest {
namespace {

class KeyboardTest : public DialogTest {
 protected:
  // Presses each key in turn and notes the focused control's id after it.
  std::vector<int16_t> FocusAfter(const std::vector<std::pair<WPARAM, bool>>& keys) {
    std::vector<int16_t> seen;
    Then([&] { seen.push_back(FocusId()); });
    for (auto [vk, shift] : keys) {
      Key(vk, vk == VK_TAB ? '\t' : 0, shift);
      Then([&] { seen.push_back(FocusId()); });
    }
    ThenEnd();
    Run(kNav);
    return seen;
  }
};

// Tab skips the label, the disabled static and button, and the button
// without WS_TABSTOP, and wraps at the end.
TEST_F(KeyboardTest, TabVisitsEnabledTabStopsAndWraps) {
  std::vector<std::pair<WPARAM, bool>> tabs(6, {VK_TAB, false});
  EXPECT_EQ(FocusAfter(tabs), (std::vector<int16_t>{11, 13, 16, 17, 1, 2, 11}));
}

TEST_F(KeyboardTest, ShiftTabGoesBackwardsAndWraps) {
  std::vector<std::pair<WPARAM, bool>> tabs(3, {VK_TAB, true});
  EXPECT_EQ(FocusAfter(tabs), (std::vector<int16_t>{11, 2, 1, 17}));
}

TEST_F(KeyboardTest, InitResultZeroLeavesTheFocusWhereTheProcedurePutIt) {
  rec_.initResult = FALSE;
  rec_.onInit = [](HWND dlg) { SetFocus(GetDlgItem(dlg, 13)); };
  int16_t focus = 0;
  Then([&] { focus = FocusId(); });
  ThenEnd();
  Run(kNav);
  EXPECT_EQ(focus, 13);
}

// Enter presses the focused push button, or the default one.
TEST_F(KeyboardTest, EnterSendsTheRightCommand) {
  struct Case {
    const char* name;
    std::function<void(HWND)> setup;
    std::vector<Command> expected;
  };
  const Case cases[] = {
      {"default in the template", [](HWND) {}, {{IDOK, BN_CLICKED}}},
      {"after DM_SETDEFID", [](HWND d) { SendMessage(d, DM_SETDEFID, IDCANCEL, 0); },
       {{IDCANCEL, BN_CLICKED}}},
      {"focused push button", [](HWND d) { SetFocus(GetDlgItem(d, IDCANCEL)); },
       {{IDCANCEL, BN_CLICKED}}},
      {"focused check box takes the default",
       [](HWND d) { SetFocus(GetDlgItem(d, 16)); }, {{IDOK, BN_CLICKED}}},
      {"default button disabled",
       [](HWND d) { EnableWindow(GetDlgItem(d, IDOK), FALSE); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec_ = Recorder{};
    Then([&] { c.setup(rec_.dlg); });
    Key(VK_RETURN, '\r');
    ThenEnd();
    Run(kNav);
    ExpectCommands(c.expected);
  }
}

TEST_F(KeyboardTest, SetDefIdMovesTheDefaultStyle) {
  LRESULT before = 0, after = 0;
  DWORD okStyle = 0, cancelStyle = 0;
  Then([&] {
    before = SendMessage(rec_.dlg, DM_GETDEFID, 0, 0);
    SendMessage(rec_.dlg, DM_SETDEFID, IDCANCEL, 0);
    after = SendMessage(rec_.dlg, DM_GETDEFID, 0, 0);
    okStyle = GetWindowLong(GetDlgItem(rec_.dlg, IDOK), GWL_STYLE) & 0x0F;
    cancelStyle = GetWindowLong(GetDlgItem(rec_.dlg, IDCANCEL), GWL_STYLE) & 0x0F;
  });
  ThenEnd();
  Run(kNav);
  EXPECT_EQ(before, static_cast<LRESULT>(MAKELONG(IDOK, DC_HASDEFID)));
  EXPECT_EQ(after, static_cast<LRESULT>(MAKELONG(IDCANCEL, DC_HASDEFID)));
  EXPECT_EQ(okStyle, BS_PUSHBUTTON);
  EXPECT_EQ(cancelStyle, BS_DEFPUSHBUTTON);
}

TEST_F(KeyboardTest, EscapeEndsWithCancel) {
  Key(VK_ESCAPE, 0x1B);
  EXPECT_EQ(Run(kNav), IDCANCEL);
  ExpectCommands({{IDCANCEL, BN_CLICKED}});
}

TEST_F(KeyboardTest, CloseTurnsIntoCancelUnlessGreyed) {
  Then([&] { SendMessage(rec_.dlg, WM_SYSCOMMAND, SC_CLOSE, 0); });
  EXPECT_EQ(Run(kNav), IDCANCEL);

  rec_ = Recorder{};
  rec_.onInit = [](HWND d) {
    EnableMenuItem(GetSystemMenu(d, FALSE), SC_CLOSE, MF_DISABLED | MF_GRAYED);
  };
  Then([&] { SendMessage(rec_.dlg, WM_SYSCOMMAND, SC_CLOSE, 0); });
  ThenEnd(7);
  EXPECT_EQ(Run(kNav), 7);
  ExpectCommands({});
}

// A label's mnemonic focuses the field after it; a disabled label's does
// nothing; a letter typed into a field is text, not a mnemonic.
TEST_F(KeyboardTest, MnemonicsOfLabels) {
  struct Step {
    WPARAM vk;
    char ch;
    bool alt;
    int16_t focus;
  };
  const Step steps[] = {
      {VK_TAB, '\t', false, 13},  // start in the second field
      {'N', 'n', true, 11},       // Alt+N: the field after "&Name:"
      {VK_TAB, '\t', false, 13},
      {'S', 's', true, 13},       // "&Secret:" is disabled
      {'N', 'n', false, 13},      // plain letter in a field types
      {'D', 'd', true, 13},       // the disabled button's mnemonic
  };
  std::vector<int16_t> seen;
  for (const Step& s : steps) {
    Key(s.vk, s.ch, false, s.alt);
    Then([&] { seen.push_back(FocusId()); });
  }
  std::string typed;
  Then([&] { typed = Text(13); });
  ThenEnd();
  Run(kNav);
  std::vector<int16_t> want;
  for (const Step& s : steps) want.push_back(s.focus);
  EXPECT_EQ(seen, want);
  EXPECT_EQ(typed, "n");
  ExpectCommands({});
}

// The automatic box toggles itself; the other only notifies, by mnemonic,
// by Space and by a plain letter while a button has the focus.
TEST_F(KeyboardTest, AutomaticAndManualCheckBoxes) {
  std::vector<UINT> checks;
  auto note = [&] {
    checks.push_back(IsDlgButtonChecked(rec_.dlg, 16));
    checks.push_back(IsDlgButtonChecked(rec_.dlg, 17));
  };
  Key('M', 'm', false, true);  // Alt+M: manual box
  Then(note);
  Key('A', 'a', false, true);  // Alt+A: automatic box, focus moves to it
  Then(note);
  Key(VK_SPACE, ' ');          // Space on the automatic box
  Then(note);
  Key('M', 'm');               // plain letter: a button wants no characters
  Then(note);
  Then([&] { CheckDlgButton(rec_.dlg, 16, 1); });
  Then(note);
  ThenEnd();
  Run(kNav);
  EXPECT_EQ(checks, (std::vector<UINT>{0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
  ExpectCommands({{16, BN_CLICKED}, {17, BN_CLICKED}, {17, BN_CLICKED},
                  {16, BN_CLICKED}});
}

TEST_F(KeyboardTest, NextDlgCtlByHandleAndByOrder) {
  std::vector<int16_t> seen;
  Then([&] {
    SendMessage(rec_.dlg, WM_NEXTDLGCTL, GetDlgItem(rec_.dlg, IDOK), 1);
    seen.push_back(FocusId());
    SendMessage(rec_.dlg, WM_NEXTDLGCTL, 0, 0);
    seen.push_back(FocusId());
    SendMessage(rec_.dlg, WM_NEXTDLGCTL, 1, 0);
    seen.push_back(FocusId());
  });
  ThenEnd();
  Run(kNav);
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 2, 1}));
}

TEST_F(KeyboardTest, ItemHelpers) {
  BOOL ok = FALSE;
  UINT value = 0;
  BOOL bad = TRUE;
  int16_t negative = 0;
  Then([&] {
    SetDlgItemInt(rec_.dlg, 11, 1234, FALSE);
    value = GetDlgItemInt(rec_.dlg, 11, &ok, FALSE);
    SetDlgItemInt(rec_.dlg, 13, static_cast<UINT>(-5), TRUE);
    negative = static_cast<int16_t>(GetDlgItemInt(rec_.dlg, 13, nullptr, TRUE));
    SetDlgItemText(rec_.dlg, 11, "12x");
    GetDlgItemInt(rec_.dlg, 11, &bad, FALSE);
  });
  ThenEnd();
  Run(kNav);
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, 1234);
  EXPECT_EQ(negative, -5);
  EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace dlgtest
