// Saver mode's profile, before the saver starts: what the lock reads must be
// something no other user can change, and must not go away with the file.
#include <cstdio>
#include <string>

#include "app/run.h"
#include "platform/layer.h"
#include "shell/strings.h"

namespace app {

namespace {

// The names the saver itself reads, from its own string table.
struct Names {
  char section[kSaverSectionSize] = "";
  char protectedKey[kProtectedKeySize] = "";
  char file[kProfileFileSize] = "";
  char passwordSection[kPasswordSectionSize] = "";
  char passwordKey[kPasswordKeySize] = "";
};

Names LoadNames(HINSTANCE inst) {
  Names n;
  LoadString(inst, IDS_SAVER_SECTION, n.section, sizeof n.section);
  LoadString(inst, IDS_PROTECTED_KEY, n.protectedKey, sizeof n.protectedKey);
  LoadString(inst, IDS_PROFILE_FILE, n.file, sizeof n.file);
  LoadString(inst, IDS_PASSWORD_SECTION, n.passwordSection,
             sizeof n.passwordSection);
  LoadString(inst, IDS_PASSWORD_KEY, n.passwordKey, sizeof n.passwordKey);
  return n;
}

// The account's password protects whatever "PWProtected" says.
bool Protected(const Names& n) {
  return GetPrivateProfileInt(n.section, n.protectedKey, 0, n.file) != 0 ||
         GetPrivateProfileInt(n.section, kKeyAccountPassword, 0, n.file) != 0;
}

bool AccountPassword(const Names& n) {
  return GetPrivateProfileInt(n.section, kKeyAccountPassword, 0, n.file) != 0;
}

bool NoPasswordStored(const Names& n) {
  char stored[2] = "";
  GetPrivateProfileString(n.passwordSection, n.passwordKey, "", stored,
                          sizeof stored, n.file);
  return stored[0] == '\0';
}

bool Clears(const Names& n) {
  return GetPrivateProfileInt(n.section, kKeyClear, kDefaultClear, n.file) != 0;
}

void SayNotPrivate(const std::string& why) {
  std::fprintf(stderr,
               "fretmoor: not starting a password-protected saver: %s "
               "(another user could turn the password off)\n",
               why.c_str());
}

}  // namespace

int CheckLockProfile(HINSTANCE inst, bool* clear, bool* locks, bool* account) {
  const Names n = LoadNames(inst);
  *clear = Clears(n);
  const bool protect = n.section[0] && Protected(n);
  if (locks) *locks = protect;
  if (account) *account = n.section[0] && AccountPassword(n);
  std::string why;
  if (!protect || layer::ProfileIsPrivate(n.file, &why)) return 0;
  SayNotPrivate(why);
  return kCannotLockStatus;
}

bool SaverClearsScreen(HINSTANCE inst) { return Clears(LoadNames(inst)); }

bool SaverIsProtected(HINSTANCE inst) {
  const Names n = LoadNames(inst);
  return n.section[0] && Protected(n);
}

void HoldAccountPassword(HINSTANCE inst, bool on) {
  const Names n = LoadNames(inst);
  layer::SetProfileOverride(n.file, n.section, kKeyAccountPassword, on ? "1" : "0");
}

int PrepareSaverProfile(HINSTANCE inst) {
  const Names n = LoadNames(inst);
  // Handed the text of an earlier run: this saver carries on a lock that
  // run started and checked.
  const bool restarted = layer::HeldProfileText(n.file, nullptr);
  // Protection is on when the file says so as it stands (a link or someone
  // else's file included, so that those are refused below), or when the
  // held text says so (a saver started again after the file went away).
  const bool asFound = Protected(n);
  layer::SetProfileReads(layer::ProfileReads::HeldPrivate);
  const bool asHeld = Protected(n);
  if (!asFound && !asHeld) {
    // No lock to keep: the settings still come from a folder others share.
    layer::SetProfileReads(layer::ProfileReads::Held);
    return 0;
  }
  std::string why;
  if (!layer::ProfileIsPrivate(n.file, &why)) {
    if (!restarted) {
      SayNotPrivate(why);
      return kCannotLockStatus;
    }
    // Refusing would end the lock this one carries on; its reads take
    // nothing from a place others could change, so the text it was handed
    // holds.
    std::fprintf(stderr,
                 "fretmoor: %s; the lock keeps the settings it started with\n",
                 why.c_str());
  }
  if (!AccountPassword(n) && NoPasswordStored(n))
    std::fprintf(stderr,
                 "fretmoor: password protection is on but no password is "
                 "set: Return alone unlocks (set one with fretmoor /c)\n");
  return 0;
}

}  // namespace app
