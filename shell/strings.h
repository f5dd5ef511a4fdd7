// The module's identity, the texts of its string table and the names of its
// profile keys. Every Part reads these buffers; InitSaver and SaverMain fill
// them.
#pragma once

#include "platform/win.h"

// Module identity.
inline constexpr char kModuleName[] = "FRETMOOR";
inline constexpr char kModuleDescription[] = "SCRNSAVE :*FRETMOOR";
// The saver's own name: captions of the password boxes and the About text.
inline constexpr char kSaverDisplayName[] = "Fretmoor";

// String table ids.
inline constexpr UINT IDS_PROTECTED_KEY = 1000;
inline constexpr UINT IDS_PROFILE_FILE = 1001;
inline constexpr UINT IDS_PASSWORD_SECTION = 1002;
inline constexpr UINT IDS_PASSWORD_KEY = 1003;
inline constexpr UINT IDS_MISMATCH_TEXT = 1004;
inline constexpr UINT IDS_CHANGE_CAPTION = 1005;
inline constexpr UINT IDS_WRONG_OLD_TEXT = 1006;
inline constexpr UINT IDS_SAVER_SECTION = 1007;
inline constexpr UINT IDS_NO_HELP_TEXT = 1008;
inline constexpr UINT IDS_HELP_FILE_NAME = 1009;

// Buffer sizes of SaverStrings, as the original's data segment has them.
inline constexpr int16_t kProtectedKeySize = 22;
inline constexpr int16_t kProfileFileSize = 13;
inline constexpr int16_t kPasswordSectionSize = 22;
inline constexpr int16_t kPasswordKeySize = 16;
inline constexpr int16_t kMismatchTextSize = 255;
inline constexpr int16_t kChangeCaptionSize = 30;
inline constexpr int16_t kWrongOldTextSize = 255;
inline constexpr int16_t kSaverSectionSize = 40;
inline constexpr int16_t kNoHelpTextSize = 255;
inline constexpr int16_t kHelpFileNameSize = 13;
inline constexpr int16_t kSaverNameSize = 40;

// SaverStrings: loaded from the string table 1000-1009.
extern char szProtectedKey[kProtectedKeySize];
extern char szProfileFile[kProfileFileSize];
extern char szPasswordSection[kPasswordSectionSize];
extern char szPasswordKey[kPasswordKeySize];
extern char szMismatchText[kMismatchTextSize];
extern char szChangeCaption[kChangeCaptionSize];
extern char szWrongOldText[kWrongOldTextSize];
extern char szSaverSection[kSaverSectionSize];
extern char szNoHelpText[kNoHelpTextSize];
extern char szHelpFileName[kHelpFileNameSize];

// Filled by CreateDisplayState; empty before.
extern char szSaverName[kSaverNameSize];

// Loads all ten texts in the order the original does: 1007 first, then
// 1000-1006, then 1009 before 1008.
void LoadSaverStrings(HINSTANCE instance);

// Key names of the saver's section that are fixed texts, not string-table
// entries ("PWProtected" comes from szProtectedKey).
inline constexpr char kKeyClear[] = "Clear";
inline constexpr char kKeyRed[] = "Red";
inline constexpr char kKeyGreen[] = "Green";
inline constexpr char kKeyBlue[] = "Blue";
inline constexpr char kKeyHeight[] = "Height";
inline constexpr char kKeyWidth[] = "Width";
inline constexpr char kKeyEscapement[] = "Escapement";
inline constexpr char kKeyOrientation[] = "Orientation";
inline constexpr char kKeyWeight[] = "Weight";
inline constexpr char kKeyItalic[] = "Italic";
inline constexpr char kKeyUnderline[] = "Underline";
inline constexpr char kKeyStrikeOut[] = "StrikeOut";
inline constexpr char kKeyCharSet[] = "CharSet";
inline constexpr char kKeyOutPrecision[] = "OutPrecision";
inline constexpr char kKeyClipPrecision[] = "ClipPrecision";
inline constexpr char kKeyQuality[] = "Quality";
inline constexpr char kKeyPitchAndFamily[] = "PitchAndFamily";
inline constexpr char kKeyFaceName[] = "FaceName";
// A key of this saver's own, which the classic readers pass over: not 0
// unlocks with the account's login password (checked through PAM), and then
// with nothing else, whatever "PWProtected" says.
inline constexpr char kKeyAccountPassword[] = "AccountPassword";

// Defaults of the profile keys.
inline constexpr int16_t kDefaultProtected = 0;
inline constexpr int16_t kDefaultAccountPassword = 0;
inline constexpr int16_t kDefaultClear = 1;
inline constexpr int16_t kDefaultColorComponent = 255;
inline constexpr int16_t kDefaultHeight = 34;
inline constexpr int16_t kDefaultWeight = 400;
inline constexpr int16_t kDefaultQuality = 2;
inline constexpr char kDefaultFaceName[] = "Arial";
// Password buffers hold at most 20 characters and their NUL.
inline constexpr int16_t kPasswordBufferSize = 21;
inline constexpr int16_t kPasswordMaxChars = 20;
// The face name is read with one byte less than the field holds.
inline constexpr int16_t kFaceNameReadSize = 31;
