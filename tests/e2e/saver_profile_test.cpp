// The saver's profile at start-up: a first run refuses a folder that others
// could change; a saver started again with the text of an earlier run (as a
// guardian restarts one) carries on that run's lock whatever has become of
// the file or its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/run.h"
#include "platform/internal/init.h"
#include "platform/layer.h"
#include "resources/module_res.h"

namespace {

namespace fs = std::filesystem;

const char kLocked[] =
    "[Screen Saver.Fretmoor]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=ABC\r\n";
const char kOpen[] = "[Screen Saver.Fretmoor]\r\nPWProtected=0\r\n";

class SaverProfile : public ::testing::Test {
 public:
  void SetUp() override {
    layer::ShutdownKernel();
    char tmpl[] = "/tmp/fm-start-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    top_ = tmpl;
    dir_ = top_ + "/profile";
    layer::SetProfileDirectory(dir_);
  }
  void TearDown() override {
    layer::ShutdownKernel();
    fs::remove_all(top_);
  }
  void Put(const char* text) {
    fs::create_directories(dir_);
    chmod(dir_.c_str(), 0700);
    std::ofstream(dir_ + "/control.ini", std::ios::binary) << text;
    chmod((dir_ + "/control.ini").c_str(), 0600);
  }
  // The lock as the saver reads it at a wake.
  static std::string Lock() {
    char pw[21] = "";
    GetPrivateProfileString("ScreenSaver", "Password", "", pw, sizeof pw, "control.ini");
    return std::to_string(GetPrivateProfileInt("Screen Saver.Fretmoor", "PWProtected",
                                               0, "control.ini")) +
           " " + pw;
  }
  std::string top_, dir_;
};

TEST_F(SaverProfile, ARestartedSaverCarriesOnItsLock) {
  struct Case {
    const char* what;
    bool seeded;
    void (*change)(SaverProfile*);
    int status;
    const char* message;  // the start of what it says, "" for nothing
  };
  const Case cases[] = {
      {"a first run in a folder writable by all", false,
       [](SaverProfile* t) { chmod(t->dir_.c_str(), 0777); }, 4,
       "fretmoor: not starting a password-protected saver: "},
      {"a restart after the file went away", true,
       [](SaverProfile* t) { fs::remove(t->dir_ + "/control.ini"); }, 0, ""},
      {"a restart once the folder is writable by all and the file open", true,
       [](SaverProfile* t) {
         t->Put(kOpen);
         chmod(t->dir_.c_str(), 0777);
       },
       0, "fretmoor: "},
      {"a restart after the folder went away", true,
       [](SaverProfile* t) { fs::remove_all(t->dir_); }, 0, "fretmoor: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer::ShutdownKernel();
    Put(kLocked);
    HINSTANCE inst = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
    if (c.seeded) layer::SeedProfileText("control.ini", kLocked);
    c.change(this);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app::PrepareSaverProfile(inst), c.status);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind(c.message, 0), 0u) << said;
    if (!*c.message) {
      EXPECT_EQ(said, "");
    }
    if (c.status == 0) {
      EXPECT_EQ(Lock(), "1 ABC");
    }
  }
  // Once the folder is back, and private, what it holds takes effect again;
  // the password it no longer has reads as it was.
  Put(kOpen);
  EXPECT_EQ(Lock(), "0 ABC");
}

// The account's password locks on its own, so another user's reach refuses
// it as it refuses "PWProtected"; and it needs no saver's password.
TEST_F(SaverProfile, TheAccountPasswordLocksOnItsOwn) {
  const struct {
    const char* what;
    mode_t mode;
    int status;
    const char* message;
  } cases[] = {
      {"a folder writable by all", 0777, 4,
       "fretmoor: not starting a password-protected saver: "},
      {"a private folder and no saver's password", 0700, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    layer::ShutdownKernel();
    Put("[Screen Saver.Fretmoor]\r\nAccountPassword=1\r\n");
    chmod(dir_.c_str(), c.mode);
    HINSTANCE inst = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app::PrepareSaverProfile(inst), c.status);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind(c.message, 0), 0u) << said;
    if (!*c.message) {
      EXPECT_EQ(said, "");
    }
  }
}

}  // namespace
