// Windows, messages, the message loop, timers, painting, menus, accelerators, resources
// and system metrics.
#pragma once

#include "platform/api/gdi.h"
#include "platform/api/types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_CANCELMODE 0x001F
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NCDESTROY 0x0082
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
// The first and last key message serve as bounds for the first and last arguments of GetMessageW
// and PeekMessageW; WM_KEYFIRST equals WM_KEYDOWN, and WM_CHAR and the WM_SYSKEY pair lie inside
// the range.
#define WM_KEYFIRST 0x0100
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_CAPTURECHANGED 0x0215
#define WM_HOTKEY 0x0312
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_ACTIVATE states.
#define WA_INACTIVE 0
// The state is the low word of WM_ACTIVATE's wParam. Both nonzero states mean activation, so
// compare with WA_INACTIVE unless the click matters.
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// Key state flag carried in wParam of mouse messages.
#define MK_LBUTTON 0x0001

// Virtual keys.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
// Two bits in one, WS_BORDER | WS_DLGFRAME (0x00800000 + 0x00400000). A plain & test also succeeds
// for a window with just a border; compare the masked result with WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_CAPTIONOKBTN 0x80000000L

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

// The smallest int, which no real coordinate would use. The cast makes it negative, so it has to
// be recognised before any arithmetic on positions or sizes.
#define CW_USEDEFAULT ((int)0x80000000)

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9

// SetWindowPos.
#define HWND_TOP ((HWND)0)
// A marker for the after argument of SetWindowPos, not a window; -1 lies outside the small numbers
// that real handles use.
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
// The SWP_NO flags make SetWindowPos ignore the matching arguments. Without SWP_NOSIZE, passing 0
// for cx and cy shrinks the window to nothing instead of keeping its size.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

// GetWindowLong indexes.
#define GWL_WNDPROC (-4)
// Negative indexes name the window's own attributes, while indexes from 0 up are byte offsets into
// its extra bytes. The dialog slots therefore step by four: 0, 4, 8.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWL_ID (-12)
#define DWL_MSGRESULT 0
#define DWL_DLGPROC 4
#define DWL_USER 8

// GetSystemMetrics indexes.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// PeekMessage options.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Menus.
#define MF_STRING 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_SEPARATOR 0x00000800L
// Zero, like MF_STRING, so an & test cannot detect it: an item is taken as a command identifier
// whenever MF_BYPOSITION is absent.
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_END 0x00000080L
#define TPM_LEFTALIGN 0x0000L
#define TPM_TOPALIGN 0x0000L
// With this flag the BOOL result of TrackPopupMenuEx is the chosen command's identifier, and 0
// means that nothing was chosen.
#define TPM_RETURNCMD 0x0100L

struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};

// Accelerator flags.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// The FVIRTKEY bit of fVirt decides whether key is a virtual key or a character code. Ctrl with a
// virtual key gives 0x01 | 0x08 = 0x09.
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

// Resource types.
#define RT_CURSOR MAKEINTRESOURCEW(1)
// The type is a number carried in a pointer, not text. IS_INTRESOURCE has to be checked before
// such a value is read as a string, since dereferencing 2 would crash.
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

// Dialog and control identifiers used by every dialog.
#define IDOK 1
#define IDCANCEL 2

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

// The fields run in exactly the reverse order of CreateWindowExW's arguments, so cy comes before
// cx and y before x. A positional initialiser written in the usual order would swap them.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// The program's entry point, defined by the program and called once by the platform.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// Classes and windows.
ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Lets a replacement window procedure pass messages on to the one it displaced, which it must have
// kept from the earlier SetWindowLongW call.
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
HWND GetParent(HWND window);
HWND GetWindow(HWND window, UINT relation);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
int GetWindowTextW(HWND window, LPWSTR buffer, int size);
int GetClassNameW(HWND window, LPWSTR buffer, int size);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
HWND FindWindowW(LPCWSTR className, LPCWSTR title);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
HWND WindowFromPoint(POINT point);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
int GetSystemMetrics(int index);
// The top bit reports a key held down, which makes the SHORT negative: test for < 0. The lowest
// bit is the toggle state, so a nonzero test can succeed for a released key.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// Painting.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
// Pairs with BeginPaint and takes the same PAINTSTRUCT, after the last drawing on its hdc.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A null rect marks the whole client area. Painting waits for a later WM_PAINT; UpdateWindow
// brings it forward.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
// Ask before BeginPaint, which validates the update region and leaves nothing to report.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);

// Messages and the loop.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last);
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Goes before DispatchMessageW in the loop: it turns key presses into WM_CHAR messages, without
// which text input receives no characters.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
// Returns before the message is handled, so memory that lParam points to must outlive the caller's
// frame. SendMessageW waits for the handler and its result.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Milliseconds in 32 bits, which wrap after about 49.7 days. Subtract as DWORD and compare the
// difference: from 0xFFFFFFF0 to 0x00000010 is 0x20, or 32 ms.
DWORD GetTickCount();
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Accelerators.
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
// Call it before TranslateMessage and DispatchMessageW, and skip both when it returns nonzero; the
// key has then already become a command and would otherwise act twice.
int TranslateAcceleratorW(HWND window, HACCEL table, MSG* message);
BOOL DestroyAcceleratorTable(HACCEL table);

// Menus.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
// The submenu still belongs to its parent menu, and DestroyMenu on the parent takes it along.
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
BOOL DestroyMenu(HMENU menu);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params);

// Resources of a module.
HINSTANCE GetModuleHandleW(LPCWSTR name);
// The steps run from FindResourceW through LoadResource to LockResource, which yields the bytes.
// SizeofResource takes the HRSRC from the first step, not the loaded handle.
HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);
// size counts characters including the terminator, so a buffer of 4 holds at most three letters.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// GetWindow relations.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// More TrackPopupMenuEx alignments, and the second soft key.
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define VK_F2 0x71

// The rest of the function keys, and the Windows key.
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_LWIN 0x5B

// Hot keys.
#define MOD_ALT 0x0001
// These bits differ from the accelerator flags: 0x0008 is the Windows key here but Ctrl as
// FCONTROL. Convert between the sets; shift alone has the same value, 0x0004, in both.
#define MOD_CONTROL 0x0002
#define MOD_SHIFT 0x0004
#define MOD_WIN 0x0008
#define MOD_KEYUP 0x1000
BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND window, int id);

// The WM_HELP record.
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002
// iContextType tells how to read the rest: for HELPINFO_WINDOW iCtrlId is a control's identifier
// and hItemHandle a window, for HELPINFO_MENUITEM a menu item's identifier and its menu.
struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD dwContextId;
    POINT MousePos;
};

// The wheel: WM_MOUSEWHEEL carries the turn in the high word of wParam (WHEEL_DELTA a notch,
// positive away from the user) and the pointer's screen position in lParam.
#define WM_MOUSEWHEEL 0x020A
#define WHEEL_DELTA 120
// The cast to short restores the sign that HIWORD drops: one notch towards the user arrives as
// 0xFF88, which is 65416 as a WORD and -120 as a short.
#define GET_WHEEL_DELTA_WPARAM(wParam) (static_cast<short>(HIWORD(wParam)))

// The keys of + and -, on the main keyboard and the keypad.
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
// The main keyboard's keys have codes of their own, so a zoom command must test both VK_OEM_PLUS
// and VK_ADD to answer to either.
#define VK_OEM_PLUS 0xBB
#define VK_OEM_MINUS 0xBD

// The clipboard. SetClipboardData takes a block of LocalAlloc memory, which the clipboard
// owns from then on: CF_DIB a packed bitmap (info header, palette, rows), a registered
// format its bytes as they are ("PNG": a PNG file).
#define CF_DIB 8
BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// Comes between OpenClipboard with EmptyClipboard and CloseClipboard. After success the caller
// must not free the block; after failure it still owns it.
HANDLE SetClipboardData(UINT format, HANDLE memory);
BOOL CloseClipboard();
UINT RegisterClipboardFormatW(LPCWSTR name);
