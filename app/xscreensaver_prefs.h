// What XScreenSaver's own settings say to a hack that runs under it, and the
// one change we make to them: our entry in its list of hacks.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"

namespace app {

// One resource of an ~/.xscreensaver text, "name: value", over one line or
// several joined by a backslash at the end of each but the last. Offsets are
// into the text it was read from.
struct PrefsResource {
  std::string name;       // trimmed
  std::string value;      // its lines joined without the backslash-newlines,
                          // trimmed at the start
  size_t lastLine = 0;    // where its last line starts
  size_t end = 0;         // where that line ends: its newline, or the text's end
  bool oneLine = true;    // it has no continuation
  bool openAtEnd = false; // the text ends in a backslash, inside it
};
// The resources of the text in order; comments ('#', '!') left out.
std::vector<PrefsResource> PrefsResources(const std::string& text);

// The grabDesktopImages setting in the text of an ~/.xscreensaver file:
// whether a hack may show the desktop it blanked. True unless the file
// turns it off, as XScreenSaver's own image loader reads it.
bool DesktopImagesAllowed(const std::string& text);
// The same from $HOME/.xscreensaver (else the user's home from the password
// database); true when there is no such file.
bool DesktopImagesAllowedFor(const Env& env);

// The entry we add to XScreenSaver's list of hacks.
constexpr const char* kXScreenSaverEntry = "fretmoor --root";

// Whether the programs resource of the text (its last, as XScreenSaver takes
// it) has an entry that runs fretmoor, enabled or not.
bool ListsFretmoor(const std::string& text);
// The text with our entry at the end of its programs resource and every
// other byte as it was; a text with no such resource gains one that holds
// only our entry. Unchanged when ListsFretmoor.
std::string WithFretmoorListed(const std::string& text);

// fretmoor --add-to-xscreensaver: puts our entry into $HOME/.xscreensaver
// (else the user's home from the password database), replacing the file
// atomically with its mode kept. A link is followed to the file it names.
// Returns the exit status; says what it did, or why not, in *message.
int AddToXScreenSaver(const Env& env, std::string* message);

}  // namespace app
