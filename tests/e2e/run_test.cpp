// Runs the built program with scripts in a temporary directory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/internal/gdi.h"
#include "lib/need.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The program's own message; a sanitizer's report may follow it.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

struct Result {
  int status = -1;
  std::string out, err;
};

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fretmoor-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  // A command that Exec runs the program under (setpriv and its options).
  std::vector<std::string> runAs_;

  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(Path(name)) << text;
    return Path(name);
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the program in the temporary directory with its own profile,
  // standard input from stdinText.
  Result Exec(std::vector<std::string> args, const std::string& stdinText = "",
              std::vector<std::string> extraEnv = {}) {
    std::vector<std::string> full = runAs_;
    full.push_back(FRETMOOR_EXE);
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("FRETMOOR_", 0) == 0) continue;
      envs.push_back(v);
    }
    envs.push_back("FRETMOOR_PROFILE_DIR=" + Path("profile"));
    for (const std::string& e : extraEnv) envs.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string in = Write("stdin.txt", stdinText);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, Path("out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, Path("err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    pid_t pid;
    Result r;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = Slurp(Path("out.txt"));
    r.err = Slurp(Path("err.txt"));
    return r;
  }

  Result RunScript(const std::string& script, std::vector<std::string> pre = {},
                   const std::string& cmd = "/s") {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), pre.begin(), pre.end());
    args.push_back("--script");
    args.push_back(Write("s.txt", script));
    args.push_back(cmd);
    return Exec(args);
  }

  // Width and height from a PNG's header, or 0,0 when it is not one.
  static std::pair<int, int> PngSize(const std::string& path) {
    std::string b = Slurp(path);
    if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        b.compare(12, 4, "IHDR") != 0)
      return {0, 0};
    auto be = [&](size_t at) {
      return (static_cast<unsigned char>(b[at]) << 24) |
             (static_cast<unsigned char>(b[at + 1]) << 16) |
             (static_cast<unsigned char>(b[at + 2]) << 8) |
             static_cast<unsigned char>(b[at + 3]);
    };
    return {be(16), be(20)};
  }

  std::string dir_;
};

TEST_F(Run, MouseTravelOfFourWakesAndEndsTheSaver) {
  Result r = RunScript("wait 200\nmove 100 100\nmove 110 100\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Run, MouseTravelOfThreeKeepsItRunning) {
  Result r = RunScript("wait 200\nmove 100 100\nmove 102 101\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(FirstLine(r.err), "fretmoor: still running at end of script");
}

TEST_F(Run, KeyOrClickWakesTheSaver) {
  for (const char* wake : {"key a", "click 50 50", "click 50 50 right",
                           "key Return"}) {
    Result r = RunScript(std::string("wait 200\n") + wake + "\n");
    EXPECT_EQ(r.status, 0) << wake << ": " << r.err;
  }
}

TEST_F(Run, ScriptFromStandardInput) {
  Result r = Exec({"--headless", "--script", "-", "/s"}, "wait 100\nkey a\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Run, BadScriptLineStopsBeforeTheRun) {
  Result r = RunScript("wait 200\nmove 1 1\njump 5\nkey a\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(FirstLine(r.err),
            "fretmoor: " + Path("s.txt") + ":3: unknown command 'jump'");
}

TEST_F(Run, TypedTextIsNeverPrinted) {
  Result r = RunScript("type Sw0rdfish\nkey nosuchkey\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find("Sw0rdfish"), std::string::npos);
}

TEST_F(Run, OptionsThatEndAtOnce) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* inOut;
    const char* inErr;
  } cases[] = {
      {{"--help"}, 0, "usage: fretmoor", ""},
      {{"--version"}, 0, "fretmoor ", ""},
      {{"--headless", "--frobnicate"}, 2, "", "fretmoor: unknown option '--frobnicate'"},
      {{"--headless", "--screen", "10x10000"}, 2, "", "bad screen size"},
      {{"--headless", "--script", "missing.txt", "/s"}, 2, "", "missing.txt"},
      {{"--headless", "--desktop", "missing.png", "/s"}, 2, "", "missing.png"},
  };
  for (const Case& c : cases) {
    Result r = Exec(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
  }
}

TEST_F(Run, SnapshotsAreWrittenAtTheScreenSize) {
  Result r = RunScript("wait 500\nsnapshot mid.png\nkey a\n",
                       {"--screen", "320x240", "--snapshot", "end.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PngSize(Path("mid.png")), std::make_pair(320, 240));
  EXPECT_EQ(PngSize(Path("end.png")), std::make_pair(320, 240));

  // At scale 2 the pictures keep the device's pixels; the script moves in
  // the saver's logical ones.
  r = RunScript("wait 500\nsnapshot dense.png\nkey a\n",
                {"--screen", "640x480", "--scale", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PngSize(Path("dense.png")), std::make_pair(640, 480));
  r = RunScript("move 400 300\n", {"--screen", "640x480", "--scale", "2"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("off the 320x240 screen"), std::string::npos) << r.err;
}

TEST_F(Run, SnapshotIsWrittenWhenTheScriptRunsOut) {
  Result r = RunScript("wait 100\n", {"--screen", "200x150", "--snapshot", "end.png"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(PngSize(Path("end.png")), std::make_pair(200, 150));
}

// A run without a script says, one line each, where its picture went and
// why it ended.
TEST_F(Run, DemoWithoutScriptWritesItsPicture) {
  const std::string written =
      "fretmoor: snapshot written to " + Path("fretmoor.png") + "\n";
  Result r = Exec({"--headless", "--screen", "160x120", "/s"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PngSize(Path("fretmoor.png")), std::make_pair(160, 120));
  EXPECT_EQ(r.out, written + "fretmoor: the demo's key woke the saver and it closed\n");
  // The configuration dialog too, which then cancels and writes nothing.
  fs::remove(Path("fretmoor.png"));
  r = Exec({"--headless", "--screen", "640x480", "/c"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(PngSize(Path("fretmoor.png")), std::make_pair(640, 480));
  EXPECT_FALSE(fs::exists(Path("profile/control.ini")));
  EXPECT_EQ(r.out,
            written + "fretmoor: the demo closed the configuration dialog with Escape\n");

  // With a password the demo's key meets the prompt, and the run ends there.
  fs::create_directories(Path("profile"));
  Write("profile/control.ini", "[Screen Saver.Fretmoor]\r\nPWProtected=1\r\n");
  r = Exec({"--headless", "--screen", "160x120", "/s"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, written +
                       "fretmoor: the demo's key woke the saver and it asks for the "
                       "password; the demo ends there\n");
}

TEST_F(Run, SecondInstanceEndsAtOnce) {
  Result r = Exec({"--headless", "--script", Write("s.txt", "wait 100\n"), "/s"},
                  "", {"FRETMOOR_FAKE_PREVIOUS_INSTANCE=1"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = Exec({"--headless", "--previous-instance", "--script", Path("s.txt"), "/s"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// A saver run and a cancelled dialog read the settings and leave no folder;
// the dialog's OK writes them and makes the folder with its parents.
TEST_F(Run, OnlyAWriteCreatesTheProfileDirectory) {
  const std::string deep = Path("a/b/c");
  struct Case {
    const char* cmd;
    const char* script;
    bool made;
  };
  const Case cases[] = {
      {"/s", "wait 50\nkey a\n", false},
      {"/c", "wait 100\nkey Escape\nwait 50\n", false},
      {"/c", "wait 100\nkey Return\nwait 50\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.script);
    Result r = RunScript(c.script, {"--profile-dir", deep}, c.cmd);
    EXPECT_EQ(r.status, c.cmd[1] == 's' ? 0 : 1) << r.err;
    EXPECT_EQ(fs::is_directory(deep), c.made);
    EXPECT_EQ(fs::exists(Path("a")), c.made);
  }
  struct stat st;
  ASSERT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_regular_file(deep + "/control.ini"));
  Write("file", "");
  EXPECT_NE(RunScript("wait 50\nkey a\n", {"--profile-dir", Path("file")}).status, 0);
}

// The configuration dialog driven as a person would: the mouse on the Clear
// box and on OK, the keyboard for the rest and for the font dialog. OK
// writes the flags and every colour and font key and keeps the rest of the
// file; Cancel after the same changes writes nothing; the next saver run
// draws in the chosen colour.
TEST_F(Run, ConfigureDialogWritesTheProfileAndTheSaverUsesIt) {
  const std::string before =
      "; my settings\r\n[Other]\r\nx=1\r\n\r\n[Screen Saver.Fretmoor]\r\nRed=255\r\n";
  // The dialog sits at its template position: client area at (181, 174).
  const std::string changes =
      "wait 100\n"
      "click 201 197\n"  // Clear Screen First
      "key alt+p\n"      // Password Protected
      "key alt+f\n"      // Set Font ...
      "wait 100\n"
      "key Down\nkey Tab\nkey Down\nkey Tab\ntype 20\n"  // family, Italic, 20
      "key Tab\nkey Tab\nkey Tab\nkey Tab\nkey Tab\nkey Up\n"  // Color: Aqua
      "key Return\nwait 100\n";
  fs::create_directories(Path("profile"));
  Write("profile/control.ini", before);

  Result cancel = RunScript(changes + "key Escape\nwait 50\n", {}, "/c");
  EXPECT_EQ(cancel.status, 1) << cancel.err;
  EXPECT_EQ(Slurp(Path("profile/control.ini")), before);

  Result ok = RunScript(changes + "click 240 317\nwait 50\n", {}, "/c");
  EXPECT_EQ(ok.status, 1) << ok.err;
  std::string after = Slurp(Path("profile/control.ini"));
  const std::string keys[] = {"PWProtected", "Clear", "Red", "Green", "Blue",
                              "Height", "Width", "Escapement", "Orientation",
                              "Weight", "Italic", "Underline", "StrikeOut",
                              "CharSet", "OutPrecision", "ClipPrecision",
                              "Quality", "PitchAndFamily", "FaceName"};
  std::string want = "; my settings\r\n[Other]\r\nx=1\r\n\r\n[Screen Saver.Fretmoor]\r\nRed=0\r\n";
  ASSERT_EQ(after.compare(0, want.size(), want), 0) << after;
  for (const std::string& k : keys)
    EXPECT_NE(after.find("\r\n" + k + "="), std::string::npos) << k;
  for (const char* line : {"PWProtected=1\r\n", "Clear=0\r\n", "Green=255\r\n",
                           "Blue=255\r\n", "Height=65509\r\n", "Italic=1\r\n"})
    EXPECT_NE(after.find(line), std::string::npos) << line;

  // The saver now draws in aqua over the desktop picture, and with no
  // password stored the prompt takes an empty one.
  Result saver = RunScript("wait 50\nsnapshot s.png\nkey a\nwait 50\nkey Return\n");
  EXPECT_EQ(saver.status, 0) << saver.err;
  layer::Surface shot;
  std::string error;
  ASSERT_TRUE(layer::ReadPng(Path("s.png"), &shot, &error)) << error;
  int aqua = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      uint32_t p = shot.Row(y)[x];
      if (((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200) ++aqua;
    }
  EXPECT_GT(aqua, 50);
}

// A script that types passwords at full speed gets one try a second: with no
// password set, Return right after a wrong try is judged only a second on.
TEST_F(Run, ATryAfterAWrongOneWaitsASecond) {
  fs::create_directories(Path("profile"));
  Write("profile/control.ini", "[Screen Saver.Fretmoor]\r\nPWProtected=1\r\n");
  const std::string tries = "key a\ntype x\nkey Return\nkey Return\nkey a\nkey Return\n";
  Result r = RunScript(tries + "wait 900\n");
  EXPECT_EQ(r.status, 3) << r.err;
  r = RunScript(tries + "wait 1100\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

// A lock's profile must be one that no other local user can change. Root
// ignores mode bits, so the program runs as nobody, on folders made for it.
class LockProfile : public Run {
 protected:
  static constexpr uid_t kNobody = 65534;
  static constexpr uid_t kOther = 1;  // daemon: some other user

  void SetUp() override {
    Run::SetUp();
    FM_NEED_PRIVILEGE(geteuid() == 0, "needs root to make files for another user");
    for (const char* p : {"/usr/bin/setpriv", "/bin/setpriv"})
      if (access(p, X_OK) == 0) runAs_ = {p, "--reuid=65534", "--regid=65534", "--clear-groups"};
    FM_NEED_PACKAGE(!runAs_.empty(), "setpriv", "util-linux");
    top_ = Path("top");
    profile_ = top_ + "/profile";
  }

  // top/profile/control.ini, all nobody's and private, then changed by fix.
  void Make(const std::string& ini) {
    fs::remove_all(top_);
    fs::create_directories(profile_);
    std::ofstream(profile_ + "/control.ini") << ini;
    for (const std::string& p : {top_, profile_, profile_ + "/control.ini"})
      ASSERT_EQ(lchown(p.c_str(), kNobody, kNobody), 0) << p;
    chmod(top_.c_str(), 0700);
    chmod(profile_.c_str(), 0700);
    chmod((profile_ + "/control.ini").c_str(), 0600);
    // dir_ itself is root's 0700: let nobody through to top.
    chmod(dir_.c_str(), 0711);
  }

  Result Saver(const std::string& script) {
    return Exec({"--headless", "--profile-dir", profile_, "--script", "-", "/s"}, script);
  }

 public:
  // For the rows' own changes.
  std::string top_, profile_;
};

const char kProtectedNoPassword[] = "[Screen Saver.Fretmoor]\r\nPWProtected=1\r\n";

TEST_F(LockProfile, OneAnotherUserCouldChangeIsRefusedAtStart) {
  struct Case {
    const char* what;
    void (*change)(LockProfile*);
    const char* path;  // of the fault, under top; null: the lock starts
    const char* why;
  };
  const Case cases[] = {
      {"all nobody's and private", [](LockProfile*) {}, nullptr, ""},
      {"a sticky folder above writable by all",
       [](LockProfile* t) { chmod(t->top_.c_str(), 01777); }, nullptr, ""},
      {"a profile directory writable by all",
       [](LockProfile* t) { chmod(t->profile_.c_str(), 0777); }, "/profile",
       " can be written by all users (mode 0777); fix: chmod go-w "},
      {"a profile directory of another user",
       [](LockProfile* t) {
         (void)!chown(t->profile_.c_str(), kOther, kOther);
         chmod(t->profile_.c_str(), 0755);
       },
       "/profile", " belongs to daemon, not to you"},
      {"a folder above writable by all", [](LockProfile* t) { chmod(t->top_.c_str(), 0777); },
       "", " can be written by all users (mode 0777); fix: chmod go-w "},
      {"a control.ini writable by its group",
       [](LockProfile* t) { chmod((t->profile_ + "/control.ini").c_str(), 0660); },
       "/profile/control.ini", " can be written by its group (mode 0660)"},
      {"a control.ini of another user",
       [](LockProfile* t) {
         (void)!chown((t->profile_ + "/control.ini").c_str(), kOther, kOther);
         chmod((t->profile_ + "/control.ini").c_str(), 0644);
       },
       "/profile/control.ini", " belongs to daemon, not to you"},
      {"a control.ini that is a link",
       [](LockProfile* t) {
         const std::string ini = t->profile_ + "/control.ini";
         fs::rename(ini, t->profile_ + "/real.ini");
         fs::create_symlink("real.ini", ini);
         (void)!lchown(ini.c_str(), kNobody, kNobody);
       },
       "/profile/control.ini", " is a symbolic link; fix: put the file itself in its place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(kProtectedNoPassword);
    c.change(this);
    const Result r = Saver("wait 100\n");
    if (!c.path) {
      // It locks, and says at once that Return alone opens it.
      EXPECT_EQ(r.status, 3) << r.err;
      EXPECT_EQ(r.err,
                "fretmoor: password protection is on but no password is set: Return "
                "alone unlocks (set one with fretmoor /c)\n"
                "fretmoor: still running at end of script\n");
      continue;
    }
    EXPECT_EQ(r.status, 4) << r.err;
    const std::string line = FirstLine(r.err);
    EXPECT_EQ(line.rfind("fretmoor: not starting a password-protected saver: " + top_ +
                             c.path + c.why, 0),
              0u)
        << line;
    EXPECT_NE(line.find("another user could turn the password off"), std::string::npos) << line;
  }
}

// Without a password to keep, a shared folder is no reason to refuse, and the
// settings in it still count.
TEST_F(LockProfile, AnUnprotectedSaverRunsFromASharedFolder) {
  Make("[Screen Saver.Fretmoor]\r\nPWProtected=0\r\n");
  chmod(profile_.c_str(), 0777);
  Result r = Saver("wait 100\nkey a\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// A hack's settings options stand in for the profile's for that run and
// leave the file as it was.
TEST_F(Run, SettingsOptionsOverrideTheProfileForOneRun) {
  const std::string red =
      "[Screen Saver.Fretmoor]\r\nClear=1\r\nRed=255\r\nGreen=0\r\nBlue=0\r\n";
  fs::create_directories(Path("profile"));
  Write("profile/control.ini", red);
  Result r = RunScript("wait 50\nsnapshot s.png\nkey a\n",
                       {"--color", "#00ff00", "--size", "36", "--bold"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(Path("profile/control.ini")), red);
  // Pixels of the phrase in green, and in red.
  auto count = [&](int* green, int* reddish) {
    layer::Surface shot;
    std::string error;
    ASSERT_TRUE(layer::ReadPng(Path("s.png"), &shot, &error)) << error;
    *green = *reddish = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        uint32_t p = shot.Row(y)[x];
        int R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF;
        if (G > 200 && R < 60) ++*green;
        if (R > 60) ++*reddish;
      }
  };
  int green, reddish;
  count(&green, &reddish);
  EXPECT_GT(green, 50);
  EXPECT_EQ(reddish, 0);

  // A colour XScreenSaver's field passed as typed: a hack names it once on
  // stderr and draws in control.ini's red; run by hand it is refused.
  r = RunScript("wait 50\nsnapshot s.png\nkey a\n", {"-root", "--color", "green "});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "fretmoor: bad colour 'green ' (want #RRGGBB); control.ini's setting is used\n");
  count(&green, &reddish);
  EXPECT_EQ(green, 0);
  EXPECT_GT(reddish, 50);
  r = RunScript("wait 50\nkey a\n", {"--color", "green "});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bad colour 'green '"), std::string::npos) << r.err;
}

}  // namespace
