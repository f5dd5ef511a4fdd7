// The guardian's hold on the screen: a copy of the desktop, one window that
// covers the root and stays on top (inside the Composite overlay where the
// server has one), whole and unshaped, and both grabs. It draws nothing, reads
// no files and knows nothing of the saver; the start-up code runs the saver
// as a child that draws into the cover. No X11 types leak out of here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/backend/guard_channel.h"

namespace layer {

class GuardScreen {
 public:
  // Opens the display. Null with a one-line reason when it cannot.
  static std::unique_ptr<GuardScreen> Open(const std::string& display,
                                           std::string* error);
  virtual ~GuardScreen() = default;

  // The connection, for the caller's poll.
  virtual int Fd() const = 0;
  // XWayland's grabs do not hold against the compositor or Wayland clients.
  virtual bool XWayland() const = 0;

  // Whether the saver shows the desktop ("Clear" off); called before
  // Cover(). true: the desktop is copied and the cover's first frame is
  // the screen as it was. false: no copy at all (SetupFor().desktop is 0)
  // and a black cover. Until told, the copy is taken and the cover starts
  // black.
  virtual void SetKeepDesktop(bool keep) = 0;

  // Copies the root into the desktop pixmap (unless told not to), maps the
  // cover over it and tries both grabs for about a second.
  virtual void Cover() = 0;
  // The cover (and the overlay it stands in) mapped, at the root's size
  // and raised; both grabs held.
  virtual bool Covered() const = 0;
  virtual bool KeyboardHeld() const = 0;
  virtual bool PointerHeld() const = 0;

  // Milliseconds until a missing grab is tried again, or the cover's place
  // looked at again after a compositing manager came or went; -1 when
  // neither is due. Retry() does what is due.
  virtual int RetryInMs() const = 0;
  virtual void Retry() = 0;

  // Handles every event that has come in: keeps the cover mapped, on top
  // and at the root's size, and appends the input to *out. Returns true
  // when the cover had to be made again (another client destroyed it), so
  // that a saver drawing into the old one must be started again.
  virtual bool Dispatch(std::vector<guard::Record>* out) = 0;

  // The pointer as the saver wants it: an arrow over its dialogs, else
  // hidden.
  virtual void ShowPointer(bool shown) = 0;

  // What a new saver child is told.
  virtual guard::Setup SetupFor() const = 0;
};

}  // namespace layer
