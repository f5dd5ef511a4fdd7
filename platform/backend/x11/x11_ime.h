// The X input method: dead keys and compose sequences (and an input-method
// server, where the session names one) turn key presses into text.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "platform/backend/x11/x11_connection.h"

namespace layer::x11 {

class InputMethod {
 public:
  InputMethod() = default;
  InputMethod(const InputMethod&) = delete;
  InputMethod& operator=(const InputMethod&) = delete;
  ~InputMethod();

  // Takes the user's character locale and readies the input method for a
  // window that outlives the layer's (the root, or the guardian's cover);
  // without one, keys still type what their key symbols say. The method
  // itself (Xlib's locale tables, its compose tables, a talk with an
  // input-method server) opens at the first key, which a saver may never
  // see. inProcess:
  // Xlib's own dead keys and compose only, never the session's input-method
  // server, which would be handed every key of the password.
  void Open(Connection& c, XWindow client, bool inProcess);
  // The window whose key events the method reads from now on.
  void Focus(XWindow w);
  // True when the method took the event (the dead key of a sequence): the
  // event goes no further.
  bool Filter(XEvent& e);
  // The text of a key press (UTF-8) and its key symbol; false without an
  // input method, where the caller looks the key up itself.
  bool Lookup(XKeyEvent& e, std::string* utf8, KeySym* ks);

 private:
  // Opens the method at the first key; false where there is none.
  bool Ready();

  Display* dpy_ = nullptr;  // null: the locale has no input method
  XWindow client_ = 0;
  bool inProcess_ = false;
  bool tried_ = false;
  XIM im_ = nullptr;
  XIC ic_ = nullptr;
  XWindow focus_ = 0;
};

}  // namespace layer::x11
