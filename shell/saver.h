// The module's main routine, which the start-up code calls once.
#pragma once

#include "platform/win.h"

int16_t SaverMain(HINSTANCE instance, HINSTANCE prevInstance, LPCSTR cmdLine,
                  int16_t show);

inline constexpr WORD IDD_CONFIGURE = 2003;

BOOL RunConfigureDialog(HINSTANCE instance, BOOL wantOwner);
BOOL RegisterConfigClasses(HINSTANCE instance);
LRESULT HELPMESSAGEFILTERHOOKFUNCTION(int16_t code, WPARAM wParam,
                                      LPARAM lParam);

// The mode that a whole command-line text chooses.
enum class SaverMode : uint8_t { Saver, ConfigureOwned, Configure };
SaverMode ChooseMode(LPCSTR cmdLine);
