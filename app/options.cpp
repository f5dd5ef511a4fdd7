/*
 * Turns the program's arguments and environment into one Options record, or into an error text
 * that names the first thing wrong. ParseOptions reads the leading options one by one with small
 * strict parsers, joins what is left into the saver's command line, and then checks the options
 * against each other and against the environment. Those checks run last because options may come
 * in any order, and some of them rely on values settled just before them. The result says whether
 * the run is headless, which settings replace those in control.ini, and which warnings the caller
 * should print.
 */
#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace app {

// Each entry is split at its first '=', so a value may itself contain '='. An entry without one is
// skipped.
Env ProcessEnvironment() {
  Env env;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  return env;
}

namespace {

// Reads a whole string as a number from 0 to max, and leaves *out alone on failure. The digits are
// checked first because strtoull alone would take leading spaces, a sign or a 0x prefix: "-1"
// would wrap round to a huge value instead of failing.
bool ParseUnsigned(const std::string& text, int base, unsigned long long max,
                   unsigned long long* out) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                         : std::isdigit(static_cast<unsigned char>(c));
    if (!ok) return false;
  }
  // strtoull reports overflow only through errno and never clears it, so an old error would
  // otherwise look like a new one.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

// The switches of the saver itself ("-s", "-c") look like options but start
// the command line.
bool IsSaverSwitch(const std::string& a) {
  // Exactly two characters, so "-size" and "-clear" are still read as options.
  return a.size() == 2 && a[0] == '-' &&
         (a[1] == 's' || a[1] == 'S' || a[1] == 'c' || a[1] == 'C');
}

// Options every hack is started with now and then that mean nothing here:
// the saver draws with the window's own visual and colour map, at its own
// pace, and shows no frame rate.
bool IsIgnoredHackOption(const std::string& a) {
  // The names carry one dash because ParseOptions folds "--fps" into "-fps" before asking.
  return a == "-mono" || a == "-install" || a == "-noinstall" ||
         a == "-fps" || a == "-no-fps" || a == "-pair" || a == "-sync";
}

// Kept apart from the options without a value because the value has to be consumed too: with
// "-delay 2000", a leftover "2000" would end the options and start the command line.
bool IsIgnoredHackOptionWithValue(const std::string& a) {
  return a == "-visual" || a == "-geometry" || a == "-delay";
}

// The on and off options of the saver's settings: the key they set, and its
// value in *v.
const char* SettingFlag(const std::string& a, std::string* v) {
  static const struct {
    const char* on;
    const char* off;
    const char* key;
    const char* onValue;
    const char* offValue;
  } kFlags[] = {
      {"-clear", "-no-clear", "Clear", "1", "0"},
      {"-bold", "-no-bold", "Weight", "700", "400"},
      {"-italic", "-no-italic", "Italic", "1", "0"},
      {"-account-password", "-no-account-password", "AccountPassword", "1", "0"},
  };
  for (const auto& f : kFlags) {
    if (a == f.on || a == f.off) {
      *v = a == f.on ? f.onValue : f.offValue;
      return f.key;
    }
  }
  // Null, with *v untouched, lets the chain of tests in ParseOptions go on to the next option.
  return nullptr;
}

}  // namespace

// Compares the whole joined command line, so "/s" with anything after it does not count as the
// saver command.
bool IsSaverCommand(const std::string& cmd) {
  return cmd == "/s" || cmd == "/S" || cmd == "-s" || cmd == "-S" ||
         cmd == "s" || cmd == "S";
}

// A missing variable and an empty one look the same to the caller.
std::string EnvValue(const Env& env, const char* key) {
  auto it = env.find(key);
  return it == env.end() ? std::string() : it->second;
}

// Splits at the first x: "1024x768" gives 1024 and 768, while in "1x2x3" the second part is "2x3"
// and fails the digit check. The upper limit of 8192 also keeps both sides within int16_t. The
// outputs are written only on success.
bool ParseScreenSize(const std::string& text, int16_t* w, int16_t* h) {
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  unsigned long long cw = 0, ch = 0;
  if (!ParseUnsigned(text.substr(0, x), 10, 8192, &cw) ||
      !ParseUnsigned(text.substr(x + 1), 10, 8192, &ch))
    return false;
  if (cw < 16 || ch < 16) return false;
  *w = static_cast<int16_t>(cw);
  *h = static_cast<int16_t>(ch);
  return true;
}

// The '#' is optional but all six digits are needed, so "#F80" is refused. "#FF8000" is read as
// 0xFF8000 and splits into red 255, green 128 and blue 0.
bool ParseColor(const std::string& text, int* r, int* g, int* b) {
  std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  unsigned long long v = 0;
  if (hex.size() != 6 || !ParseUnsigned(hex, 16, 0xFFFFFF, &v)) return false;
  *r = static_cast<int>(v >> 16);
  *g = static_cast<int>((v >> 8) & 0xFF);
  *b = static_cast<int>(v & 0xFF);
  return true;
}

// A bare "0x" is too short for the hex branch and fails as decimal. Zero is refused because X uses
// it for no window, and empty text fails as well, which covers an unset variable.
bool ParseWindowId(const std::string& text, uint32_t* id) {
  unsigned long long v = 0;
  bool ok;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    ok = ParseUnsigned(text.substr(2), 16, 0xFFFFFFFFull, &v);
  else
    ok = ParseUnsigned(text, 10, 0xFFFFFFFFull, &v);
  if (!ok || v == 0) return false;
  *id = static_cast<uint32_t>(v);
  return true;
}

// Everything is gathered in a local record and moved to *out only at the end, so a failure sets
// *error and leaves *out as it was.
bool ParseOptions(const std::vector<std::string>& args, const Env& env,
                  Options* out, std::string* error) {
  Options o;
  std::vector<std::string> rest;
  // A setting with a bad value: refused, or for a hack warned of once.
  std::vector<std::string> badSettings;
  // A bad setting is not refused on the spot because HackMode() is asked only after the loop: in
  // "-size 0 -root" the option that makes it a warning comes second.
  auto badSetting = [&](std::string why) { badSettings.push_back(std::move(why)); };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string a = args[i];
    // The "--" itself is dropped, and all that follows is command line even if it starts with a
    // dash.
    if (a == "--") {
      ++i;
      break;
    }
    // The first argument that is no option ends the options for good: in "/s --scale 2" the scale
    // becomes part of the command line.
    if (a.empty() || a[0] != '-' || IsSaverSwitch(a)) break;

    // --name=value is the same as --name value.
    std::string inlineValue;
    bool hasInline = false;
    // Only two-dash options are split, and at the first '=', so "--font=A=B" gives "A=B".
    // "-font=A" stays whole and ends as an unknown option.
    if (a.rfind("--", 0) == 0) {
      size_t eq = a.find('=');
      if (eq != std::string::npos) {
        inlineValue = a.substr(eq + 1);
        a = a.substr(0, eq);
        hasInline = true;
      }
    }
    // Fetches the current option's value: the inline one, even if empty, or else the next
    // argument, whatever it looks like. Taking the next argument moves i past it, so call this
    // once for an option.
    auto value = [&](std::string* v) {
      if (hasInline) {
        *v = inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) {
        *error = "option '" + a + "' needs a value";
        return false;
      }
      *v = args[++i];
      return true;
    };
    // Refuses "--headless=1" rather than quietly dropping the value.
    auto noValue = [&]() {
      if (!hasInline) return true;
      *error = "option '" + a + "' takes no value";
      return false;
    };

    // XScreenSaver's hacks take their options with one dash or two.
    std::string hackName = a.rfind("--", 0) == 0 ? a.substr(1) : a;

    std::string v;
    // Tests on a want the spelling shown, so "-headless" is unknown. Tests on hackName accept one
    // dash or two.
    if (a == "--headless") {
      if (!noValue()) return false;
      // Kept apart from o.backend so that --headless wins over --backend in either order.
      o.headlessAsked = true;
    } else if (a == "--backend") {
      if (!value(&v)) return false;
      if (v == "wayland") o.backend = Options::Backend::Wayland;
      else if (v == "x11") o.backend = Options::Backend::X11;
      else if (v == "headless") o.backend = Options::Backend::Headless;
      else {
        *error = "bad backend '" + v + "' (want wayland, x11 or headless)";
        return false;
      }
    } else if (a == "--screen") {
      if (!value(&v)) return false;
      if (!ParseScreenSize(v, &o.screenWidth, &o.screenHeight)) {
        *error = "bad screen size '" + v +
                 "' (want WxH, each side 16 to 8192)";
        return false;
      }
      // Remembers that the option was given, whatever its value, so that even the default size is
      // refused outside a headless run.
      o.screenGiven = true;
    } else if (a == "--scale") {
      if (!value(&v)) return false;
      unsigned long long scale = 0;
      if (!ParseUnsigned(v, 10, 4, &scale) || scale == 0) {
        *error = "bad scale '" + v + "' (want 1 to 4)";
        return false;
      }
      o.scale = static_cast<int16_t>(scale);
      o.scaleGiven = true;
    } else if (a == "--profile-dir") {
      if (!value(&v)) return false;
      if (v.empty()) {
        *error = "option '--profile-dir' needs a directory";
        return false;
      }
      o.profileDir = v;
    } else if (a == "--desktop") {
      if (!value(&v)) return false;
      if (v.empty()) {
        *error = "option '--desktop' needs a file";
        return false;
      }
      o.desktop = v;
    } else if (a == "--script") {
      if (!value(&v)) return false;
      if (v.empty()) {
        *error = "option '--script' needs a file";
        return false;
      }
      o.script = v;
    } else if (a == "--snapshot") {
      if (!value(&v)) return false;
      if (v.empty()) {
        *error = "option '--snapshot' needs a file";
        return false;
      }
      o.snapshot = v;
    } else if (a == "--help" || a == "-h") {
      if (!noValue()) return false;
      o.help = true;
    } else if (a == "--version") {
      if (!noValue()) return false;
      o.version = true;
    } else if (a == "--add-to-xscreensaver") {
      if (!noValue()) return false;
      o.addToXScreenSaver = true;
    } else if (a == "--previous-instance") {
      if (!noValue()) return false;
      o.previousInstance = true;
    } else if (a == "--guardian-child" || a == "--session-lock-child" ||
               a == "--inhibit-child") {
      // Internal: how a guardian starts the saver, on the X11 guardian's
      // display, on a session lock of its own or over the Wayland
      // guardian's cover. Not in --help.
      unsigned long long fd = 0;
      if (!value(&v)) return false;
      if (!ParseUnsigned(v, 10, 1 << 20, &fd)) {
        *error = "bad descriptor '" + v + "'";
        return false;
      }
      // main takes a value of 0 or more as the sign of a child process, and the two flags then
      // choose between the Wayland and the X11 child. Both are set anew each time, so the last of
      // these options decides.
      o.guardianChild = static_cast<int>(fd);
      o.sessionLockChild = a == "--session-lock-child";
      o.inhibitChild = a == "--inhibit-child";
    } else if (hackName == "-root") {
      if (!noValue()) return false;
      o.root = true;
    } else if (hackName == "-window") {
      if (!noValue()) return false;
      o.window = true;
    } else if (hackName == "-window-id") {
      if (!value(&v)) return false;
      if (!ParseWindowId(v, &o.windowId)) {
        *error = "bad window id '" + v + "' (want 0x hex or decimal)";
        return false;
      }
      o.windowIdGiven = true;
    } else if (hackName == "-display") {
      if (!value(&v)) return false;
      if (v.empty()) {
        *error = "option '" + a + "' needs a display name";
        return false;
      }
      o.display = v;
    } else if (const char* flag = SettingFlag(hackName, &v)) {
      // SettingFlag has already put the setting's value in v; this only refuses something like
      // "--bold=0".
      if (!noValue()) return false;
      o.settings.emplace_back(flag, v);
    } else if (hackName == "-font") {
      if (!value(&v)) return false;
      // A setting in control.ini is a single line, so a name with a line break in it cannot stand
      // for one.
      if (v.empty() || v.find_first_of("\r\n") != std::string::npos)
        badSetting("bad font name '" + v + "'");
      else
        o.settings.emplace_back("FaceName", v);
    } else if (hackName == "-size") {
      if (!value(&v)) return false;
      unsigned long long points = 0;
      if (!ParseUnsigned(v, 10, 127, &points) || points == 0) {
        badSetting("bad font size '" + v + "' (want 1 to 127 points)");
      } else {
        // Points to a character height in pixels at 96 dots an inch,
        // rounded as the font dialog rounds them.
        int height = -static_cast<int>((points * 96 * 2 + 72) / 144);
        // The sum is points * 96 / 72 rounded to the nearest whole, with both parts doubled so
        // that half the divisor is a whole number. For 10 points, (1920 + 72) / 144 gives 13,
        // stored as -13. As in a Windows LOGFONT, the minus sign asks for a character height and
        // not a cell height.
        o.settings.emplace_back("Height", std::to_string(height));
      }
    } else if (hackName == "-color" || hackName == "-colour") {
      if (!value(&v)) return false;
      int r, g, b;
      if (!ParseColor(v, &r, &g, &b)) {
        badSetting("bad colour '" + v + "' (want #RRGGBB)");
      } else {
        // The three parts go in together or not at all, so a bad colour never leaves a mix of old
        // and new.
        o.settings.emplace_back("Red", std::to_string(r));
        o.settings.emplace_back("Green", std::to_string(g));
        o.settings.emplace_back("Blue", std::to_string(b));
      }
    } else if (IsIgnoredHackOption(hackName)) {
      if (!noValue()) return false;
    } else if (IsIgnoredHackOptionWithValue(hackName)) {
      // The value is taken and dropped without a check.
      if (!value(&v)) return false;
    } else {
      *error = "unknown option '" + a + "' (try --help)";
      return false;
    }
  }
  // If the loop ran out of arguments, i is already at the end and the command line stays empty.
  for (; i < args.size(); ++i) rest.push_back(args[i]);
  for (size_t k = 0; k < rest.size(); ++k) {
    if (k) o.commandLine += ' ';
    o.commandLine += rest[k];
  }

  // XScreenSaver shows a hack that ends with status 2 as crashed, for a
  // colour typed "red" in its settings: a hack warns and goes on with the
  // saver's own settings; run by hand, the options are refused.
  if (!badSettings.empty()) {
    // Run by hand, only the first bad setting is reported.
    if (!o.HackMode()) {
      *error = badSettings.front();
      return false;
    }
    for (std::string& w : badSettings) w += "; control.ini's setting is used";
    o.warnings = std::move(badSettings);
  }
  if (o.root && !ParseWindowId(EnvValue(env, "XSCREENSAVER_WINDOW"), &o.screensaverWindow))
    o.screensaverWindow = 0;
  // The configuration dialog would show them and OK would write them to
  // control.ini, which they must never reach.
  const bool saver = (o.HackMode() && o.commandLine.empty()) ||
                     IsSaverCommand(o.commandLine);
  // An empty command line means the saver in hack mode but the dialog otherwise: "-root --bold"
  // and "--bold /s" pass, "--bold" alone does not.
  if (!o.settings.empty() && !saver) {
    *error = "the settings options (--font, --color, ...) are for the saver "
             "only, not for the configuration dialog";
    return false;
  }
  if (EnvValue(env, "FRETMOOR_FAKE_PREVIOUS_INSTANCE") == "1")
    o.previousInstance = true;
  // Has to come before the checks below, which read o.backend.
  if (o.headlessAsked) o.backend = Options::Backend::Headless;
  if (o.backend == Options::Backend::Wayland && o.HackMode()) {
    *error = "XScreenSaver mode needs the X11 backend";
    return false;
  }
  // A display named with -display counts as much as one in DISPLAY.
  const bool noX = o.display.empty() && EnvValue(env, "DISPLAY").empty();
  const bool noWayland = EnvValue(env, "WAYLAND_DISPLAY").empty();
  // With no backend named, the run is headless when there is no X display and no Wayland one. A
  // hack cannot use Wayland, so for it a missing X display is enough, and the next check then
  // refuses it.
  o.headless = o.backend == Options::Backend::Headless ||
               (o.backend == Options::Backend::Auto && noX &&
                (noWayland || o.HackMode()));
  // Without this a hack with no display would fall into a headless run, which draws on no screen
  // at all. Headless by request is let through.
  if (o.headless && o.HackMode() && o.backend != Options::Backend::Headless) {
    *error = "XScreenSaver mode needs a display (DISPLAY is not set)";
    return false;
  }
  if (!o.headless) {
    // If several of these were given, the first in this order is the one named.
    const char* only = !o.script.empty()     ? "--script"
                       : !o.desktop.empty()  ? "--desktop"
                       : !o.snapshot.empty() ? "--snapshot"
                       : o.screenGiven       ? "--screen"
                       : o.scaleGiven        ? "--scale"
                                             : nullptr;
    if (only) {
      *error = std::string("option '") + only +
               "' works only with --headless";
      return false;
    }
  }
  // Up to here the size is in device pixels; from here on it is in logical ones, which is what
  // main hands to ParseScript. 800x600 at scale 3 becomes 266x200, the remainder dropped.
  if (o.scale > 1) {
    o.screenWidth = static_cast<int16_t>(o.screenWidth / o.scale);
    o.screenHeight = static_cast<int16_t>(o.screenHeight / o.scale);
    // The minimum is checked again because ParseScreenSize saw the size before the division: 40x40
    // passes there but is only 10x10 at scale 4.
    if (o.screenWidth < 16 || o.screenHeight < 16) {
      *error = "the screen is too small for scale " + std::to_string(o.scale);
      return false;
    }
  }
  *out = std::move(o);
  return true;
}

// The text repeats limits, defaults and exit statuses that are set in code, such as 1 to 127
// points and scale 1 to 4, so a change to one needs the same change here. It is a string literal,
// which the caller must not free.
const char* HelpText() {
  return
      "usage: fretmoor [OPTIONS] [--] [COMMAND-LINE ...]\n"
      "\n"
      "The command line goes to the saver unchanged: /s runs the saver,\n"
      "/c or nothing runs the configuration dialog.\n"
      "\n"
      "options:\n"
      "  --backend NAME      wayland, x11 or headless; by default Wayland when\n"
      "                      WAYLAND_DISPLAY names a compositor that answers,\n"
      "                      else X11 (always X11 for the XScreenSaver options)\n"
      "  --headless          virtual screen and clock, no display (the default\n"
      "                      when neither DISPLAY nor WAYLAND_DISPLAY is set)\n"
      "  --screen WxH        headless screen size in device pixels, default\n"
      "                      1024x768\n"
      "  --scale N           headless device pixels to a logical pixel, 1 to 4\n"
      "                      (default 1): the saver and its dialogs see the\n"
      "                      screen N times smaller and draw N times sharper,\n"
      "                      as on a screen of N x 96 dpi; script coordinates\n"
      "                      are logical\n"
      "  --profile-dir DIR   where control.ini lives (default\n"
      "                      $FRETMOOR_PROFILE_DIR, else\n"
      "                      $XDG_CONFIG_HOME/fretmoor, else ~/.config/fretmoor)\n"
      "  --desktop FILE.png  the desktop picture under the saver (headless)\n"
      "  --script FILE       input script (headless); - reads standard input\n"
      "  --snapshot FILE.png write the screen when the run ends (headless)\n"
      "  --help              show this text\n"
      "  --version           show the version\n"
      "  --add-to-xscreensaver\n"
      "                      add \"fretmoor --root\" to the programs list of\n"
      "                      ~/.xscreensaver, changing nothing else in it\n"
      "  --previous-instance for tests: run as if another instance ran (also\n"
      "                      FRETMOOR_FAKE_PREVIOUS_INSTANCE=1)\n"
      "\n"
      "XScreenSaver hack mode (the saver runs when no command line is given):\n"
      "  -root               draw on the root window\n"
      "  -window-id ID       draw in this window (0x hex or decimal)\n"
      "  -window             draw in a window of its own\n"
      "  -display NAME       the X display (default $DISPLAY)\n"
      "  -mono, -install, -noinstall, -fps, -no-fps, -pair, -sync,\n"
      "  -visual V, -geometry G, -delay N\n"
      "                      accepted and ignored\n"
      "Hack options may start with one dash or two.\n"
      "\n"
      "settings for this saver run only, in place of those in control.ini\n"
      "(which is left as it is; the configuration dialog takes none):\n"
      "  --clear, --no-clear      clear the screen first, or write over it\n"
      "  --font FACE              the font's face name\n"
      "  --size POINTS            the font's size, 1 to 127 points\n"
      "  --bold, --no-bold        bold or regular\n"
      "  --italic, --no-italic    italic or upright\n"
      "  --color #RRGGBB          the text colour\n"
      "  --account-password, --no-account-password\n"
      "                           unlock with the account's login password\n"
      "                           (through PAM) in place of the saver's own,\n"
      "                           or not; turning it on also turns on the lock\n"
      "A hack warns of a bad value and keeps control.ini's setting; run by\n"
      "hand, a bad value is refused.\n"
      "\n"
      "script commands, one a line ('#' starts a comment):\n"
      "  wait MS             let virtual time pass\n"
      "  move X Y            move the pointer\n"
      "  click X Y [left|right|middle]\n"
      "  key KEY             a letter, a digit, Return, Escape, Tab, space,\n"
      "                      BackSpace, Delete, F1-F12, Up, Down, Left, Right;\n"
      "                      with modifiers: alt+F4, shift+Tab, ctrl+Escape\n"
      "  type TEXT           type the rest of the line\n"
      "  snapshot FILE.png   write the screen\n"
      "\n"
      "exit status: the saver's own (0 after the saver, 1 after the\n"
      "configuration dialog); 1 when the X display cannot be used; 2 for bad\n"
      "options or scripts; 3 when a headless script ends while the saver\n"
      "still runs; 4 when a password-protected saver cannot lock (the\n"
      "keyboard cannot be taken, or another user could change the profile\n"
      "directory or control.ini).\n";
}

}  // namespace app
