/*
 * Holds the shared text buffers and fills ten of them from the string table. Being static they
 * start zeroed, so a read before loading finds an empty string.
 */
#include "shell/strings.h"

char szProtectedKey[kProtectedKeySize];
char szProfileFile[kProfileFileSize];
char szPasswordSection[kPasswordSectionSize];
char szPasswordKey[kPasswordKeySize];
char szMismatchText[kMismatchTextSize];
char szChangeCaption[kChangeCaptionSize];
char szWrongOldText[kWrongOldTextSize];
char szSaverSection[kSaverSectionSize];
char szNoHelpText[kNoHelpTextSize];
char szHelpFileName[kHelpFileNameSize];
char szSaverName[kSaverNameSize];

void LoadSaverStrings(HINSTANCE instance) {
  // SaverMain loads this one earlier too, because InstallHelpHook registers its message under that
  // text.
  LoadString(instance, IDS_SAVER_SECTION, szSaverSection, kSaverSectionSize);
  LoadString(instance, IDS_PROTECTED_KEY, szProtectedKey, kProtectedKeySize);
  // The size counts the terminating NUL and LoadString cuts longer text: 13 bytes hold 12
  // characters, enough for an 8.3 file name.
  LoadString(instance, IDS_PROFILE_FILE, szProfileFile, kProfileFileSize);
  LoadString(instance, IDS_PASSWORD_SECTION, szPasswordSection,
             kPasswordSectionSize);
  LoadString(instance, IDS_PASSWORD_KEY, szPasswordKey, kPasswordKeySize);
  LoadString(instance, IDS_MISMATCH_TEXT, szMismatchText, kMismatchTextSize);
  LoadString(instance, IDS_CHANGE_CAPTION, szChangeCaption, kChangeCaptionSize);
  LoadString(instance, IDS_WRONG_OLD_TEXT, szWrongOldText, kWrongOldTextSize);
  LoadString(instance, IDS_HELP_FILE_NAME, szHelpFileName, kHelpFileNameSize);
  LoadString(instance, IDS_NO_HELP_TEXT, szNoHelpText, kNoHelpTextSize);
}
