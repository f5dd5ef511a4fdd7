// What XScreenSaver's own settings say to a hack that runs under it.
#pragma once

#include <string>

#include "app/options.h"

namespace app {

// The grabDesktopImages setting in the text of an ~/.xscreensaver file:
// whether a hack may show the desktop it blanked. True unless the file
// turns it off, as XScreenSaver's own image loader reads it.
bool DesktopImagesAllowed(const std::string& text);
// The same from $HOME/.xscreensaver (else the user's home from the password
// database); true when there is no such file.
bool DesktopImagesAllowedFor(const Env& env);

}  // namespace app
