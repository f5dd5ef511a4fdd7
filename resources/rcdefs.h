/* Style constants named by fretmoor.rc. The resource compiler runs with the
   C preprocessor only, so these are plain defines; the values are those of
   platform/win.h; the resource tests check the compiled styles. */
#ifndef FRETMOOR_RCDEFS_H
#define FRETMOOR_RCDEFS_H

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L

#define BS_PUSHBUTTON 0x00L
#define BS_DEFPUSHBUTTON 0x01L
#define BS_CHECKBOX 0x02L
#define BS_AUTOCHECKBOX 0x03L
#define BS_GROUPBOX 0x07L

#define SS_LEFT 0x00L
#define SS_ICON 0x03L

#define ES_LEFT 0x0000L
#define ES_PASSWORD 0x0020L
#define ES_AUTOHSCROLL 0x0080L

/* The static control class by ordinal, for CONTROL statements. */
#define STATIC_CLASS 0x0082

#endif
