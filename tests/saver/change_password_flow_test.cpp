// The change-password dialog driven by keys and clicks: which controls are
// live, what Enter does, what reaches control.ini, its help, and whether the
// unlock prompt then accepts what it stored.
#include <ostream>
#include <string>
#include <vector>

#include "config/config.h"
#include "password_run_fixture.h"

namespace {

// The dialog as the user sees it at one moment.
struct Looks {
  // Each edit is recorded beside its label, so a test fails when only one of a pair is greyed.
  bool old, oldLabel, fresh, freshLabel, retype, retypeLabel, ok;  // enabled
  WORD defId;
  int16_t focus;
  std::string oldText, freshText, retypeText;
  // Compares every field, texts and focus included, so one EXPECT_EQ on a Looks or on a vector of
  // them checks the whole dialog.
  bool operator==(const Looks&) const = default;
};

// googletest picks this up when a comparison fails and prints named fields instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Looks& l) {
  return os << "enabled old=" << l.old << "/" << l.oldLabel
            << " new=" << l.fresh << "/" << l.freshLabel
            << " retype=" << l.retype << "/" << l.retypeLabel << " ok=" << l.ok
            << " def=" << l.defId << " focus=" << l.focus << " texts=\""
            << l.oldText << "\",\"" << l.freshText << "\",\"" << l.retypeText
            << "\"";
}

// Reads the live controls, so it has to run while the dialog is up. The tests get it there through
// Probe, not by calling it beside the queued keys.
Looks See(HWND dlg) {
  auto on = [dlg](int16_t id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != 0; };
  auto text = [dlg](int16_t id) {
    char buf[64] = {};
    // Copies at most 63 characters and the terminator; a longer text would be compared cut short.
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return std::string(buf);
  };
  // The values are positional and must stay in the order of the fields in Looks. DM_GETDEFID
  // answers with the button's ID in the low word and a flag in the high word, hence the LOWORD.
  return Looks{on(IDC_OLD_EDIT),
               on(IDC_OLD_LABEL),
               on(IDC_NEW_EDIT),
               on(IDC_NEW_LABEL),
               on(IDC_RETYPE_EDIT),
               on(IDC_RETYPE_LABEL),
               on(IDOK),
               LOWORD(static_cast<DWORD>(SendMessage(dlg, DM_GETDEFID, 0, 0))),
               GetDlgCtrlID(GetFocus()),
               text(IDC_OLD_EDIT),
               text(IDC_NEW_EDIT),
               text(IDC_RETYPE_EDIT)};
}

// Set mode: Old greyed; OK and the default button follow New.
Looks SetMode(bool newHasText, int16_t focus, std::string fresh = "",
              std::string retype = "") {
  // The flag and the text of New are separate arguments, and the caller keeps them in step:
  // SetMode(true, IDC_NEW_EDIT, "x", "q") expects OK live and the default, while a false flag
  // expects OK greyed and Cancel the default.
  return Looks{false,   false,     true,  true,  true, true, newHasText,
               static_cast<WORD>(newHasText ? IDOK : IDCANCEL),
               focus,   "",        fresh, retype};
}
// Change mode: New and Retype follow Old; OK stays live and the default.
Looks ChangeMode(bool oldHasText, int16_t focus, std::string old = "",
                 std::string fresh = "", std::string retype = "") {
  // One flag drives New, Retype and both their labels. It says only that Old holds some text, not
  // that the text is right.
  return Looks{true, true, oldHasText, oldHasText, oldHasText, oldHasText,
               true, IDOK, focus, old, fresh, retype};
}

// Compared character for character with the box. The adjacent literals join into one string, so
// the space at the end of each piece counts.
constexpr char kMismatch[] =
    "The values for New Password and Retype New Password do not match. Try "
    "again.";
constexpr char kWrongOld[] =
    "The value for Old Password is not correct. Check your screen-saver "
    "password, and then try again.";
constexpr char kNoHelp[] =
    "Not enough memory to start Help. Quit one or more applications to "
    "increase available memory, and then try again.";

// A test first queues its keys and probes, then runs the dialog, which works through them in that
// order. The expectations on what the probes saw therefore come after the run.
class ChangePasswordFlowTest : public PasswordRunFixture {
 protected:
  // Keeps only the pointer, so the vector must outlive the run. Each probe that runs adds one
  // entry, which is why tests check the size before they read seen[0].
  void Probe(std::vector<Looks>* out) {
    Then([out] { out->push_back(See(GetActiveWindow())); });
  }
  // Takes whatever window is active at that moment, so it belongs between the key that raises the
  // box and the Enter that dismisses it.
  void ProbeBox(BoxSeen* out) {
    Then([out] { *out = SeeMessageBox(GetActiveWindow()); });
  }
  void StorePassword(const char* typed) { WriteProfile(PasswordFile(Scrambled(typed))); }
  static HICON Stop() { return LoadIcon(0, IDI_HAND); }
};

TEST_F(ChangePasswordFlowTest, SetModeOpensWithCancelAsTheDefaultSoEnterCancels) {
  std::vector<Looks> seen;
  Probe(&seen);
  Enter();
  EXPECT_EQ(RunChangeDialog(), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], SetMode(false, IDC_NEW_EDIT));
  // The test wrote no profile beforehand, so a write of any kind by the dialog would show up as a
  // file.
  EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
}

TEST_F(ChangePasswordFlowTest, SetModeOkAndTheDefaultFollowNewPasswordOnly) {
  std::vector<Looks> seen;
  // Set mode opens with the focus in New, so one Tab lands in Retype.
  Tab();
  Type("q");  // Retype alone opens nothing
  Probe(&seen);
  Key(VK_TAB, '\t', false, false, true);  // back to New
  Type("x");
  Probe(&seen);
  Backspace();
  Probe(&seen);
  Type("y");
  Probe(&seen);
  Esc();
  EXPECT_EQ(RunChangeDialog(), 0);
  const std::vector<Looks> want = {
      SetMode(false, IDC_RETYPE_EDIT, "", "q"),
      SetMode(true, IDC_NEW_EDIT, "x", "q"),
      SetMode(false, IDC_NEW_EDIT, "", "q"),
      SetMode(true, IDC_NEW_EDIT, "y", "q"),
  };
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
}

TEST_F(ChangePasswordFlowTest, SetModeMismatchEmptiesNewAndRetypeThenMatchStores) {
  std::vector<Looks> seen;
  BoxSeen box;
  Type("abc");
  Tab();
  Type("abd");
  Enter();
  ProbeBox(&box);
  Enter();  // dismisses the box
  Probe(&seen);
  // Checked in the middle of the run, because the retry below creates the file and would hide a
  // write made by the failed try.
  Then([this] { EXPECT_FALSE(std::filesystem::exists(ProfilePath())); });
  // The focus is back in an empty New, so the retry types straight away. "Moor" and "mOOR" differ
  // only in case and count as a match; the stored value is the scrambled "MOOR".
  Type("Moor");
  Tab();
  Type("mOOR");
  Enter();
  EXPECT_EQ(RunChangeDialog(), 1);
  EXPECT_EQ(box.caption, "Change Password");
  EXPECT_EQ(box.text, kMismatch);
  EXPECT_EQ(box.icon, Stop());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], SetMode(false, IDC_NEW_EDIT));
  EXPECT_EQ(ReadProfile(), PasswordFile(Scrambled("MOOR")));
}

TEST_F(ChangePasswordFlowTest, ChangeModeOpensNewAndRetypeOnAnyOldText) {
  StorePassword("old");
  const std::string before = ReadProfile();
  std::vector<Looks> seen;
  Probe(&seen);
  // Old is not judged while it is being typed, so even a wrong letter opens New and Retype, and
  // deleting it greys them again.
  Type("z");  // not the stored password
  Probe(&seen);
  Backspace();
  Probe(&seen);
  Esc();
  EXPECT_EQ(RunChangeDialog(), 0);
  const std::vector<Looks> want = {
      ChangeMode(false, IDC_OLD_EDIT),
      ChangeMode(true, IDC_OLD_EDIT, "z"),
      ChangeMode(false, IDC_OLD_EDIT),
  };
  EXPECT_EQ(seen, want);
  EXPECT_EQ(ReadProfile(), before);
}

TEST_F(ChangePasswordFlowTest, ChangeModeWrongOldEmptiesAllThree) {
  // "olD1" is the stored password in another case plus one more character, so a match on the first
  // three letters must not be enough.
  struct Case {
    const char* old;  // "" presses OK on an empty Old
  } cases[] = {{"bad"}, {"olD1"}, {""}};
  StorePassword("old");
  const std::string before = ReadProfile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old);
    std::vector<Looks> seen;
    BoxSeen box;
    // With Old empty, New and Retype are greyed and cannot take text, so that row goes straight to
    // Enter; OK is live and the default in change mode.
    if (*c.old) {
      Type(c.old);
      Tab();
      Type("new1");
      Tab();
      Type("new1");
    }
    Enter();
    ProbeBox(&box);
    Enter();
    Probe(&seen);
    Esc();
    EXPECT_EQ(RunChangeDialog(), 0);
    EXPECT_EQ(box.caption, "Change Password");
    EXPECT_EQ(box.text, kWrongOld);
    EXPECT_EQ(box.icon, Stop());
    ASSERT_EQ(seen.size(), 1u);
    // Emptying Old also greys New and Retype again, hence the false flag.
    EXPECT_EQ(seen[0], ChangeMode(false, IDC_OLD_EDIT));
    EXPECT_EQ(ReadProfile(), before);
  }
}

TEST_F(ChangePasswordFlowTest, ChangeModeMismatchKeepsOldAndStoresOnRetry) {
  StorePassword("Secret");
  std::vector<Looks> seen;
  BoxSeen box;
  Type("sECRET");
  Tab();
  Type("Fresh");
  Tab();
  // One letter short of "Fresh", so a comparison that stopped at the end of the shorter text would
  // wrongly pass.
  Type("Fres");
  Enter();
  ProbeBox(&box);
  Enter();
  Probe(&seen);
  // Old was accepted and keeps its text, and the focus is in New, so the retry fills in only New
  // and Retype.
  Type("fresh");
  Tab();
  Type("FRESH");
  Enter();
  EXPECT_EQ(RunChangeDialog(), 1);
  EXPECT_EQ(box.text, kMismatch);
  EXPECT_EQ(box.icon, Stop());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], ChangeMode(true, IDC_NEW_EDIT, "sECRET"));
  EXPECT_EQ(ReadProfile(), PasswordFile(Scrambled("FRESH")));
}

TEST_F(ChangePasswordFlowTest, EmptyNewPasswordStoresEmptyAndReopensInSetMode) {
  StorePassword("old");
  Type("OLD");
  // New and Retype are both empty and therefore match, so OK stores an empty value. The next
  // opening treats that as no password and comes up in set mode.
  Enter();
  EXPECT_EQ(RunChangeDialog(), 1);
  EXPECT_EQ(ReadProfile(), PasswordFile(""));
  std::vector<Looks> seen;
  Probe(&seen);
  Esc();
  EXPECT_EQ(RunChangeDialog(), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], SetMode(false, IDC_NEW_EDIT));
}

TEST_F(ChangePasswordFlowTest, CancelEscAndCloseWriteNothingAfterARightOld) {
  struct Case {
    const char* name;
    std::function<void()> close;
  } cases[] = {
      {"Esc", [this] { Esc(); }},
      {"Alt+F4", [this] { Key(VK_F4, 0, true); }},
      {"Cancel clicked",
       [this] {
         // The button exists only while the dialog runs, so it is looked up inside the queued step
         // and not when the row is built.
         Then([this] { ClickNow(GetDlgItem(GetActiveWindow(), IDCANCEL)); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorePassword("old");
    const std::string before = ReadProfile();
    // A right old password and a matching new pair: OK would store here, so an unchanged profile
    // is due to the way the dialog was closed.
    Type("old");
    Tab();
    Type("new");
    Tab();
    Type("new");
    c.close();
    EXPECT_EQ(RunChangeDialog(), 0);
    EXPECT_EQ(ReadProfile(), before);
  }
}

// Help is reached through the configuration dialog, where the F1 hook and the
// saver's name are set up as in a real run.
class ChangePasswordHelpTest : public ChangePasswordFlowTest {
 protected:
  // With PWProtected already on, the tests can press Alt+S at once, without the Alt+P that
  // SetThenUnlockTest needs first.
  void SetUp() override {
    ChangePasswordFlowTest::SetUp();
    WritePrivateProfileString("Screen Saver.Fretmoor", "PWProtected", "1",
                              "control.ini");
  }
  void OpenSetPassword() {
    Key('S', 's', true);
    // Remembered now because a help window may be the active one later, when the dialog has to be
    // found again.
    Then([this] { change_ = GetActiveWindow(); });
  }
  // As a click back into one of the dialog's fields would.
  void BackToDialog(int16_t id) {
    Then([this, id] {
      SetActiveWindow(change_);
      SetFocus(GetDlgItem(change_, id));
    });
  }
  HWND change_ = 0;
};

TEST_F(ChangePasswordHelpTest, F1InEveryControlOpensHelp) {
  // A stored password brings the dialog up in change mode, where Old is enabled and can take the
  // focus too.
  WritePrivateProfileString("ScreenSaver", "Password", Scrambled("pw").c_str(),
                            "control.ini");
  const int16_t ids[] = {IDC_OLD_EDIT, IDC_NEW_EDIT, IDC_RETYPE_EDIT,
                         IDOK,         IDC_HELP_BUTTON, IDCANCEL};
  std::vector<int16_t> helped;
  OpenSetPassword();
  Type("x");  // opens New and Retype
  for (int16_t id : ids) {
    Then([this, id] {
      SetActiveWindow(change_);
      SetFocus(GetDlgItem(change_, id));
    });
    Key(VK_F1);
    Then([&helped, id] {
      const HWND help = HelpWindow();
      if (help) helped.push_back(id);
      // Destroyed after each control, so that a window left from one F1 cannot pass for the answer
      // to the next.
      if (help) DestroyWindow(help);
    });
  }
  BackToDialog(IDC_NEW_EDIT);
  Esc();  // the change dialog
  Esc();  // the configuration dialog
  EXPECT_EQ(RunProgram("/c"), 1);
  EXPECT_EQ(helped, std::vector<int16_t>(std::begin(ids), std::end(ids)));
}

TEST_F(ChangePasswordHelpTest, WithoutTheHelpFileTheNoHelpBoxShows) {
  layer::SetDataDirectory(dir_);  // no control.hlp here
  struct Case {
    const char* name;
    WPARAM vk;
    char ch;
    bool alt;
  } cases[] = {{"Help button", 'H', 'h', true}, {"F1", VK_F1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxSeen box;
    std::vector<Looks> seen;
    // Starts as nonzero, so the check for 0 below passes only if the queued step really ran and
    // found no help window.
    HWND help = 1;
    OpenSetPassword();
    Type("ab");
    Key(c.vk, c.ch, c.alt);
    ProbeBox(&box);
    Enter();
    Probe(&seen);
    Then([&help] { help = HelpWindow(); });
    Esc();
    Esc();
    EXPECT_EQ(RunProgram("/c"), 1);
    EXPECT_EQ(box.caption, "Fretmoor");
    EXPECT_EQ(box.text, kNoHelp);
    EXPECT_EQ(box.icon, 0);
    EXPECT_EQ(help, 0);
    // The dialog stays open as it was; a pressed button may hold the focus.
    ASSERT_EQ(seen.size(), 1u);
    // Passing the observed focus back in leaves that one field out of the comparison.
    EXPECT_EQ(seen[0], SetMode(true, seen[0].focus, "ab"));
    NewProcess();
    layer::SetDataDirectory(dir_);
  }
}

// Once help has started, every end of the dialog closes the help window, in
// this opening and in later ones where no help was asked for.
TEST_F(ChangePasswordHelpTest, HelpClosesWhenTheDialogEndsInThisAndLaterOpenings) {
  struct Case {
    const char* name;
    bool byOk;
  } cases[] = {{"OK", true}, {"Cancel", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four notes per row: help asked for, first dialog ended, help brought up from outside, second
    // dialog ended. That gives true, false, true, false.
    std::vector<bool> helpShown;
    auto note = [this, &helpShown] {
      Then([&helpShown] { helpShown.push_back(HelpWindow() != 0); });
    };
    // First opening, set mode: help asked for by the button.
    OpenSetPassword();
    Key('H', 'h', true);
    note();
    BackToDialog(IDC_NEW_EDIT);
    if (c.byOk) {
      Type("a");
      Tab();
      Type("A");
      Enter();
    } else {
      Esc();
    }
    note();
    // Second opening: the help window is brought up by someone else.
    OpenSetPassword();
    Then([] { WinHelp(0, "control.hlp", HELP_CONTEXT, 9000); });
    note();
    // The OK row has just stored a password, so its second opening is in change mode and starts in
    // Old; the Cancel row stored nothing and is still in set mode.
    BackToDialog(c.byOk ? IDC_OLD_EDIT : IDC_NEW_EDIT);
    if (c.byOk) {
      Type("a");  // the old password; New and Retype stay empty
      // Stores an empty password, which also lets the Cancel row after this one begin in set mode.
      Enter();
    } else {
      Esc();
    }
    note();
    Esc();
    EXPECT_EQ(RunProgram("/c"), 1);
    EXPECT_EQ(helpShown, (std::vector<bool>{true, false, true, false}));
    NewProcess();
  }
}

TEST_F(ChangePasswordHelpTest, HelpThatNeverStartedLeavesTheHelpWindowAlone) {
  HWND help = 0;
  OpenSetPassword();
  Then([] { WinHelp(0, "control.hlp", HELP_CONTEXT, 9000); });
  BackToDialog(IDC_NEW_EDIT);
  Esc();
  // Looked up after the change dialog has ended but before the configuration dialog does, so only
  // the former could have closed the window.
  Then([&help] { help = HelpWindow(); });
  Esc();
  EXPECT_EQ(RunProgram("/c"), 1);
  EXPECT_NE(help, 0);
}

// The value the dialog stores is the one the unlock prompt checks against.
class SetThenUnlockTest : public ChangePasswordFlowTest {
 protected:
  // The waking key brings up the prompt and is not part of the answer: Answer("") right after it
  // still submits an empty try.
  void Wake() {
    backend_->QueueWait(50);
    Key('A', 'a');
    backend_->QueueWait(50);
  }
  void Answer(const char* text) {
    Type(text);
    Enter();
    backend_->QueueWait(50);
  }
};

constexpr char kAllDefaultKeys[] =
    "Red=255\r\nGreen=255\r\nBlue=255\r\n"
    "Height=34\r\nWidth=0\r\nEscapement=0\r\nOrientation=0\r\nWeight=400\r\n"
    "Italic=0\r\nUnderline=0\r\nStrikeOut=0\r\nCharSet=0\r\n"
    "OutPrecision=0\r\nClipPrecision=0\r\nQuality=2\r\nPitchAndFamily=0\r\n"
    "FaceName=Arial\r\n";

TEST_F(SetThenUnlockTest, APasswordSetInTheConfigurationUnlocksTheSaver) {
  Key('P', 'p', true);  // Password Protected on
  Key('S', 's', true);  // Set Password
  Type("Moor7");
  Tab();
  Type("mOOR7");
  Enter();
  Enter();  // the configuration's OK
  ASSERT_EQ(RunProgram("/c"), 1);
  // The whole file is compared, order included: the change dialog stores its password before the
  // configuration's OK adds the saver's own section.
  ASSERT_EQ(ReadProfile(), PasswordFile(Scrambled("MOOR7")) +
                               "[Screen Saver.Fretmoor]\r\n"
                               "PWProtected=1\r\nClear=1\r\n" +
                               kAllDefaultKeys);

  // The saver then runs as a fresh process and has to take the password from control.ini.
  NewProcess();
  bool boxSeen = false;
  Wake();
  Answer("Moor8");
  // Sampled between the wrong answer and the Enter that dismisses the box, while it is still up.
  Then([&boxSeen] { boxSeen = fInvalidBoxOpen != 0; });
  Enter();  // dismisses the box
  Then([] { EXPECT_TRUE(IsWindow(hSaverWindow)); });
  Wake();
  Answer("moOR7");
  // The script has to last through the delay that follows one wrong try, or the input would run
  // out before the right answer is judged.
  backend_->QueueWait(layer::WrongTryDelayMs(1));  // a try after a wrong one waits
  EXPECT_EQ(RunProgram("/s"), 0);
  EXPECT_TRUE(boxSeen);
}

TEST_F(SetThenUnlockTest, AnEmptiedPasswordUnlocksOnlyWhenNothingIsTyped) {
  StorePassword("pw");
  WritePrivateProfileString("Screen Saver.Fretmoor", "PWProtected", "1",
                            "control.ini");
  Type("PW");
  Enter();  // right old password, New and Retype empty
  ASSERT_EQ(RunChangeDialog(), 1);

  NewProcess();
  bool boxSeen = false;
  Wake();
  // The former password is now just a wrong try; only the empty answer further down matches what
  // is stored.
  Answer("pw");
  Then([&boxSeen] { boxSeen = fInvalidBoxOpen != 0; });
  Enter();
  Wake();
  Answer("");
  backend_->QueueWait(layer::WrongTryDelayMs(1));  // a try after a wrong one waits
  EXPECT_EQ(RunProgram("/s"), 0);
  EXPECT_TRUE(boxSeen);
}

}  // namespace
