// Start and end of each area of the layer, in the order layer::Initialize
// calls them (and the reverse for shutdown).
#pragma once

namespace layer {

void InitKernel();
void ShutdownKernel();
void InitGdi();
void ShutdownGdi();
void InitUser();      // registers nothing; the window manager's own state
void ShutdownUser();  // destroys every window and timer, unhooks every hook
void InitDialogs();   // registers the dialog class and the control classes
void ShutdownDialogs();
void InitCommonDialogs();  // the font dialog's sample class
void ShutdownCommonDialogs();
void InitHelp();
void ShutdownHelp();

}  // namespace layer
