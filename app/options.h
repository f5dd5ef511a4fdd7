// The start-up code's command line: the options it consumes and the text it
// hands on to the saver's main routine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct Options {
  // The display system: Auto takes Wayland where WAYLAND_DISPLAY names a
  // compositor that answers (and no hack option asks for X11), else X11.
  enum class Backend : uint8_t { Auto, Headless, X11, Wayland };
  Backend backend = Backend::Auto;  // --backend NAME
  bool headless = false;       // chosen, by --headless or by a missing display
  bool headlessAsked = false;  // --headless given
  // The headless screen in logical pixels: --screen's device pixels over
  // --scale, the device pixels to a logical one (as on a dense screen).
  int16_t screenWidth = 1024;
  int16_t screenHeight = 768;
  bool screenGiven = false;
  int16_t scale = 1;
  bool scaleGiven = false;
  std::string profileDir;  // empty: the default from the environment
  std::string desktop;
  std::string script;      // "-" reads standard input
  std::string snapshot;
  bool help = false;
  bool version = false;
  bool addToXScreenSaver = false;  // --add-to-xscreensaver
  bool previousInstance = false;  // for tests: behave as a second instance
  int guardianChild = -1;  // --guardian-child FD: the saver under its guardian
  bool sessionLockChild = false;  // given as --session-lock-child FD
  bool inhibitChild = false;      // given as --inhibit-child FD

  // XScreenSaver hack mode, only passed on to the X11 display.
  bool root = false;
  bool window = false;
  bool windowIdGiven = false;
  uint32_t windowId = 0;
  // -root: the window XScreenSaver made for us ($XSCREENSAVER_WINDOW); 0
  // when it names none, and the virtual root is drawn on.
  uint32_t screensaverWindow = 0;
  std::string display;  // -display NAME; empty: $DISPLAY

  // Settings of the saver's profile section given for this run only
  // (--font, --color, ...), key and value as the file would hold them.
  std::vector<std::pair<std::string, std::string>> settings;
  // A hack's settings with a bad value, each left to control.ini: one line
  // to warn with, without the program name. Run by hand they are refused.
  std::vector<std::string> warnings;

  // The arguments left over, joined by single spaces.
  std::string commandLine;
  bool HackMode() const { return root || window || windowIdGiven; }
};

// Environment lookups go through this so that tests can give their own.
using Env = std::map<std::string, std::string>;
Env ProcessEnvironment();

// Parses argv[1..]. On failure returns false and sets *error to one line
// without the program name ("unknown option '--x'").
bool ParseOptions(const std::vector<std::string>& args, const Env& env,
                  Options* out, std::string* error);

// "WxH", each side 16 to 8192.
bool ParseScreenSize(const std::string& text, int16_t* w, int16_t* h);
// "#RRGGBB" (the # may be left out) into its three components.
bool ParseColor(const std::string& text, int* r, int* g, int* b);
// Hex with 0x, or decimal; must fit 32 bits.
bool ParseWindowId(const std::string& text, uint32_t* id);

const char* HelpText();

// "/s", "-s" or "s", case ignored: the whole command line chooses saver mode.
bool IsSaverCommand(const std::string& cmd);

// The environment's value of key, empty when it has none.
std::string EnvValue(const Env& env, const char* key);

}  // namespace app
