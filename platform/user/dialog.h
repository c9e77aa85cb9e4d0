// The dialog manager's own structures, shared by the dialog files of platform/user and
// what the shell (SHInitDialog) and the tests need of them. System code never includes
// this. Start reading at DialogState; dialogs.cpp makes dialogs and runs the modal loop,
// dialog_keys.cpp the keyboard, dialog_units.cpp the font and dialog units.
//
// Invariants of a dialog:
//   - A dialog is a window of the dialog class ("#32770") whose extension is a DialogState;
//     its procedure is DefDlgProcW, which calls the dialog procedure first.
//   - Its items are direct children, made from the template in template order, so the
//     child list is the template's order and the tab order.
//   - baseX and baseY are the base units of its font, fixed when it is made.
#pragma once

#include <span>

#include "platform/api/dialogs.h"
#include "platform/user/window_manager.h"

namespace qv::user {

constexpr WCHAR kDialogClass[] = u"#32770";

// How a dialog follows the screen once SHInitDialog has sized it.
enum class ScreenFit : uint8_t {
    None,
    BelowTaskBar,              // from below the task bar to the screen's bottom
    BetweenTaskBarAndMenuBar,  // and above a menu bar strip
};

struct DialogState : WindowExtension {
    DLGPROC proc = nullptr;
    bool procReady = false;   // the procedure is called from the dialog's WM_SETFONT on
    HFONT font = nullptr;     // WM_SETFONT / WM_GETFONT
    HFONT ownFont = nullptr;  // made from the template; deleted with the dialog
    int baseX = 0;
    int baseY = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND focus = nullptr;  // the control to give the focus back to when the dialog is shown
    WORD defaultId = IDOK;
    ScreenFit fit = ScreenFit::None;
    SIZE templateSize{};   // pixels, as made from the template
    SIZE cardSize{};       // pixels, when the dialog asked for another size as a card
    HWND scrim = nullptr;  // shown as a card: the dimmed screen behind it
};

DialogState* DialogOf(HWND window);

// Makes a dialog from a template's bytes: the same as CreateDialogIndirectParamW, with the
// template's extent known. Nothing outside `bytes` is read.
HWND CreateDialogFromBytes(HINSTANCE instance, std::span<const uint8_t> bytes, HWND parent,
                           DLGPROC proc, LPARAM initParam, bool modal);
// The bytes a template pointer stands for: to the end of the resource that holds it, or,
// for a template in the caller's own memory, as far as its fields say.
std::span<const uint8_t> TemplateBytes(LPCDLGTEMPLATEW dialogTemplate);

// SHInitDialog's sizing: the dialog fills the screen below the task bar (and above a
// menu bar strip) now and after every change of the screen's size; it gets a WM_SIZE
// even when its size was that already.
void FitDialogToScreen(HWND dialog, ScreenFit fit);
// Every dialog that fills the screen sized again (after a change of the screen's size).
void RefitDialogs();
// The size a dialog wants as a card (its body, in pixels) instead of its template's; it is
// sized again when it is one already.
void SetCardSize(HWND dialog, int width, int height);
// The pixel size of a template's dialog, in its own font at the display's resolution.
SIZE TemplatePixelSize(std::span<const uint8_t> bytes);

// card.cpp: a dialog sized to fill a screen larger than a handheld's is a card instead.
bool IsCard(HWND dialog);
// Where the card's body (the dialog itself) goes, centred with its strips on the screen.
RECT CardBody(const DialogState& d, ScreenFit fit);
// The scrim behind it and its menu bar strip below it; the caption strip follows.
void FitCard(HWND dialog, DialogState& d, const RECT& body);
void DropCard(HWND dialog, DialogState& d);
// Where the task bar goes while `dialog` is active: along a card's top, else the screen's.
RECT CaptionStripRect(HWND dialog);
// Where a menu bar of `owner` goes: below the card it belongs to, else along the screen's
// bottom.
RECT MenuBarStripRect(HWND owner);

// Tells the display whether a shown dialog fills the screen (its window then stays full
// screen, undecorated, as for the system's own full screen).
void ShowDisplayFullScreen();

// The base units of a font at the display's resolution: the average width of the 52 Latin
// letters and the character cell's height, in pixels.
struct BaseUnits {
    int x = 0;
    int y = 0;
};
BaseUnits FontBaseUnits(HFONT font);
// A template's font: its point size at the display's resolution, its face name.
HFONT CreateDialogFont(uint16_t pointSize, const std::u16string& face);

// Sets the focus to a control of a dialog as the keyboard does (an edit control's text
// selected whole) and remembers it.
void FocusDialogControl(HWND dialog, HWND control);

// The shell's task bar shows the caption of the active dialog (its title and, with
// WS_EX_CAPTIONOKBTN, the OK button); called when what it should show may have changed.
void RefreshTaskBar();

}  // namespace qv::user
