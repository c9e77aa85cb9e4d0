// The options sheet. ShowOptionsSheet runs the two-page property sheet; each page fills its
// controls from the settings record when it is first shown and writes them back, and saves,
// when it stops being the current page. The Lens page also offers "Set Default" and lays
// itself out again for the screen's shape whenever its size changes. Start reading at
// ShowOptionsSheet.
#include "settings/options_sheet.h"

#include "settings/app_button.h"
#include "settings/dialog_layout.h"
#include "settings/settings.h"

// Control identifiers of the two pages.
enum : int {
    IDC_VMAX_LABEL = 204,
    IDC_HMAX_LABEL = 205,
    IDC_VERTICAL = 1001,
    IDC_HORIZONTAL = 1002,
    IDC_SET_DEFAULT = 1003,
    IDC_WEIGHT = 1005,
    IDC_BORDER = 1006,
    IDC_SHAPE = 1007,
    IDC_DOCKING = 1008,
    IDC_BUTTON = 1005,
    IDC_BITS = 1007,
    IDC_TAP_N_HOLD = 1009,
};

static const WORD lensTemplate = 134;
static const WORD controlTemplate = 135;
static const WORD landscapeTemplate = 136;
static const WORD squareTemplate = 137;
static const int sheetVersion = 526;  // 0x20E, the common controls' version

// The Lens page's template for each ScreenLayout: Portrait, Square, Landscape.
static const WORD layoutTemplates[] = {lensTemplate, squareTemplate, landscapeTemplate};

static const LPCWSTR weightItems[] = {u"1", u"2", u"3", u"4", u"5"};
static const LPCWSTR shapeItems[] = {u"Rectangle", u"Ellipse", u"Triangle", u"Diamond"};
// Docking items and the setting each stands for.
static const LPCWSTR dockingItems[] = {u"None", u"Top/Bottom", u"Left/Right"};
static const int32_t dockingValues[] = {DockMode::None, DockMode::TopBottom, DockMode::LeftRight};
// Bitmap colour items and the depth each stands for; no selection stores 24.
static const LPCWSTR bitsItems[] = {u"Black & White", u"16 Colors", u"256 Colors", u"True Color"};
static const int32_t bitsValues[] = {1, 4, 8, 24};

static LRESULT SendItem(HWND page, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(GetDlgItem(page, id), message, wParam, lParam);
}

static void FillList(HWND page, int id, const LPCWSTR* items, int count, int selection) {
    SendItem(page, id, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i)
        SendItem(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
    SendItem(page, id, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

static int Selection(HWND page, int id) {
    return static_cast<int>(SendItem(page, id, CB_GETCURSEL, 0, 0));
}

static void SetTrackbar(HWND page, int id, int32_t position) {
    SendItem(page, id, TBM_SETRANGE, 1, 0x00640000);
    SendItem(page, id, TBM_SETPOS, 1, position);
}

static int32_t Trackbar(HWND page, int id) {
    return static_cast<int32_t>(SendItem(page, id, TBM_GETPOS, 0, 0));
}

static void SetCheck(HWND page, int id, int32_t on) {
    SendItem(page, id, BM_SETCHECK, on ? 1 : 0, 0);
}

static int32_t Checked(HWND page, int id) {
    return SendItem(page, id, BM_GETCHECK, 0, 0) == 1 ? 1 : 0;
}

void ShowOptionsSheet() {
    PROPSHEETPAGEW pages[2] = {};
    const WORD templates[] = {lensTemplate, controlTemplate};
    const DLGPROC procs[] = {LensPageProc, ControlPageProc};
    for (int i = 0; i < 2; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEW);
        pages[i].dwFlags = PSP_DEFAULT;
        pages[i].hInstance = appState.instance;
        pages[i].pszTemplate = MAKEINTRESOURCEW(templates[i]);
        pages[i].pfnDlgProc = procs[i];
    }
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof(PROPSHEETHEADERW);
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_MAXIMIZE;
    header.hwndParent = appState.mainWindow;
    header.hInstance = appState.instance;
    header.pszCaption = u"Options";
    header.nPages = 2;
    header.nStartPage = 0;
    header.ppsp = pages;
    header.pfnCallback = SheetCallback;
    PropertySheetW(&header);
}

int SheetCallback(HWND window, UINT message, LPARAM parameter) {
    return message == PSCB_GETVERSION ? sheetVersion : 0;
}

// ---- The Lens page -------------------------------------------------------------------

static INT_PTR OnLensInitDialog(HWND page) {
    FillLensPage(page);
    SHMENUBARINFO menuBar = {};
    menuBar.cbSize = sizeof(SHMENUBARINFO);
    menuBar.hwndParent = page;
    menuBar.dwFlags = SHCMBF_EMPTYBAR;
    SHCreateMenuBar(&menuBar);
    return 1;
}

static INT_PTR OnKillActive(HWND page, LPARAM lParam, void (*apply)(HWND)) {
    if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_KILLACTIVE)
        apply(page);
    return 0;
}

// "Set Default": these values differ from the start-up defaults in Border and Shape, and
// Bits is left as it is. The record changes now; nothing is saved until the page is left.
static void SetDefaultValues() {
    LensSettings& settings = appState.settings;
    settings.Horizontal = appState.screenWidth / 2;
    settings.Vertical = appState.screenHeight / 2;
    settings.Weight = 2;
    settings.Border = 1;
    settings.Shape = LensShape::Rectangle;
    settings.Button = 0;
    settings.Docking = DockMode::None;
    settings.TapNHold = 0;
}

static INT_PTR OnLensCommand(HWND page, WPARAM wParam) {
    if (LOWORD(wParam) == IDC_SET_DEFAULT && HIWORD(wParam) == BN_CLICKED) {
        SetDefaultValues();
        FillLensPage(page);
    }
    return 0;
}

static INT_PTR OnLensSize(HWND page) {
    RelayoutDialog(appState.instance, page, layoutTemplates[ClassifyScreen()]);
    return 0;
}

INT_PTR LensPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnLensInitDialog(page);
        case WM_NOTIFY:
            return OnKillActive(page, lParam, ApplyLensPage);
        case WM_COMMAND:
            return OnLensCommand(page, wParam);
        case WM_SIZE:
            return OnLensSize(page);
    }
    return 0;
}

static int DockingItem(int32_t docking) {
    return docking == DockMode::None ? 0 : docking + 1;
}

void FillLensPage(HWND page) {
    const LensSettings& settings = appState.settings;
    SendDlgItemMessageW(page, IDC_VMAX_LABEL, WM_SETFONT,
                        reinterpret_cast<WPARAM>(appState.boldFont), 0);
    SendDlgItemMessageW(page, IDC_HMAX_LABEL, WM_SETFONT,
                        reinterpret_cast<WPARAM>(appState.boldFont), 0);
    SetTrackbar(page, IDC_HORIZONTAL, settings.Horizontal * 100 / appState.screenWidth);
    SetTrackbar(page, IDC_VERTICAL, settings.Vertical * 100 / appState.screenHeight);
    FillList(page, IDC_WEIGHT, weightItems, 5, settings.Weight - 1);
    SetCheck(page, IDC_BORDER, settings.Border);
    FillList(page, IDC_SHAPE, shapeItems, 4, settings.Shape);
    FillList(page, IDC_DOCKING, dockingItems, 3, DockingItem(settings.Docking));
}

// A list with no selection (typed text that matches no item, or a stored value outside the
// list) keeps the record's value; a zoom outside 1..5 then becomes the start-up 2, since
// the lens divides by it.
void ApplyLensPage(HWND page) {
    LensSettings& settings = appState.settings;
    int weight = Selection(page, IDC_WEIGHT);
    if (weight >= 0 && weight < 5)
        settings.Weight = weight + 1;
    else if (settings.Weight < 1 || settings.Weight > 5)
        settings.Weight = 2;
    settings.Border = Checked(page, IDC_BORDER);
    settings.Horizontal = Trackbar(page, IDC_HORIZONTAL) * appState.screenWidth / 100;
    settings.Vertical = Trackbar(page, IDC_VERTICAL) * appState.screenHeight / 100;
    int shape = Selection(page, IDC_SHAPE);
    if (shape >= 0 && shape < 4)
        settings.Shape = shape;
    int docking = Selection(page, IDC_DOCKING);
    if (docking >= 0 && docking < 3)
        settings.Docking = dockingValues[docking];
    // A docked lens is always rectangular.
    if (settings.Docking == DockMode::TopBottom || settings.Docking == DockMode::LeftRight)
        settings.Shape = LensShape::Rectangle;
    SaveSettings();
}

// ---- The Control page ----------------------------------------------------------------

static INT_PTR OnControlInitDialog(HWND page) {
    FillControlPage(page);
    return 1;
}

INT_PTR ControlPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnControlInitDialog(page);
        case WM_NOTIFY:
            return OnKillActive(page, lParam, ApplyControlPage);
    }
    return 0;
}

static int BitsItem(int32_t bits) {
    for (int i = 0; i < 3; ++i) {
        if (bitsValues[i] == bits)
            return i;
    }
    return 3;
}

void FillControlPage(HWND page) {
    const LensSettings& settings = appState.settings;
    HWND buttons = GetDlgItem(page, IDC_BUTTON);
    SendMessageW(buttons, CB_RESETCONTENT, 0, 0);
    SendMessageW(buttons, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"None"));
    for (int button = 1; button <= 5; ++button)
        ListAppButton(appButtonKeys[button], buttons);
    SendMessageW(buttons, CB_SETCURSEL, static_cast<WPARAM>(settings.Button), 0);
    SetCheck(page, IDC_TAP_N_HOLD, settings.TapNHold);
    FillList(page, IDC_BITS, bitsItems, 4, BitsItem(settings.Bits));
}

void ApplyControlPage(HWND page) {
    LensSettings& settings = appState.settings;
    int button = Selection(page, IDC_BUTTON);
    if (button >= 0)
        settings.Button = button;
    int bits = Selection(page, IDC_BITS);
    settings.Bits = bits >= 0 && bits < 4 ? bitsValues[bits] : 24;
    settings.TapNHold = Checked(page, IDC_TAP_N_HOLD);
    SaveSettings();
    AssignAppButton();
}
