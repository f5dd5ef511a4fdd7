# Sources of platform/dialog/: the dialog manager, its controls and message boxes.
fm_platform_lib(fm_dialog
  dialog/template.cpp
  dialog/dialog.cpp
  dialog/navigate.cpp
  dialog/button.cpp
  dialog/static.cpp
  dialog/edit.cpp
  dialog/listbox.cpp
  dialog/scrollbar.cpp
  dialog/msgbox.cpp)
