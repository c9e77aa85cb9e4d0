// Dialogs: templates, the dialog manager, deferred moves, message boxes, and the messages,
// styles and notifications of the predefined controls (static, button, edit, list box,
// combo box, scroll bar).
#pragma once

#include "platform/api/gdi.h"
#include "platform/api/types.h"
#include "platform/api/user.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Templates in the standard (not extended) layout. Both records are followed by variable
// fields (ordinal-or-string menu, class, title, font; item class, title, creation data), and
// every item starts on a 4-byte boundary from the start of the template.
#pragma pack(push, 2)
struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    // The number of item records that follow; the dialog manager walks exactly this many, so it
    // must agree with the data.
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
};
// Packing to 2 keeps this record at 18 bytes, so the class field follows id directly; natural
// alignment would pad it to 20 and shift everything after it. DLGTEMPLATE is 18 bytes for the same
// reason.
struct DLGITEMTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
};
#pragma pack(pop)
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

// Dialog styles.
#define DS_ABSALIGN 0x0001L
#define DS_SYSMODAL 0x0002L
#define DS_3DLOOK 0x0004L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_SETFOREGROUND 0x0200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L

// The dialog class, and the class ordinals a template item may name.
#define WC_DIALOG MAKEINTRESOURCEW(0x8002)
// In an item's class field the ordinal follows a word of 0xFFFF, which tells it from a class name
// spelled out as a string.
#define QV_CLASS_ORDINAL_BUTTON 0x0080
#define QV_CLASS_ORDINAL_EDIT 0x0081
#define QV_CLASS_ORDINAL_STATIC 0x0082
#define QV_CLASS_ORDINAL_LISTBOX 0x0083
#define QV_CLASS_ORDINAL_SCROLLBAR 0x0084
#define QV_CLASS_ORDINAL_COMBOBOX 0x0085

// Dialog messages and the answers to WM_GETDLGCODE.
#define WM_NEXTDLGCTL 0x0028
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
// The answer holds DC_HASDEFID in the high word and the button's id in the low word, or is 0 when
// there is no default button. The number is also TBM_GETPOS, so the receiving window's class
// decides its meaning.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
// The same bit as DLGC_WANTMESSAGE: the answer is given per message, so a control can claim one
// key and leave the next to the dialog.
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Runs its own message loop and returns the value given to EndDialog, or -1 if the dialog could
// not be created.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam);
// Returns at once with the window. Such a dialog is ended by destroying it, not by EndDialog, and
// needs IsDialogMessageW in the caller's loop for its keyboard handling.
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
// For window procedures of private dialog classes. A DLGPROC must not call it, since it calls the
// DLGPROC itself and would recurse; a DLGPROC returns FALSE instead.
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// When this returns nonzero the message has been handled and must not be translated or dispatched
// again.
BOOL IsDialogMessageW(HWND dialog, MSG* message);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// Converts dialog units to pixels by the dialog's own font: x times base width / 4, y times base
// height / 8. With a base of 8 by 16, a 50 by 14 button becomes 100 by 28. GetDialogBaseUnits
// knows only the system font.
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();

// Several window moves applied together, with one repaint of what changed.
HDWP BeginDeferWindowPos(int count);
// May return a different handle, which the next call and EndDeferWindowPos must use. On null the
// whole batch is lost and EndDeferWindowPos must not be called.
HDWP DeferWindowPos(HDWP deferral, HWND window, HWND after, int x, int y, int cx, int cy,
                    UINT flags);
BOOL EndDeferWindowPos(HDWP deferral);

// Message boxes.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNO 0x00000004L
// The icon values form a number in one field, not separate flags: MB_ICONWARNING is MB_ICONERROR
// and MB_ICONQUESTION together, so compare the masked field.
#define MB_ICONERROR 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define IDYES 6
#define IDNO 7
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Images of static controls and buttons.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// Static controls.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_BITMAP 0x0000000EL
// Styles under this mask are numbers to compare after masking: SS_ICON (3) has the bits of both
// SS_CENTER and SS_RIGHT.
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
// Without this style a static control sends its parent no STN_CLICKED or STN_DBLCLK.
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
// Returns the image shown before, which the control does not delete for the caller.
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1

// Buttons.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
// Mask before comparing: BS_AUTORADIOBUTTON (9) also contains the bit of BS_DEFPUSHBUTTON (1).
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
// BM_GETSTATE can combine these: a checked button with the focus gives 0x0001 | 0x0008 = 0x0009,
// so test bits there rather than equality.
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_CLICKED 0
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// Edit controls.
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_PASSWORD 0x0020L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_READONLY 0x0800L
#define ES_NUMBER 0x2000L
#define EM_GETSEL 0x00B0
// A start of 0 with an end of -1 selects all the text.
#define EM_SETSEL 0x00B1
#define EM_REPLACESEL 0x00C2
// Limits what the user can enter; text set by the program may be longer.
#define EM_LIMITTEXT 0x00C5
#define EM_SETREADONLY 0x00CF
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400

// List boxes.
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
// The message carries no buffer size, so ask LB_GETTEXTLEN first and allow one more character for
// the terminator.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETTOPINDEX 0x018E
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_FINDSTRINGEXACT 0x01A2
// Also what LB_GETCURSEL answers when nothing is selected, so check it before using the result as
// an index.
#define LB_ERR (-1)
// Notification codes overlap between control classes: 1 is also STN_DBLCLK and CBN_SELCHANGE. A
// WM_COMMAND handler has to look at the control's id before the code.
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// Combo boxes.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// Equal to CBS_SIMPLE | CBS_DROPDOWN, so compare the two low bits as a number.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
// Changing the selection this way sends no CBN_SELCHANGE; the caller must do any follow-up work
// itself.
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_ERR (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// Scroll requests carried by WM_HSCROLL and WM_VSCROLL.
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
// The thumb requests carry the position in the high word of wParam, which limits it to 16 bits.
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
