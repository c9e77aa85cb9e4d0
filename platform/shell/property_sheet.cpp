// PropertySheetW: a modal dialog with a tab control whose tabs sit along the bottom, as on
// the handheld, and one child dialog per page above it. The sheet fills the screen with OK in
// its caption (SHInitDialog), follows the screen when it changes, and sizes its pages to the
// tab control's display area. Start reading at PropertySheetW.
//
// A page is created from its template the first time it becomes current, as a child of the
// sheet, and gets WM_INITDIALOG with its page record. The page that stops being current gets
// PSN_KILLACTIVE (a non-zero answer keeps it current), on a tab switch and when the sheet
// closes with OK; then every page made gets PSN_APPLY. Escape or Cancel closes the sheet
// with PSN_RESET instead and applies nothing. Settings the pages saved and the store could
// not write are told in a message box as the sheet closes.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/commctrl.h"
#include "platform/api/dialogs.h"
#include "platform/api/shell.h"
#include "platform/core/utf.h"
#include "platform/registry/registry_internal.h"
#include "platform/user/dialog.h"
#include "platform/user/window_manager.h"

namespace {

constexpr int kTabId = 0x3020;
// Styles a page's template gives it as a pop-up that it cannot have as a child.
constexpr DWORD kPopupStyles = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;

struct Page {
    PROPSHEETPAGEW record{};
    std::vector<BYTE> childTemplate;  // the template with a child's style, kept while it lives
    std::u16string title;
    HWND window = nullptr;
};

struct Sheet {
    const PROPSHEETHEADERW* header = nullptr;
    std::vector<Page> pages;
    HWND window = nullptr;
    HWND tabs = nullptr;
    int current = -1;
};

// The sheets open now, innermost last (a page may open another sheet).
std::vector<Sheet*> openSheets;

Sheet* SheetOf(HWND window) {
    for (Sheet* sheet : openSheets) {
        if (sheet->window == window)
            return sheet;
    }
    return nullptr;
}

// ---- Templates -----------------------------------------------------------------------

// Skips an ordinal-or-string field at `at` (in 16-bit units); false when it runs past the
// end. The string, when it is one, goes to `text`.
bool SkipField(const BYTE* data, size_t size, size_t& at, std::u16string* text) {
    auto unit = [&](size_t i) {
        char16_t c;
        std::memcpy(&c, data + i, 2);
        return c;
    };
    if (at + 2 > size)
        return false;
    char16_t first = unit(at);
    if (first == 0xFFFF) {
        at += 4;
        return at <= size;
    }
    for (;; at += 2) {
        if (at + 2 > size)
            return false;
        char16_t c = unit(at);
        if (c == 0)
            break;
        if (text)
            *text += c;
    }
    at += 2;
    return true;
}

// The template's bytes, bounded by its resource, and its title.
bool ReadTemplate(const PROPSHEETPAGEW& record, std::vector<BYTE>& bytes, std::u16string& title) {
    HRSRC found = FindResourceW(record.hInstance, record.pszTemplate, RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(record.hInstance, found) : nullptr;
    const auto* data = static_cast<const BYTE*>(LockResource(loaded));
    size_t size = found ? SizeofResource(record.hInstance, found) : 0;
    size_t at = sizeof(DLGTEMPLATE);
    if (!data || size < at)
        return false;
    if (!SkipField(data, size, at, nullptr) || !SkipField(data, size, at, nullptr) ||
        !SkipField(data, size, at, &title))
        return false;
    bytes.assign(data, data + size);
    DWORD style;
    std::memcpy(&style, bytes.data(), 4);
    style = (style & ~kPopupStyles) | WS_CHILD | DS_CONTROL;
    std::memcpy(bytes.data(), &style, 4);
    return true;
}

// The sheet's own frame: a captioned pop-up with no items, the header's caption as title.
std::vector<WORD> FrameTemplate(LPCWSTR caption) {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / 2, 0);
    DLGTEMPLATE frame{};
    frame.style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
    std::memcpy(words.data(), &frame, sizeof frame);
    words.push_back(0);  // no menu
    words.push_back(0);  // the dialog class
    for (const WCHAR* c = caption ? caption : u""; *c; ++c)
        words.push_back(*c);
    words.push_back(0);
    return words;
}

// ---- Pages ---------------------------------------------------------------------------

LRESULT Notify(HWND page, HWND sheet, UINT code) {
    NMHDR header{sheet, 0, code};
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

// The sheet's client split in two: the pages' area above, the tab control's strip along the
// bottom. They do not overlap, so a page made later never lies under the tab control.
RECT PageArea(const Sheet& sheet) {
    RECT area;
    GetClientRect(sheet.window, &area);
    SendMessageW(sheet.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    return area;
}

void PlacePage(const Sheet& sheet, HWND page) {
    RECT area = PageArea(sheet);
    MoveWindow(page, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

bool CreatePage(Sheet& sheet, Page& page) {
    page.window = CreateDialogIndirectParamW(
        page.record.hInstance, reinterpret_cast<LPCDLGTEMPLATEW>(page.childTemplate.data()),
        sheet.window, page.record.pfnDlgProc, reinterpret_cast<LPARAM>(&page.record));
    if (!page.window)
        return false;
    PlacePage(sheet, page.window);
    return true;
}

// Leaving the current page first asks it; false when it wants to stay.
bool LeaveCurrent(Sheet& sheet) {
    if (sheet.current < 0)
        return true;
    return Notify(sheet.pages[sheet.current].window, sheet.window, PSN_KILLACTIVE) == 0;
}

void ShowPage(Sheet& sheet, int index) {
    if (index < 0 || index >= static_cast<int>(sheet.pages.size()) || index == sheet.current)
        return;
    Page& page = sheet.pages[index];
    if (!page.window && !CreatePage(sheet, page)) {
        // The page cannot be made: the strip goes back to the page that stays.
        SendMessageW(sheet.tabs, TCM_SETCURSEL, static_cast<WPARAM>(sheet.current), 0);
        return;
    }
    if (sheet.current >= 0)
        ShowWindow(sheet.pages[sheet.current].window, SW_HIDE);
    sheet.current = index;
    SendMessageW(sheet.tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(page.window, sheet.window, PSN_SETACTIVE);
    ShowWindow(page.window, SW_SHOW);
    if (HWND first = GetNextDlgTabItem(page.window, nullptr, FALSE))
        SetFocus(first);
}

// ---- The sheet's dialog procedure ----------------------------------------------------

void Layout(Sheet& sheet) {
    RECT client;
    GetClientRect(sheet.window, &client);
    RECT area = PageArea(sheet);
    MoveWindow(sheet.tabs, 0, area.bottom, client.right, client.bottom - area.bottom, TRUE);
    for (const Page& page : sheet.pages) {
        if (page.window)
            PlacePage(sheet, page.window);
    }
}

// As a card (a large screen) the sheet is as large as its largest page and the tab strip.
void FitCardToPages(const Sheet& sheet) {
    if (!qv::user::LargeScreen())
        return;
    RECT size{};
    for (const Page& page : sheet.pages) {
        SIZE pixels = qv::user::TemplatePixelSize(page.childTemplate);
        size.right = std::max(size.right, pixels.cx);
        size.bottom = std::max(size.bottom, pixels.cy);
    }
    SendMessageW(sheet.tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&size));
    qv::user::SetCardSize(sheet.window, size.right - size.left, size.bottom - size.top);
}

INT_PTR OnInitDialog(HWND window, Sheet& sheet) {
    sheet.window = window;
    SHINITDLGINFO init{SHIDIM_FLAGS, window,
                       SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_EMPTYMENU};
    SHInitDialog(&init);
    RECT client;
    GetClientRect(window, &client);
    sheet.tabs = CreateWindowExW(
        0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | TCS_BOTTOM,
        0, 0, client.right, client.bottom, window,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kTabId)), sheet.header->hInstance, nullptr);
    SendMessageW(sheet.tabs, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), 0);
    for (size_t i = 0; i < sheet.pages.size(); ++i) {
        Page& page = sheet.pages[i];
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = page.title.data();
        SendMessageW(sheet.tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    Layout(sheet);
    FitCardToPages(sheet);
    if ((sheet.header->dwFlags & PSH_USECALLBACK) && sheet.header->pfnCallback)
        sheet.header->pfnCallback(window, PSCB_INITIALIZED, 0);
    int start = static_cast<int>(sheet.header->nStartPage);
    ShowPage(sheet, start < static_cast<int>(sheet.pages.size()) ? start : 0);
    return FALSE;  // the page has set the focus
}

INT_PTR OnNotify(Sheet& sheet, const NMHDR& header) {
    if (header.hwndFrom != sheet.tabs)
        return FALSE;
    if (header.code == TCN_SELCHANGING) {
        SetWindowLongW(sheet.window, DWL_MSGRESULT, LeaveCurrent(sheet) ? FALSE : TRUE);
        return TRUE;
    }
    if (header.code == TCN_SELCHANGE)
        ShowPage(sheet, static_cast<int>(SendMessageW(sheet.tabs, TCM_GETCURSEL, 0, 0)));
    return FALSE;
}

// Settings that the pages applied and the store could not keep are told before the sheet
// goes, since the user would otherwise believe them kept.
void TellFailedSave(const Sheet& sheet) {
    std::string failed = qv::registry::TakeFailedSave();
    if (failed.empty())
        return;
    failed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(failed[0])));
    std::u16string text;
    qv::Utf8ToUtf16(failed + ".\n\nThe changes apply until the program ends.", text);
    MessageBoxW(sheet.window, text.c_str(), u"Settings not saved", MB_OK | MB_ICONERROR);
}

void Close(Sheet& sheet, bool ok) {
    if (ok && !LeaveCurrent(sheet))
        return;
    for (const Page& page : sheet.pages) {
        if (page.window)
            Notify(page.window, sheet.window, ok ? PSN_APPLY : PSN_RESET);
    }
    TellFailedSave(sheet);
    EndDialog(sheet.window, ok ? 1 : 0);
}

INT_PTR OnCommand(Sheet& sheet, WPARAM wParam) {
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        Close(sheet, LOWORD(wParam) == IDOK);
        return TRUE;
    }
    return FALSE;
}

INT_PTR OnSize(Sheet& sheet) {
    Layout(sheet);
    return TRUE;
}

INT_PTR OnClose(Sheet& sheet) {
    Close(sheet, false);
    return TRUE;
}

INT_PTR CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        return OnInitDialog(window, *reinterpret_cast<Sheet*>(lParam));
    Sheet* sheet = SheetOf(window);
    if (!sheet || !sheet->tabs)
        return FALSE;
    switch (message) {
        case WM_SIZE:
            return OnSize(*sheet);
        case WM_NOTIFY:
            return OnNotify(*sheet, *reinterpret_cast<const NMHDR*>(lParam));
        case WM_COMMAND:
            return OnCommand(*sheet, wParam);
        case WM_CLOSE:
            return OnClose(*sheet);
    }
    return FALSE;
}

}  // namespace

// Modal only: PSH_MODELESS is refused. Pages come as records (PSH_PROPSHEETPAGE) naming
// template resources; page handles and templates in memory (PSP_DLGINDIRECT) are not
// supported on this platform. The sheet always fills the screen, the
// handheld's look, so PSH_MAXIMIZE changes nothing.
INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) {
    if (!header || header->dwSize < sizeof(PROPSHEETHEADERW) ||
        !(header->dwFlags & PSH_PROPSHEETPAGE) || (header->dwFlags & PSH_MODELESS) ||
        header->nPages == 0 || !header->ppsp)
        return -1;
    if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback)
        header->pfnCallback(nullptr, PSCB_GETVERSION, 0);
    Sheet sheet;
    sheet.header = header;
    for (UINT i = 0; i < header->nPages; ++i) {
        Page page;
        page.record = header->ppsp[i];
        if (page.record.dwSize < sizeof(PROPSHEETPAGEW) ||
            (page.record.dwFlags & PSP_DLGINDIRECT) ||
            !ReadTemplate(page.record, page.childTemplate, page.title))
            return -1;
        if ((page.record.dwFlags & PSP_USETITLE) && page.record.pszTitle)
            page.title = page.record.pszTitle;
        sheet.pages.push_back(std::move(page));
    }
    std::vector<WORD> frame = FrameTemplate(header->pszCaption);
    qv::registry::TakeFailedSave();  // a failure from before the sheet is not the sheet's
    // Listed while open, also when the dialog's loop is left by an exception (a headless
    // script that ends while the sheet is open), so that no later sheet finds this one.
    struct Listed {
        Sheet* sheet;
        explicit Listed(Sheet* s) : sheet(s) { openSheets.push_back(sheet); }
        ~Listed() { std::erase(openSheets, sheet); }
    } listed(&sheet);
    return DialogBoxIndirectParamW(header->hInstance,
                                   reinterpret_cast<LPCDLGTEMPLATEW>(frame.data()),
                                   header->hwndParent, SheetProc, reinterpret_cast<LPARAM>(&sheet));
}
