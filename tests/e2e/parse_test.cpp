#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/options.h"
#include "app/paths.h"
#include "app/script.h"
#include "app/xscreensaver_prefs.h"
#include "platform/win.h"

namespace {

using app::Options;
using app::ScriptCommand;

// Options that need an X display, such as -root, are refused under the default environment, so
// their tests pass one with DISPLAY set to :0.
bool Parse(std::vector<std::string> args, Options* o, std::string* err,
           app::Env env = {{"DISPLAY", ""}}) {
  return app::ParseOptions(args, env, o, err);
}

TEST(Options, CommandLineIsTheRestJoinedBySingleSpaces) {
  // Our own options are taken out only up to the first argument that is not one. From there on
  // everything is passed through, so --snapshot after /s stays in the command line. A "--" ends
  // the options early and is itself dropped, while -s and -C count as command line despite their
  // dash.
  struct Case {
    std::vector<std::string> args;
    std::string cmd;
  } cases[] = {
      {{}, ""},
      {{"/s"}, "/s"},
      {{"-s"}, "-s"},
      {{"-C"}, "-C"},
      {{"--headless", "/c", "extra"}, "/c extra"},
      {{"--", "--headless", "x"}, "--headless x"},
      {{"/s", "--snapshot", "x.png"}, "/s --snapshot x.png"},
      {{"--screen=640x480", "s"}, "s"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string err;
    ASSERT_TRUE(Parse(c.args, &o, &err)) << err;
    EXPECT_EQ(o.commandLine, c.cmd);
  }
}

TEST(Options, BadOptionsAreRefusedWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* expect;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--screen"}, "needs a value"},
      {{"--screen", "0x100"}, "bad screen size"},
      {{"--screen", "8193x100"}, "bad screen size"},
      {{"--screen", "640"}, "bad screen size"},
      {{"--screen", "-640x480"}, "bad screen size"},
      {{"--screen", "640x480x2"}, "bad screen size"},
      {{"--scale", "0"}, "bad scale '0'"},
      {{"--scale", "5"}, "bad scale '5'"},
      {{"--scale", "2x"}, "bad scale"},
      {{"--headless", "--scale", "2", "--screen", "31x100"}, "too small for scale 2"},
      {{"--backend", "x11", "--scale", "2"}, "works only with --headless"},
      {{"-window-id", "0xZZ"}, "bad window id"},
      {{"-window-id", "99999999999"}, "bad window id"},
      {{"--help=yes"}, "takes no value"},
      {{"--backend", "mir"}, "bad backend 'mir'"},
      {{"--backend", "wayland", "-root"}, "needs the X11 backend"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string err;
    EXPECT_FALSE(Parse(c.args, &o, &err)) << c.args[0];
    EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos);
  }
}

TEST(Options, ValuesAndDefaults) {
  Options o;
  std::string err;
  ASSERT_TRUE(Parse({"--headless", "--screen", "8192x16", "-window-id", "0x1A", "-root",
                     "--previous-instance"},
                    &o, &err, {{"DISPLAY", ":0"}}));
  EXPECT_EQ(o.screenWidth, 8192);
  EXPECT_EQ(o.screenHeight, 16);
  EXPECT_EQ(o.windowId, 0x1Au);
  EXPECT_TRUE(o.root);
  EXPECT_TRUE(o.previousInstance);
  EXPECT_TRUE(o.headless);

  Options d;
  ASSERT_TRUE(Parse({}, &d, &err, {{"DISPLAY", ":0"},
                                   {"FRETMOOR_FAKE_PREVIOUS_INSTANCE", "1"}}));
  EXPECT_EQ(d.screenWidth, 1024);
  EXPECT_EQ(d.screenHeight, 768);
  EXPECT_EQ(d.scale, 1);
  EXPECT_TRUE(d.previousInstance);

  // --screen gives the device's pixels; the saver sees them over --scale.
  Options dense;
  ASSERT_TRUE(Parse({"--headless", "--screen", "3841x2160", "--scale", "2"}, &dense, &err, {}))
      << err;
  EXPECT_EQ(dense.scale, 2);
  EXPECT_EQ(dense.screenWidth, 1920);
  EXPECT_EQ(dense.screenHeight, 1080);
  EXPECT_FALSE(d.headless);

  Options h;
  ASSERT_TRUE(Parse({}, &h, &err, {}));  // no DISPLAY at all
  EXPECT_TRUE(h.headless);
}

// Headless only when asked or when no display of either kind is named; a
// Wayland display alone is one to run on, and a hack option still needs X.
TEST(Options, BackendChoice) {
  using B = Options::Backend;
  // The two results differ in meaning: backend is what was asked for, headless is what follows
  // from it. With no option and no display, backend stays Auto while headless becomes true; with
  // --backend=wayland, headless stays false even though no display is named.
  struct Case {
    std::vector<std::string> args;
    app::Env env;
    B backend;
    bool headless;
  } cases[] = {
      {{}, {{"WAYLAND_DISPLAY", "wayland-1"}}, B::Auto, false},
      {{"--backend", "x11"}, {{"WAYLAND_DISPLAY", "wayland-1"}}, B::X11, false},
      {{"--backend=wayland"}, {}, B::Wayland, false},
      {{"--backend", "headless"}, {{"DISPLAY", ":0"}}, B::Headless, true},
      {{"--headless"}, {{"WAYLAND_DISPLAY", "wayland-1"}}, B::Headless, true},
      {{}, {}, B::Auto, true},
  };
  for (const Case& c : cases) {
    Options o;
    std::string err;
    ASSERT_TRUE(Parse(c.args, &o, &err, c.env)) << err;
    EXPECT_EQ(o.backend, c.backend);
    EXPECT_EQ(o.headless, c.headless);
  }
  Options o;
  std::string err;
  // A Wayland display does not help -root, which needs an X root window, so the error speaks of a
  // missing display.
  EXPECT_FALSE(Parse({"-root"}, &o, &err, {{"WAYLAND_DISPLAY", "wayland-1"}}));
  EXPECT_NE(err.find("needs a display"), std::string::npos) << err;
}

// XScreenSaver's conventional options, with one dash or two: those with a
// value take the next argument, so that it never becomes the command line.
TEST(Options, HackOptionsAreTakenWithOneDashOrTwo) {
  // Options such as -mono, -fps and -delay are accepted but change none of the fields checked
  // here. Window ids may be hexadecimal or decimal: 0x20 and 32 give the same window.
  struct Case {
    std::vector<std::string> args;
    bool root, window;
    uint32_t windowId;
    std::string display;
  } cases[] = {
      {{"-root"}, true, false, 0, ""},
      {{"--root"}, true, false, 0, ""},
      {{"--window"}, false, true, 0, ""},
      {{"-window-id", "0x20"}, false, false, 0x20, ""},
      {{"--window-id=32"}, false, false, 32, ""},
      {{"--display", ":5"}, false, false, 0, ":5"},
      {{"-root", "-mono", "-install", "-noinstall", "-fps", "-no-fps", "-pair",
        "-sync"},
       true, false, 0, ""},
      {{"--root", "--mono", "--install", "--noinstall", "--fps", "--no-fps",
        "--pair", "--sync"},
       true, false, 0, ""},
      {{"-visual", "default", "-geometry", "640x480+0+0", "-delay", "10000",
        "-root"},
       true, false, 0, ""},
      {{"--visual=best", "--geometry", "1x1", "--delay", "5", "--window"},
       false, true, 0, ""},
  };
  for (const Case& c : cases) {
    Options o;
    std::string err;
    ASSERT_TRUE(Parse(c.args, &o, &err, {{"DISPLAY", ":0"}})) << c.args[0] << ": " << err;
    EXPECT_EQ(o.root, c.root) << c.args[0];
    EXPECT_EQ(o.window, c.window) << c.args[0];
    EXPECT_EQ(o.windowId, c.windowId) << c.args[0];
    EXPECT_EQ(o.display, c.display) << c.args[0];
    // If -visual had not taken "default" with it, that word would turn up here.
    EXPECT_EQ(o.commandLine, "") << c.args[0];
  }

  // Names must match whole, so -roots and --window-idx are not taken for the shorter options they
  // begin with. Two dashes are the most allowed, and an option that takes a value cannot come last
  // without one.
  const char* refused[][2] = {
      {"-visual", "needs a value"},  {"--delay", "needs a value"},
      {"-geometry", "needs a value"}, {"--fps=1", "takes no value"},
      {"---root", "unknown option"},  {"-roots", "unknown option"},
      {"--window-idx", "unknown option"},
  };
  for (const auto& [arg, expect] : refused) {
    Options o;
    std::string err;
    EXPECT_FALSE(Parse({arg}, &o, &err, {{"DISPLAY", ":0"}})) << arg;
    EXPECT_NE(err.find(expect), std::string::npos) << arg << ": " << err;
  }
}

// The settings options become the profile keys they stand for, in the
// file's own forms: a size is a character height, a colour three bytes.
TEST(Options, SettingsForOneRun) {
  using Settings = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::vector<std::string> args;
    Settings want;
  } cases[] = {
      {{"--clear", "-no-clear"}, {{"Clear", "1"}, {"Clear", "0"}}},
      {{"--bold", "--no-bold"}, {{"Weight", "700"}, {"Weight", "400"}}},
      {{"-italic", "--no-italic"}, {{"Italic", "1"}, {"Italic", "0"}}},
      {{"--account-password", "--no-account-password"},
       {{"AccountPassword", "1"}, {"AccountPassword", "0"}}},
      {{"--font", "Liberation Serif"}, {{"FaceName", "Liberation Serif"}}},
      {{"--size", "24"}, {{"Height", "-32"}}},
      {{"--size=1"}, {{"Height", "-1"}}},
      {{"--size", "10"}, {{"Height", "-13"}}},
      {{"--size", "127"}, {{"Height", "-169"}}},
      {{"--color", "#1A2b3C"}, {{"Red", "26"}, {"Green", "43"}, {"Blue", "60"}}},
      {{"-color", "ffffff"}, {{"Red", "255"}, {"Green", "255"}, {"Blue", "255"}}},
  };
  for (const Case& c : cases) {
    Options o;
    std::string err;
    std::vector<std::string> args = c.args;
    args.push_back("/s");
    ASSERT_TRUE(Parse(args, &o, &err)) << c.args[0] << ": " << err;
    EXPECT_EQ(o.settings, c.want) << c.args[0];
  }

  // Hack mode takes them; the configuration dialog, which would write them
  // to the file on OK, does not.
  Options o;
  std::string err;
  EXPECT_TRUE(Parse({"--root", "--bold"}, &o, &err, {{"DISPLAY", ":0"}})) << err;
  EXPECT_TRUE(Parse({"--bold", "S"}, &o, &err)) << err;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--bold"}, {"--bold", "/c"}, {"--root", "--bold", "/c"}}) {
    EXPECT_FALSE(Parse(args, &o, &err)) << args.back();
    EXPECT_NE(err.find("not for the configuration dialog"), std::string::npos) << err;
  }

  const char* bad[][3] = {
      {"--size", "0", "bad font size"},    {"--size", "128", "bad font size"},
      {"--size", "-3", "bad font size"},   {"--size", "12pt", "bad font size"},
      {"--color", "#12345", "bad colour"}, {"--color", "#1234567", "bad colour"},
      {"--color", "red", "bad colour"},    {"--font", "", "bad font name"},
  };
  for (const auto& [opt, v, expect] : bad) {
    Options o;
    std::string err;
    EXPECT_FALSE(Parse({opt, v, "/s"}, &o, &err)) << opt << " " << v;
    EXPECT_NE(err.find(expect), std::string::npos) << err;
  }
  // A hack warns of each bad value once, leaves that setting to control.ini
  // and takes the rest, so that XScreenSaver does not show it as crashed.
  for (const auto& [opt, v, expect] : bad) {
    Options o;
    std::string err;
    ASSERT_TRUE(Parse({"--root", opt, v, "--bold"}, &o, &err, {{"DISPLAY", ":0"}}))
        << opt << " " << v << ": " << err;
    EXPECT_EQ(o.settings, (Settings{{"Weight", "700"}})) << opt << " " << v;
    ASSERT_EQ(o.warnings.size(), 1u) << opt << " " << v;
    EXPECT_NE(o.warnings[0].find(expect), std::string::npos) << o.warnings[0];
    EXPECT_NE(o.warnings[0].find("control.ini"), std::string::npos) << o.warnings[0];
  }
  EXPECT_TRUE(Parse({"-window", "--color", "#102030 ", "--size", "big"}, &o, &err,
                    {{"DISPLAY", ":0"}}))
      << err;
  EXPECT_EQ(o.warnings.size(), 2u);
  EXPECT_TRUE(o.settings.empty());
  // Bad options stay refused in a hack: only a bad value is forgiven.
  EXPECT_FALSE(Parse({"--root", "--colour"}, &o, &err, {{"DISPLAY", ":0"}}));
  EXPECT_FALSE(Parse({"--root", "--bogus"}, &o, &err, {{"DISPLAY", ":0"}}));
}

// XScreenSaver names the window it made for -root in the environment; a
// value that names no window leaves the virtual root.
TEST(Options, RootTakesXScreenSaversWindow) {
  struct Case {
    std::vector<std::string> args;
    // Null leaves the variable unset, which is a different case from setting it to an empty
    // string.
    const char* env;
    uint32_t want;
  };
  // Both hexadecimal and decimal ids are read. 12x gives 0 and not 12: a number with something
  // after it is not used in part.
  const Case cases[] = {
      {{"-root"}, "0x2a", 0x2a},
      {{"-root"}, "1234", 1234},
      {{"-root"}, "12x", 0},
      {{"-root"}, "", 0},
      {{"-root"}, nullptr, 0},
      {{"-window"}, "0x2a", 0},  // read for -root only
  };
  for (const Case& c : cases) {
    app::Env env{{"DISPLAY", ":0"}};
    if (c.env) env["XSCREENSAVER_WINDOW"] = c.env;
    Options o;
    std::string err;
    // Parsing succeeds even for 12x. A bad window id is an error when given as an option, but not
    // when it comes from the environment.
    ASSERT_TRUE(Parse(c.args, &o, &err, env)) << err;
    // A null pointer must not be streamed as text, hence the replacement.
    EXPECT_EQ(o.screensaverWindow, c.want) << (c.env ? c.env : "(unset)");
  }
}

TEST(Options, HeadlessOnlyOptionsNeedHeadless) {
  Options o;
  std::string err;
  // DISPLAY has to be set for this refusal, because with no display named the run would be
  // headless by itself.
  EXPECT_FALSE(Parse({"--script", "s.txt"}, &o, &err, {{"DISPLAY", ":0"}}));
  EXPECT_NE(err.find("--headless"), std::string::npos);
  EXPECT_TRUE(Parse({"--headless", "--script", "s.txt"}, &o, &err,
                    {{"DISPLAY", ":0"}}));
}

TEST(Keys, NamesModifiersAndCharacters) {
  // The key code and the character are separate: a letter's code is the capital, while its
  // character is small unless shift is named, so "A" alone still types a small a. With ctrl a
  // letter gives its control code, 0x03 for C. Keys that type nothing have 0, and names are
  // matched without regard to case.
  struct Case {
    const char* name;
    uint16_t vk, ch;
    bool shift, ctrl, alt;
  } cases[] = {
      {"a", 'A', 'a', false, false, false},
      {"A", 'A', 'a', false, false, false},
      {"shift+a", 'A', 'A', true, false, false},
      {"ctrl+c", 'C', 0x03, false, true, false},
      {"7", '7', '7', false, false, false},
      {"shift+1", '1', '!', true, false, false},
      {"Return", VK_RETURN, '\r', false, false, false},
      {"ESCAPE", VK_ESCAPE, 0x1B, false, false, false},
      {"ctrl+Escape", VK_ESCAPE, 0x1B, false, true, false},
      {"shift+Tab", VK_TAB, '\t', true, false, false},
      {"space", VK_SPACE, ' ', false, false, false},
      {"BackSpace", VK_BACK, 0x08, false, false, false},
      {"Delete", VK_DELETE, 0, false, false, false},
      {"alt+F4", VK_F4, 0, false, false, true},
      {"f1", VK_F1, 0, false, false, false},
      {"F12", VK_F12, 0, false, false, false},
      {"Up", VK_UP, 0, false, false, false},
      {"right", VK_RIGHT, 0, false, false, false},
      {"alt+shift+x", 'X', 'X', true, false, true},
  };
  for (const Case& c : cases) {
    ScriptCommand k;
    ASSERT_TRUE(app::ParseKey(c.name, &k)) << c.name;
    EXPECT_EQ(k.vk, c.vk) << c.name;
    EXPECT_EQ(k.ch, c.ch) << c.name;
    EXPECT_EQ(k.shift, c.shift) << c.name;
    EXPECT_EQ(k.ctrl, c.ctrl) << c.name;
    EXPECT_EQ(k.alt, c.alt) << c.name;
  }
  // Function keys run from F1 to F12 and take no leading zero. A modifier needs a key after it,
  // and a name of several letters must be a known one.
  for (const char* bad : {"", "F0", "F13", "F01", "meta+a", "ab", "+", "alt+",
                          "shift+", "Enterr"}) {
    ScriptCommand k;
    EXPECT_FALSE(app::ParseKey(bad, &k)) << bad;
  }
}

// Runs a script that has to fail and hands back its message. A script that parses after all is
// recorded as a failure, but the helper still returns. Points are checked against a screen of 640
// by 480.
std::string ScriptError(const std::string& text) {
  std::istringstream in(text);
  std::vector<ScriptCommand> cmds;
  std::string err;
  EXPECT_FALSE(app::ParseScript(in, "s.txt", 640, 480, &cmds, &err)) << text;
  return err;
}

TEST(Script, ParsesEveryCommand) {
  std::istringstream in(
      "# a comment\n"
      "\n"
      "  wait 200   # half a moment\r\n"
      "move 100 100\n"
      "click 639 479 right\n"
      "click 1 2\n"
      "key alt+F4\n"
      "type  pass #word \n"
      "snapshot out.png\n");
  std::vector<ScriptCommand> cmds;
  std::string err;
  ASSERT_TRUE(app::ParseScript(in, "s.txt", 640, 480, &cmds, &err)) << err;
  // Nine lines give seven commands, as the comment and the blank line give none.
  ASSERT_EQ(cmds.size(), 7u);
  EXPECT_EQ(cmds[0].type, ScriptCommand::Type::Wait);
  EXPECT_EQ(cmds[0].ms, 200u);
  // Comments and blank lines still count in the numbering, so that errors point to the right place
  // in the file.
  EXPECT_EQ(cmds[0].line, 3);
  EXPECT_EQ(cmds[1].type, ScriptCommand::Type::Move);
  EXPECT_EQ(cmds[1].x, 100);
  EXPECT_EQ(cmds[2].type, ScriptCommand::Type::Click);
  // Right is 1, and a click that names no button is 0, the left one. Its point 639,479 is the last
  // one on the screen.
  EXPECT_EQ(cmds[2].button, 1);
  EXPECT_EQ(cmds[3].button, 0);
  EXPECT_EQ(cmds[4].type, ScriptCommand::Type::Key);
  EXPECT_TRUE(cmds[4].alt);
  EXPECT_EQ(cmds[5].type, ScriptCommand::Type::Type);
  // One space after the command is the separator; everything beyond it is text, so the second
  // space, the # and the trailing space are all kept. In the wait line a # starts a comment.
  EXPECT_EQ(cmds[5].text, " pass #word ");
  EXPECT_EQ(cmds[6].type, ScriptCommand::Type::Snapshot);
  EXPECT_EQ(cmds[6].text, "out.png");
}

TEST(Script, ErrorsNameFileLineAndProblem) {
  // The expected text is the start of the message. Some rows put blank or valid lines ahead of the
  // bad one, to show that the number given is that of the bad line.
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"wait 1\nwait 2\njump 3 4\n", "s.txt:3: unknown command 'jump'"},
      {"wait\n", "s.txt:1: 'wait' wants"},
      {"wait -5\n", "s.txt:1: bad wait '-5'"},
      {"wait 1x\n", "s.txt:1: bad wait"},
      {"move 1\n", "s.txt:1: 'move' wants X Y"},
      {"move 640 0\n", "s.txt:1: point 640,0 is off the 640x480 screen"},
      {"move -1 0\n", "s.txt:1: point -1,0 is off"},
      {"move a b\n", "s.txt:1: 'move' wants two whole numbers"},
      {"click 5 5 sideways\n", "s.txt:1: unknown button 'sideways'"},
      {"\n\nkey hyper+a\n", "s.txt:3: unknown key 'hyper+a'"},
      {"key\n", "s.txt:1: 'key' wants one key name"},
      {"type\n", "s.txt:1: 'type' wants the text"},
      {"snapshot\n", "s.txt:1: 'snapshot' wants one file name"},
  };
  // rfind with position 0 looks only at the very start, so a result of 0 means that the message
  // begins with the expected text.
  for (const Case& c : cases)
    EXPECT_EQ(ScriptError(c.text).rfind(c.expect, 0), 0u)
        << ScriptError(c.text);
}

TEST(Script, TypedTextNeverAppearsInErrors) {
  // The first line is valid and the second is refused for its control character, so the parser has
  // seen both texts by the time it fails. Typed text may be a password and must not be repeated.
  // The escape ends before the s, which is no hexadecimal digit.
  std::string err = ScriptError("type hunter2\ntype \x01secret\n");
  EXPECT_EQ(err.find("secret"), std::string::npos) << err;
  EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;
  EXPECT_EQ(err.rfind("s.txt:2:", 0), 0u);
}

}  // namespace

namespace {

// Each lock call opens the file anew, and flock locks belong to the open
// file, so a second call in the same process sees the first one's lock.
TEST(InstanceLock, HeldPerDisplayAndOnlyInADirectoryOfOurOwn) {
  // A writable array, because mkdtemp puts the final name over the X's. The directory it makes is
  // open to its owner alone, which the lock code requires.
  char tmpl[] = "/tmp/fretmoor-lock-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  app::Env env = {{"XDG_RUNTIME_DIR", dir}};
  // The question also takes the lock and keeps it: the first call finds nobody, and the second
  // finds the lock of the first.
  EXPECT_FALSE(app::AnotherInstanceRuns(env, ":97"));
  EXPECT_TRUE(app::AnotherInstanceRuns(env, ":97"));
  // The screen number is not part of the lock's name, so :97.0 and :97 are the same display, while
  // :96 has a lock of its own.
  EXPECT_TRUE(app::AnotherInstanceRuns(env, ":97.0"));
  EXPECT_FALSE(app::AnotherInstanceRuns(env, ":96"));
  // The saver's own lock sits beside the instance lock, apart from it.
  EXPECT_EQ(app::TakeLock(env, ":97", app::kSaverLock), app::LockResult::Taken);
  EXPECT_EQ(app::TakeLock(env, ":97.0", app::kSaverLock), app::LockResult::Held);
  EXPECT_EQ(app::TakeLock(env, ":96", ""), app::LockResult::Held);

  // A directory that others may write to is not trusted, either way.
  std::string open = dir + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  // mkdir's mode is narrowed by the umask, so the wide mode is set with chmod, which is not.
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  app::Env shared = {{"XDG_RUNTIME_DIR", open}};
  EXPECT_FALSE(app::AnotherInstanceRuns(shared, ":97"));
  // Asked twice on purpose: with no lock taken in this directory, the second call cannot find the
  // first one's. TakeLock tells this case apart as Unavailable.
  EXPECT_FALSE(app::AnotherInstanceRuns(shared, ":97"));
  EXPECT_EQ(app::TakeLock(shared, ":97", app::kSaverLock), app::LockResult::Unavailable);
  std::filesystem::remove_all(dir);
}

// An install found from the program's own place, wherever its prefix went;
// a program with the About library beside it (the build tree) keeps that.
TEST(Paths, FoundFromTheProgramsDirectory) {
  char tmpl[] = "/tmp/fretmoor-paths-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string top = tmpl;
  std::filesystem::create_directories(top + "/bin");
  std::filesystem::create_directories(top + "/share/fretmoor");
  std::filesystem::create_directories(top + "/lib/fretmoor");
  // An empty file is enough, since the lookup does not load the library.
  std::ofstream(top + "/lib/fretmoor/libpwkabout.so") << "";
  // Both places are found by going up from bin to the prefix and down again.
  EXPECT_EQ(app::DataDirFor(top + "/bin"), top + "/share/fretmoor");
  EXPECT_EQ(app::LibraryDirFor(top + "/bin"), top + "/lib/fretmoor");

  // Now both places hold the library, so the next check shows that the program's own directory
  // comes first.
  std::ofstream(top + "/bin/libpwkabout.so") << "";
  EXPECT_EQ(app::LibraryDirFor(top + "/bin"), top + "/bin");

  // A data folder without the library, or nothing at all, leaves the
  // configured places.
  std::filesystem::remove(top + "/bin/libpwkabout.so");
  // The folder itself stays, so it is the missing file that makes the lookup pass it over.
  std::filesystem::remove(top + "/lib/fretmoor/libpwkabout.so");
  EXPECT_NE(app::LibraryDirFor(top + "/bin"), top + "/lib/fretmoor");
  std::filesystem::remove_all(top + "/share");
  // The configured place depends on the build, so the test only says that the answer does not
  // begin with the temporary directory.
  EXPECT_NE(app::DataDirFor(top + "/bin").rfind(top, 0), 0u);
  std::filesystem::remove_all(top);
}

// XScreenSaver's settings file as its image loader reads it: the hack may
// show the desktop unless grabDesktopImages is turned off.
TEST(XScreenSaverPrefs, GrabDesktopImages) {
  // A later entry replaces an earlier one, so False followed by True allows. The name must match
  // whole but in any case, lines starting with # or ! are skipped, and a word that is neither yes
  // nor no, such as maybe, leaves the default. A backslash at the end of a line joins the next one
  // to the value: that line is then no entry of its own, yet it can hold the False that belongs to
  // the name above it.
  struct Case {
    const char* text;
    bool allowed;
  } cases[] = {
      {"", true},
      {"grabDesktopImages:\tFalse\n", false},
      {"grabDesktopImages: off\r\n", false},
      {"  GRABDESKTOPIMAGES :  no  \n", false},
      {"grabDesktopImages: 0", false},
      {"grabDesktopImages:\tTrue\n", true},
      {"grabDesktopImages: False\ngrabDesktopImages: True\n", true},
      {"# grabDesktopImages: False\n! grabDesktopImages: False\n", true},
      {"grabDesktopImages: maybe\n", true},
      {"grabDesktopImagesX: False\ngrabVideoFrames: False\n", true},
      {"programs:\t\\\n  grabDesktopImages: False\n", true},  // inside another value
      {"grabDesktopImages: \\\n   False\n", false},
      {"mode: random\ngrabDesktopImages: False", false},
  };
  for (const Case& c : cases) EXPECT_EQ(app::DesktopImagesAllowed(c.text), c.allowed) << c.text;

  char tmpl[] = "/tmp/fretmoor-xss-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string home = tmpl;
  EXPECT_TRUE(app::DesktopImagesAllowedFor({{"HOME", home}}));  // no file
  // The entry comes second, so the reader has to get past settings it does not use.
  std::ofstream(home + "/.xscreensaver") << "lock: False\ngrabDesktopImages: False\n";
  EXPECT_FALSE(app::DesktopImagesAllowedFor({{"HOME", home}}));
  std::filesystem::remove(home + "/.xscreensaver");
  // Something with the right name exists but cannot be read as a file, and the default must hold
  // as if it were absent.
  std::filesystem::create_directory(home + "/.xscreensaver");  // not a file
  EXPECT_TRUE(app::DesktopImagesAllowedFor({{"HOME", home}}));
  std::filesystem::remove_all(home);
}

// Our entry goes at the end of the programs list, in XScreenSaver's own
// layout, and every other byte stays; a list that has fretmoor in any form
// is left alone.
TEST(XScreenSaverList, AddsOurEntryAndKeepsTheRest) {
  const std::string e = "\t\t\t\tfretmoor --root\t\t\t    \\n";
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", "programs:\t\\\n" + e + "\n"},
      {"mode: one\n", "mode: one\nprograms:\t\\\n" + e + "\n"},
      {"mode: one", "mode: one\nprograms:\t\\\n" + e + "\n"},
      {"# programs: fretmoor --root\n", "# programs: fretmoor --root\nprograms:\t\\\n" + e + "\n"},
      {"programs:\t\\\n\t\tmaze --root \\n\nlock: False\n",
       "programs:\t\\\n\t\tmaze --root \\n\\\n" + e + "\nlock: False\n"},
      {"programs: maze --root\nlock: False\n",
       "programs: maze --root\\n\\\n" + e + "\nlock: False\n"},
      {"programs: maze --root \\n \n", "programs: maze --root \\n \\\n" + e + "\n"},
      {"programs:\n", "programs:\\\n" + e + "\n"},
      {"programs: \\\n", "programs: \\\n" + e + "\n"},
      // A backslash that reaches a blank line: the entry takes that line.
      {"programs: \\\n  maze --root \\n\\\n\nlock: False\n",
       "programs: \\\n  maze --root \\n\\\n" + e + "\nlock: False\n"},
      {"programs: \\\n  maze --root\\\n  \nx: 1\n",
       "programs: \\\n  maze --root\\\n  \\n\\\n" + e + "\nx: 1\n"},
      // The text ends inside the list.
      {"programs: maze --root \\n\\", "programs: maze --root \\n\\\n" + e + "\n"},
      // Escaped backslashes end the line.
      {"programs: maze\\\\\nx: 1\n", "programs: maze\\\\\\n\\\n" + e + "\nx: 1\n"},
      // The last programs resource is the one XScreenSaver takes.
      {"programs: fretmoor --root\nprograms: maze\n",
       "programs: fretmoor --root\nprograms: maze\\n\\\n" + e + "\n"},
      {"programs: fretmoorish --root\n", "programs: fretmoorish --root\\n\\\n" + e + "\n"},
      {"programs: fretmoor --root\n", "programs: fretmoor --root\n"},
      {"programs: \\\n-  GL: \t fretmoor -root \\n\n", "programs: \\\n-  GL: \t fretmoor -root \\n\n"},
      {"programs: maze\\n\"Fretmoor\" /usr/bin/fretmoor --root --bold\n",
       "programs: maze\\n\"Fretmoor\" /usr/bin/fretmoor --root --bold\n"},
      {"programs: \\\n default-n:  fretmoor --root\\n\\\n maze\\n\n",
       "programs: \\\n default-n:  fretmoor --root\\n\\\n maze\\n\n"},
      {"programs: GL:fretmoor\n", "programs: GL:fretmoor\n"},
      {"programs: GL: maze\n", "programs: GL: maze\\n\\\n" + e + "\n"},
  };
  for (const Case& c : cases) {
    const std::string got = app::WithFretmoorListed(c.text);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_TRUE(app::ListsFretmoor(got)) << got;
    EXPECT_EQ(app::WithFretmoorListed(got), got) << got;
    // The other settings read as before.
    auto names = [](const std::string& t) {
      std::vector<std::pair<std::string, std::string>> v;
      for (const auto& r : app::PrefsResources(t))
        if (r.name != "programs") v.emplace_back(r.name, r.value);
      return v;
    };
    EXPECT_EQ(names(got), names(c.text)) << c.text;
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file as xscreensaver-settings 6.06 writes it, whose last entry goes on
// to a blank line: our entry takes that line and nothing else changes.
TEST(XScreenSaverList, FileWrittenByXScreenSaverSettings) {
  const std::string text =
      ReadFile(FRETMOOR_SOURCE_DIR "/tests/e2e/data/xscreensaver-settings-6.06");
  ASSERT_NE(text.find("Written by xscreensaver-settings 6.06"), std::string::npos);
  ASSERT_FALSE(app::ListsFretmoor(text));
  const std::string last = "squirtorus --root\t\t\t    \\n\\\n";
  const size_t at = text.find(last) + last.size();
  ASSERT_NE(text.find(last), std::string::npos);
  const std::string want =
      text.substr(0, at) + "\t\t\t\tfretmoor --root\t\t\t    \\n" + text.substr(at);
  EXPECT_EQ(app::WithFretmoorListed(text), want);
}

struct TempHome {
  std::string dir;
  TempHome() {
    char tmpl[] = "/tmp/fretmoor-home-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "";
  }
  ~TempHome() { std::filesystem::remove_all(dir); }
  app::Env env() const { return {{"HOME", dir}}; }
  size_t Entries(const std::string& d) const {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(d)) n += !e.path().empty();
    return n;
  }
};

// The file is replaced whole, with its mode; a link is followed to the file
// it names and stays a link; what cannot be a settings file is left alone.
TEST(XScreenSaverList, EditsTheFileInPlaceOfItself) {
  TempHome h;
  ASSERT_FALSE(h.dir.empty());
  const std::string file = h.dir + "/.xscreensaver";
  std::string msg;
  EXPECT_EQ(app::AddToXScreenSaver(h.env(), &msg), 0) << msg;
  EXPECT_EQ(ReadFile(file), app::WithFretmoorListed(""));
  EXPECT_EQ(app::AddToXScreenSaver(h.env(), &msg), 0) << msg;
  EXPECT_NE(msg.find("already lists fretmoor"), std::string::npos) << msg;
  EXPECT_EQ(h.Entries(h.dir), 1u);

  std::ofstream(file, std::ios::trunc) << "mode: one\n";
  chmod(file.c_str(), 0604);
  EXPECT_EQ(app::AddToXScreenSaver(h.env(), &msg), 0) << msg;
  EXPECT_EQ(ReadFile(file), app::WithFretmoorListed("mode: one\n"));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(h.Entries(h.dir), 1u);

  // ~/.xscreensaver -> dots/xss: the file behind the link is edited.
  std::filesystem::remove(file);
  std::filesystem::create_directory(h.dir + "/dots");
  std::ofstream(h.dir + "/dots/xss") << "lock: True\n";
  std::filesystem::create_symlink("dots/xss", file);
  EXPECT_EQ(app::AddToXScreenSaver(h.env(), &msg), 0) << msg;
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(ReadFile(h.dir + "/dots/xss"), app::WithFretmoorListed("lock: True\n"));
  EXPECT_EQ(h.Entries(h.dir + "/dots"), 1u);

  // A link to nothing, and a folder, stay as they are.
  std::filesystem::remove(h.dir + "/dots/xss");
  EXPECT_EQ(app::AddToXScreenSaver(h.env(), &msg), 1);
  EXPECT_NE(msg.find("link to nothing"), std::string::npos) << msg;
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/dots/xss"));
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(app::AddToXScreenSaver(h.env(), &msg), 1);
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_EQ(h.Entries(h.dir), 2u);
}

// Each element of that name in the text, from its start to the end mark.
std::vector<std::string> Elements(const std::string& text, const std::string& name,
                                  const char* end) {
  std::vector<std::string> out;
  const std::string start = "<" + name + " ";
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    const size_t stop = text.find(end, at);
    out.push_back(text.substr(at, stop == std::string::npos ? stop : stop - at));
  }
  return out;
}

// The value of an element's attribute, empty when it has none; the first
// one in the text, which for a list is the list's own.
std::string Attribute(const std::string& element, const std::string& name) {
  const std::string key = name + "=\"";
  for (size_t at = element.find(key); at != std::string::npos; at = element.find(key, at + 1)) {
    if (at == 0 || !std::isspace(static_cast<unsigned char>(element[at - 1]))) continue;
    const size_t value = at + key.size();
    return element.substr(value, element.find('"', value) - value);
  }
  return {};
}

// What each widget of XScreenSaver's settings dialog for us, as
// fretmoor.xml describes it, makes of the hack's settings: the first choice
// of each list and an empty field send nothing, so that control.ini's
// setting holds; the others turn a setting on and off.
TEST(XScreenSaverSettings, EachWidgetsValuesReachTheHack) {
  using Settings = std::vector<std::pair<std::string, std::string>>;
  const std::string xml = ReadFile(FRETMOOR_SOURCE_DIR "/resources/fretmoor.xml");
  // id -> the args of each choice in order, "" for one that sends nothing.
  std::map<std::string, std::vector<std::string>> selects;
  for (const std::string& list : Elements(xml, "select", "</select>")) {
    for (const std::string& choice : Elements(list, "option", ">"))
      selects[Attribute(list, "id")].push_back(Attribute(choice, "arg-set"));
  }
  std::map<std::string, std::string> strings;
  for (const std::string& field : Elements(xml, "string", ">"))
    strings[Attribute(field, "id")] = Attribute(field, "arg");
  EXPECT_EQ(xml.find("<boolean"), std::string::npos) << "a check box sends one way only";
  EXPECT_EQ(xml.find("<number"), std::string::npos) << "a number at its default is not sent";

  auto run = [](std::vector<std::string> extra, Options* o) {
    std::vector<std::string> args = {"--root"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string err;
    EXPECT_TRUE(Parse(args, o, &err, {{"DISPLAY", ":0"}})) << err;
  };
  const struct {
    const char* id;
    Settings want[3];
  } lists[] = {
      {"clear", {{}, {{"Clear", "1"}}, {{"Clear", "0"}}}},
      {"bold", {{}, {{"Weight", "700"}}, {{"Weight", "400"}}}},
      {"italic", {{}, {{"Italic", "1"}}, {{"Italic", "0"}}}},
  };
  // Every list leaves control.ini's setting first, and the hack takes each
  // of its other choices.
  for (const auto& [id, args] : selects) {
    ASSERT_GE(args.size(), 2u) << id;
    EXPECT_TRUE(args[0].empty()) << id;
    for (size_t i = 1; i < args.size(); ++i) {
      Options o;
      run({args[i]}, &o);
    }
  }
  for (const auto& l : lists) {
    ASSERT_EQ(selects[l.id].size(), 3u) << l.id;
    for (size_t i = 0; i < 3; ++i) {
      const std::string& arg = selects[l.id][i];
      EXPECT_EQ(arg.empty(), i == 0) << l.id << " choice " << i;
      Options o;
      run(arg.empty() ? std::vector<std::string>{} : std::vector<std::string>{arg}, &o);
      EXPECT_EQ(o.settings, l.want[i]) << l.id << " " << arg;
    }
  }

  const struct {
    const char* id;
    const char* typed;
    Settings want;
    bool warns;
  } fields[] = {
      {"font", "Liberation Sans", {{"FaceName", "Liberation Sans"}}, false},
      {"size", "40", {{"Height", "-53"}}, false},
      {"size", "26", {{"Height", "-35"}}, false},
      {"size", "big", {}, true},
      {"color", "#FF8000", {{"Red", "255"}, {"Green", "128"}, {"Blue", "0"}}, false},
      {"color", "red", {}, true},
      {"color", "#FF8000 ", {}, true},
  };
  EXPECT_EQ(strings.size(), 3u);
  for (const auto& f : fields) {
    const std::string arg = strings[f.id];
    ASSERT_EQ(arg.substr(arg.size() - 2), " %") << f.id;
    Options o;
    run({arg.substr(0, arg.size() - 2), f.typed}, &o);
    EXPECT_EQ(o.settings, f.want) << f.id << " '" << f.typed << "'";
    EXPECT_EQ(o.warnings.size(), f.warns ? 1u : 0u) << f.id << " '" << f.typed << "'";
  }
}

}  // namespace
