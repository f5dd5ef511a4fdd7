#include "platform/backend/x11/x11_ime.h"

#include <X11/Xlocale.h>
#include <X11/Xutil.h>

#include <clocale>

namespace layer::x11 {

InputMethod::~InputMethod() {
  if (ic_) XDestroyIC(ic_);
  if (im_) XCloseIM(im_);
}

void InputMethod::Open(Connection& c, XWindow client, bool inProcess) {
  // Compose tables and input methods are chosen by the character locale.
  if (!setlocale(LC_CTYPE, "")) {
    setlocale(LC_CTYPE, "C");
    return;
  }
  dpy_ = c.dpy();
  client_ = client;
  focus_ = client;
  inProcess_ = inProcess;
}

bool InputMethod::Ready() {
  if (ic_ || tried_ || !dpy_) return ic_ != nullptr;
  tried_ = true;
  // Where Xlib cannot serve the locale there is no method: keys type what
  // their key symbols say, as XLookupString gives them.
  if (!XSupportsLocale()) return false;
  XSetLocaleModifiers(inProcess_ ? "@im=none" : "");
  im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
  if (!im_ && !inProcess_) {
    // The session's input-method server is gone: Xlib's own compose still.
    XSetLocaleModifiers("@im=none");
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
  }
  if (!im_) return false;
  ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                  client_, XNFocusWindow, focus_, nullptr);
  if (!ic_) {
    XCloseIM(im_);
    im_ = nullptr;
    return false;
  }
  XSetICFocus(ic_);
  return true;
}

void InputMethod::Focus(XWindow w) {
  if (!w || w == focus_) return;
  focus_ = w;
  if (!ic_) return;  // the method takes it when it opens
  XSetICValues(ic_, XNFocusWindow, w, nullptr);
  XSetICFocus(ic_);
}

// Before the first key nothing is the method's: its own events come only
// once it is open.
bool InputMethod::Filter(XEvent& e) {
  if (!ic_ && e.type != KeyPress && e.type != KeyRelease) return false;
  return Ready() && XFilterEvent(&e, None);
}

bool InputMethod::Lookup(XKeyEvent& e, std::string* utf8, KeySym* ks) {
  if (!Ready()) return false;
  char buf[64];
  Status status = 0;
  int n = Xutf8LookupString(ic_, &e, buf, sizeof buf, ks, &status);
  if (status == XBufferOverflow) n = 0;  // more text than one key types
  if (status != XLookupKeySym && status != XLookupBoth) *ks = NoSymbol;
  utf8->assign(buf, n > 0 && (status == XLookupChars || status == XLookupBoth) ? n : 0);
  return true;
}

}  // namespace layer::x11
