// The configuration and change-password dialogs, driven by scripted input;
// what they write is checked as whole profile files.
#include <string>

#include "config/config.h"
#include "password/password.h"
#include "saver_fixture.h"
#include "shell/saver.h"

namespace {

// Input is queued on the backend first and Run then plays it, so variables captured by queued
// actions must outlive the call. The short waits after commands and keys keep the steps apart.
class DialogsTest : public SaverFixture {
 protected:
  // Runs a dialog to its end; -100 when the script ran out first.
  int16_t Run(WORD templ, DLGPROC proc) {
    try {
      return DialogBox(instance_, MAKEINTRESOURCE(templ), 0, proc);
    } catch (const layer::EndOfInput&) {
      // The dialogs return 0 or 1 in these tests, so a script that fails to close its dialog shows
      // up as a failed comparison instead of an escaping exception.
      return -100;
    }
  }
  // Sends the command straight to the window that is active when the action runs. No click is
  // simulated, so a box changes only through the dialog procedure's own handling.
  void Command(WORD id) {
    backend_->QueueAction([id] {
      SendMessage(GetActiveWindow(), WM_COMMAND, id, 0);
    });
    backend_->QueueWait(20);
  }
  void Key(WPARAM vk, char ch = 0) {
    backend_->QueueKey(vk, static_cast<uint16_t>(ch));
    backend_->QueueWait(20);
  }
  static std::string Scrambled(const char* typed) {
    // ScramblePassword works in place, so the text is copied into a zeroed buffer first. The typed
    // text and its null must fit into kPasswordBufferSize.
    char buf[kPasswordBufferSize] = {};
    lstrcpy(buf, typed);
    ScramblePassword(buf);
    return buf;
  }
};

constexpr char kAllDefaultKeys[] =
    "Red=255\r\nGreen=255\r\nBlue=255\r\n"
    "Height=34\r\nWidth=0\r\nEscapement=0\r\nOrientation=0\r\nWeight=400\r\n"
    "Italic=0\r\nUnderline=0\r\nStrikeOut=0\r\nCharSet=0\r\n"
    "OutPrecision=0\r\nClipPrecision=0\r\nQuality=2\r\nPitchAndFamily=0\r\n"
    "FaceName=Arial\r\n";

// Enter alone is enough, as OK is the default button. Starting without a profile, the dialog still
// writes each setting with its default value.
TEST_F(DialogsTest, ConfigureOkWritesFlagsThenEveryKey) {
  Key(VK_RETURN, '\r');
  EXPECT_EQ(Run(IDD_CONFIGURE, SCREENSAVERCONFIGUREDIALOG), 0);
  EXPECT_EQ(ReadProfile(), std::string("[Screen Saver.Fretmoor]\r\n"
                                       "PWProtected=0\r\nClear=1\r\n") +
                               kAllDefaultKeys);
  EXPECT_EQ(pDisplayState, nullptr);  // freed on WM_DESTROY
}

TEST_F(DialogsTest, ConfigureTogglesFollowTheBoxes) {
  // Both entries start as the opposite of what is expected, so a probe that never ran fails the
  // test.
  bool setPasswordEnabled[2] = {true, false};
  backend_->QueueAction([&] {
    setPasswordEnabled[0] =
        IsWindowEnabled(GetDlgItem(GetActiveWindow(), IDC_SET_PASSWORD));
  });
  // Each command flips one flag from its default: Clear goes from 1 to 0 and PWProtected from 0 to
  // 1.
  Command(IDC_CLEAR_SCREEN);
  Command(IDC_PROTECTED);
  backend_->QueueAction([&] {
    setPasswordEnabled[1] =
        IsWindowEnabled(GetDlgItem(GetActiveWindow(), IDC_SET_PASSWORD));
  });
  Key(VK_RETURN, '\r');
  EXPECT_EQ(Run(IDD_CONFIGURE, SCREENSAVERCONFIGUREDIALOG), 0);
  EXPECT_FALSE(setPasswordEnabled[0]);
  EXPECT_TRUE(setPasswordEnabled[1]);
  EXPECT_EQ(ReadProfile(), std::string("[Screen Saver.Fretmoor]\r\n"
                                       "PWProtected=1\r\nClear=0\r\n") +
                               kAllDefaultKeys);
}

// A box is toggled first, so there is a change that Esc has to throw away.
TEST_F(DialogsTest, ConfigureCancelWritesNothing) {
  Command(IDC_CLEAR_SCREEN);
  Key(VK_ESCAPE, 0x1B);
  EXPECT_EQ(Run(IDD_CONFIGURE, SCREENSAVERCONFIGUREDIALOG), 0);
  EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
}

// The library is looked for when About is pressed, and the failure greys the button while the
// dialog stays open.
TEST_F(DialogsTest, MissingAboutLibraryDisablesAbout) {
  layer::SetLibraryDirectory(dir_);  // holds no pwkabout.dll
  bool aboutEnabled = true;
  Command(IDC_ABOUT);
  backend_->QueueAction([&] {
    aboutEnabled = IsWindowEnabled(GetDlgItem(GetActiveWindow(), IDC_ABOUT));
  });
  Key(VK_ESCAPE, 0x1B);
  EXPECT_EQ(Run(IDD_CONFIGURE, SCREENSAVERCONFIGUREDIALOG), 0);
  EXPECT_FALSE(aboutEnabled);
}

TEST_F(DialogsTest, SetModeStoresTheScrambledNewPassword) {
  // Filled with values that differ from the expected ones, so a skipped probe is noticed.
  WORD defId[2] = {0, 0};
  bool okEnabled[2] = {true, false};
  auto probe = [&](int i) {
    // The index is copied because probe has returned, and its parameter is gone, by the time the
    // action runs; the arrays live in the test and are captured by reference.
    backend_->QueueAction([&, i] {
      const HWND dlg = GetActiveWindow();
      defId[i] = LOWORD(static_cast<DWORD>(SendMessage(dlg, DM_GETDEFID, 0, 0)));
      okEnabled[i] = IsWindowEnabled(GetDlgItem(dlg, IDOK));
    });
  };
  probe(0);
  backend_->QueueText("abc");
  backend_->QueueWait(20);
  probe(1);
  Key(VK_TAB, '\t');
  // Retyped in the other case on purpose: the pair still counts as equal and OK returns 1.
  backend_->QueueText("ABC");
  Key(VK_RETURN, '\r');
  EXPECT_EQ(Run(IDD_CHANGE_PASSWORD, DLGCHANGEPASSWORD), 1);
  EXPECT_EQ(defId[0], IDCANCEL);
  EXPECT_FALSE(okEnabled[0]);
  EXPECT_EQ(defId[1], IDOK);
  EXPECT_TRUE(okEnabled[1]);
  EXPECT_EQ(ReadProfile(),
            "[ScreenSaver]\r\nPassword=" + Scrambled("abc") + "\r\n");
}

TEST_F(DialogsTest, ChangeModeRejectsAWrongOldPassword) {
  const std::string before =
      "[ScreenSaver]\r\nPassword=" + Scrambled("old") + "\r\n";
  WriteProfile(before);
  bool newEnabled = false;
  backend_->QueueText("bad");
  backend_->QueueWait(20);
  // Looks before OK is pressed, when Old holds a wrong password; the control is enabled because
  // there is text, not because it is right.
  backend_->QueueAction(
      [&] { newEnabled = IsWindowEnabled(GetDlgItem(GetActiveWindow(), 105)); });
  Key(VK_RETURN, '\r');  // OK: wrong old password, a message box
  Key(VK_RETURN, '\r');  // dismisses the box
  Key(VK_ESCAPE, 0x1B);
  EXPECT_EQ(Run(IDD_CHANGE_PASSWORD, DLGCHANGEPASSWORD), 0);
  EXPECT_TRUE(newEnabled);
  EXPECT_EQ(ReadProfile(), before);
}

}  // namespace
