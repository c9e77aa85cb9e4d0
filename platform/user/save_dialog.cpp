// GetSaveFileNameW: the platform's save-file dialog, made of its own controls in the plain
// look, filling the screen below the task bar with the OK in the caption. A "Name" field
// (focused when it opens), the current folder with a list of its folders (".." leads up),
// a "Type" list from the caller's filter pairs, a line for refusals, Save and Cancel. It
// starts in the caller's initial folder, else the user's Pictures folder. Start reading at
// GetSaveFileNameW, then SaveOrOpen.
#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/api/commdlg.h"
#include "platform/core/replacing_file.h"
#include "platform/core/utf.h"
#include "platform/user/dialog.h"
#include "save_names.h"
#include "template_writer.h"

namespace qv::user {

namespace {

// Item ids, the platform's public numbers of the file dialog's parts.
enum : WORD {
    kFolderPath = 0x440,   // stc1
    kTypeLabel = 0x441,    // stc2
    kNameLabel = 0x442,    // stc3
    kFolderLabel = 0x443,  // stc4
    kMessage = 0x444,      // stc5: why a name was refused
    kFileList = 0x460,     // lst1: on a card, the files of the chosen type
    kFolderList = 0x461,   // lst2
    kTypeList = 0x470,     // cmb1
    kNameField = 0x480,    // edt1
};

constexpr char16_t kUp[] = u"..";
// The dialog's size as a card, in dialog units.
constexpr int kCardWidth = 360, kCardHeight = 260;

// The dialog's parts, in tab order, placed in dialog units before the first layout (LayOut
// then fits them to the screen).
struct Part {
    WORD classOrdinal;
    WORD id;
    const char16_t* text;
    DWORD style;
    short x, y, cx, cy;
};

// clang-format off
constexpr Part kParts[] = {
    // class                     id            text        style                                             x    y    cx   cy
    {QV_CLASS_ORDINAL_STATIC,   kNameLabel,   u"Name:",   SS_LEFT,                                          4,   3,   60,  10},
    {QV_CLASS_ORDINAL_EDIT,     kNameField,   u"",        WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,          4,   13,  192, 12},
    {QV_CLASS_ORDINAL_STATIC,   kFolderLabel, u"Folder:", SS_LEFT,                                          4,   28,  30,  10},
    {QV_CLASS_ORDINAL_STATIC,   kFolderPath,  u"",        SS_LEFTNOWORDWRAP | SS_NOPREFIX,                  34,  28,  162, 10},
    {QV_CLASS_ORDINAL_LISTBOX,  kFolderList,  u"",        WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 4,   38,  192, 90},
    {QV_CLASS_ORDINAL_STATIC,   kTypeLabel,   u"Type:",   SS_LEFT,                                          4,   132, 30,  10},
    {QV_CLASS_ORDINAL_COMBOBOX, kTypeList,    u"",        CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,       34,  130, 162, 60},
    {QV_CLASS_ORDINAL_STATIC,   kMessage,     u"",        SS_LEFT | SS_NOPREFIX,                            4,   146, 192, 20},
    {QV_CLASS_ORDINAL_BUTTON,   IDOK,         u"Save",    BS_DEFPUSHBUTTON | WS_TABSTOP,                    92,  180, 50,  14},
    {QV_CLASS_ORDINAL_BUTTON,   IDCANCEL,     u"Cancel",  BS_PUSHBUTTON | WS_TABSTOP,                       146, 180, 50,  14},
};
// clang-format on

struct SaveDialog {
    OPENFILENAMEW* info;
    std::string home;
    std::string folder;                   // shown now
    std::vector<std::string> subfolders;  // listed after ".." (when there is a way up)
    bool hasUp;
    std::vector<std::u16string> files;  // on a card: the files listed beside the folders
};

// The last refusal's code for CommDlgExtendedError; 0 after a name was taken.
DWORD lastError = 0;
// The open save dialogs (one, unless a caller nests them).
std::unordered_map<HWND, SaveDialog*> openDialogs;

std::u16string ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    std::u16string text(static_cast<size_t>(SendMessageW(item, WM_GETTEXTLENGTH, 0, 0)) + 1, u'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Refuse(HWND dialog, const std::u16string& why) {
    SetDlgItemTextW(dialog, kMessage, why.c_str());
    FocusDialogControl(dialog, GetDlgItem(dialog, kNameField));
}

// The pattern string of the chosen type ("*.bmp"), "" when there is none.
std::string ChosenPatterns(HWND dialog, const OPENFILENAMEW& info) {
    const LRESULT chosen = SendDlgItemMessageW(dialog, kTypeList, CB_GETCURSEL, 0, 0);
    LRESULT index = 0;
    for (LPCWSTR at = info.lpstrFilter; chosen >= 0 && at && at[0]; ++index) {
        at += std::u16string_view(at).size() + 1;
        if (!at[0])
            break;
        const std::u16string_view patterns(at);
        if (index == chosen)
            return ToUtf8(std::u16string(patterns));
        at += patterns.size() + 1;
    }
    return "";
}

// On a card, the existing files of the chosen type in the folder shown, to pick a name from.
void ShowFiles(HWND dialog, SaveDialog& s) {
    HWND list = GetDlgItem(dialog, kFileList);
    if (!list)
        return;
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    s.files.clear();
    for (const std::string& name : FilesOf(s.folder, ChosenPatterns(dialog, *s.info))) {
        std::u16string wide;
        if (!Utf8ToUtf16(name, wide))
            continue;
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        s.files.push_back(std::move(wide));
    }
}

void TakeChosenFile(HWND dialog, const SaveDialog& s) {
    const LRESULT at = SendDlgItemMessageW(dialog, kFileList, LB_GETCURSEL, 0, 0);
    if (at >= 0 && static_cast<size_t>(at) < s.files.size())
        SetDlgItemTextW(dialog, kNameField, s.files[static_cast<size_t>(at)].c_str());
}

// Lists the folders at `folder` (names that have no UTF-16 form are left out).
void ShowFolder(HWND dialog, SaveDialog& s, const std::string& folder) {
    s.folder = folder;
    s.hasUp = folder != "/";
    s.subfolders.clear();
    HWND list = GetDlgItem(dialog, kFolderList);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    if (s.hasUp)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kUp));
    for (std::string& name : SubfoldersOf(folder)) {
        std::u16string wide;
        if (!Utf8ToUtf16(name, wide))
            continue;
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        s.subfolders.push_back(std::move(name));
    }
    SetDlgItemTextW(dialog, kFolderPath, ToUtf16(folder).c_str());
    SetDlgItemTextW(dialog, kMessage, u"");
    ShowFiles(dialog, s);
}

void OpenSelectedFolder(HWND dialog, SaveDialog& s) {
    int at = static_cast<int>(SendDlgItemMessageW(dialog, kFolderList, LB_GETCURSEL, 0, 0));
    if (at < 0)
        return;
    if (s.hasUp && at == 0) {
        ShowFolder(dialog, s, FolderOf(s.folder));
        return;
    }
    size_t index = static_cast<size_t>(at - (s.hasUp ? 1 : 0));
    if (index < s.subfolders.size())
        ShowFolder(
            dialog, s,
            s.folder == "/" ? "/" + s.subfolders[index] : s.folder + "/" + s.subfolders[index]);
}

// The extension of the chosen type's first pattern when it is a plain "*.ext", else empty.
std::u16string ChosenTypeExtension(HWND dialog, const OPENFILENAMEW& info) {
    LRESULT chosen = SendDlgItemMessageW(dialog, kTypeList, CB_GETCURSEL, 0, 0);
    for (LPCWSTR at = info.lpstrFilter; at && at[0] && chosen >= 0; --chosen) {
        at += std::u16string_view(at).size() + 1;
        if (!at[0])
            break;
        const std::u16string_view patterns(at);
        at += patterns.size() + 1;
        if (chosen > 0)
            continue;
        const std::u16string_view first = patterns.substr(0, patterns.find(u';'));
        if (first.size() > 2 && first.substr(0, 2) == u"*." &&
            first.find_first_of(u"*?.", 2) == std::u16string_view::npos)
            return std::u16string(first.substr(2));
    }
    return {};
}

// A new type puts its extension on the typed name in place of the one it has; a name
// without an extension gets it when it is saved.
void OnTypeChanged(HWND dialog, const OPENFILENAMEW& info) {
    const std::u16string extension = ChosenTypeExtension(dialog, info);
    std::u16string name = ItemText(dialog, kNameField);
    const size_t slash = name.rfind(u'/');
    const size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind(u'.');
    if (extension.empty() || dot == std::u16string::npos || dot <= nameAt)
        return;
    name.replace(dot + 1, std::u16string::npos, extension);
    SetDlgItemTextW(dialog, kNameField, name.c_str());
}

// The chosen path into the caller's structure: the buffer, the offsets of the name and its
// extension, the name alone when asked, the type chosen.
void Deliver(HWND dialog, SaveDialog& s, const std::u16string& path) {
    OPENFILENAMEW& info = *s.info;
    std::copy(path.begin(), path.end(), info.lpstrFile);
    info.lpstrFile[path.size()] = 0;
    const size_t slash = path.rfind(u'/');
    const size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind(u'.');
    info.nFileOffset = static_cast<WORD>(nameAt);
    info.nFileExtension =
        static_cast<WORD>(dot != std::u16string::npos && dot > nameAt ? dot + 1 : 0);
    if (info.lpstrFileTitle && info.nMaxFileTitle > 0) {
        const std::u16string name = path.substr(nameAt);
        const size_t n = name.copy(info.lpstrFileTitle, info.nMaxFileTitle - 1);
        info.lpstrFileTitle[n] = 0;
    }
    const LRESULT type = SendDlgItemMessageW(dialog, kTypeList, CB_GETCURSEL, 0, 0);
    if (type >= 0)
        info.nFilterIndex = static_cast<DWORD>(type + 1);
    lastError = 0;
    EndDialog(dialog, TRUE);
}

// Save, Enter or the caption's OK: with the folder list focused and an item chosen, that
// folder opens; otherwise the typed name is taken, or refused with the reason in the dialog.
void SaveOrOpen(HWND dialog, SaveDialog& s) {
    HWND list = GetDlgItem(dialog, kFolderList);
    if (GetFocus() == list && SendMessageW(list, LB_GETCURSEL, 0, 0) >= 0) {
        OpenSelectedFolder(dialog, s);
        return;
    }
    const std::u16string typed = ItemText(dialog, kNameField);
    std::string name;
    if (typed.empty()) {
        Refuse(dialog, u"Type a name for the file.");
        return;
    }
    if (!Utf16ToUtf8(typed, name) || name.find('\0') != std::string::npos) {
        lastError = FNERR_INVALIDFILENAME;
        Refuse(dialog, u"This name cannot be used for a file.");
        return;
    }
    // As on the platform, a caller's default extension gives way to the chosen type's.
    std::u16string typeExtension = ChosenTypeExtension(dialog, *s.info);
    if (typeExtension.empty() && s.info->lpstrDefExt)
        typeExtension = s.info->lpstrDefExt;
    const std::string extension = s.info->lpstrDefExt ? ToUtf8(typeExtension) : "";
    const std::string path = PathFromTypedName(name, s.folder, s.home, extension);
    if (IsFolder(path)) {
        ShowFolder(dialog, s, path);
        SetDlgItemTextW(dialog, kNameField, u"");
        FocusDialogControl(dialog, GetDlgItem(dialog, kNameField));
        return;
    }
    // "newdir/" names a folder, which is missing: not a file "newdir.bmp".
    if (name.back() == '/') {
        Refuse(dialog, u"The folder " + typed + u" does not exist.");
        return;
    }
    const std::string folder = FolderOf(path);
    if ((s.info->Flags & OFN_PATHMUSTEXIST) && !IsFolder(folder)) {
        Refuse(dialog, u"The folder " + ToUtf16(folder) + u" does not exist.");
        return;
    }
    const std::string fileName = path.substr(path.rfind('/') + 1);
    if (fileName.size() > NAME_MAX) {
        lastError = FNERR_INVALIDFILENAME;
        Refuse(dialog, u"The name is too long: a file name may have at most " +
                           ToUtf16(std::to_string(NAME_MAX)) + u" bytes.");
        return;
    }
    switch (TargetAt(path)) {
        case Target::NotAFile:
            Refuse(dialog, ToUtf16(fileName) +
                               u" is a device, pipe or socket, not a file: choose another name.");
            return;
        case Target::ReadOnly:
            Refuse(dialog, ToUtf16(fileName) + u" is read-only: choose another name.");
            return;
        case Target::Replaceable:
            break;
    }
    std::u16string wide;
    if (!Utf8ToUtf16(path, wide)) {
        lastError = FNERR_INVALIDFILENAME;
        Refuse(dialog, u"This name cannot be used for a file.");
        return;
    }
    if (wide.size() + 1 > s.info->nMaxFile) {
        lastError = FNERR_BUFFERTOOSMALL;
        Refuse(dialog, u"The name is too long: the whole path may have at most " +
                           ToUtf16(std::to_string(s.info->nMaxFile - 1)) + u" characters.");
        return;
    }
    Deliver(dialog, s, wide);
}

// The filter's display texts: every first string of the pairs.
void FillTypes(HWND dialog, const OPENFILENAMEW& info) {
    HWND types = GetDlgItem(dialog, kTypeList);
    for (LPCWSTR at = info.lpstrFilter; at && at[0];) {
        const std::u16string_view shown(at);
        SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.data()));
        at += shown.size() + 1;
        if (!at[0])
            break;
        at += std::u16string_view(at).size() + 1;
    }
    const LRESULT count = SendMessageW(types, CB_GETCOUNT, 0, 0);
    const WPARAM chosen =
        info.nFilterIndex >= 1 && info.nFilterIndex <= count ? info.nFilterIndex - 1 : 0;
    SendMessageW(types, CB_SETCURSEL, chosen, 0);
}

// Places the parts in the dialog's client area, in dialog units of its font: the name at
// the top, the folder list taking what the rest leaves, the type, the refusal line and the
// buttons at the bottom.
void LayOut(HWND dialog) {
    RECT client;
    GetClientRect(dialog, &client);
    RECT u{4, 3, 30, 10};  // margin x, margin y, label width, line height
    MapDialogRect(dialog, &u);
    RECT v{50, 14, 0, 12};  // button width, button height, -, field height
    MapDialogRect(dialog, &v);
    RECT w{0, 20, 0, 0};  // -, the refusal's two lines
    MapDialogRect(dialog, &w);
    const int mx = u.left, my = u.top, label = u.right, line = u.bottom;
    const int width = client.right - 2 * mx;
    const int buttonWidth = v.left, buttonHeight = v.top, field = v.bottom, refusal = w.top;
    auto place = [&](int id, int x, int y, int w, int h) {
        MoveWindow(GetDlgItem(dialog, id), x, y, std::max(0, w), std::max(0, h), TRUE);
    };
    int y = my;
    place(kNameLabel, mx, y, width, line);
    y += line;
    place(kNameField, mx, y, width, field);
    y += field + my;
    place(kFolderLabel, mx, y, label, line);
    place(kFolderPath, mx + label, y, width - label, line);
    y += line;
    const int buttonsTop = client.bottom - my - buttonHeight;
    const int refusalTop = buttonsTop - my - refusal;
    const int typeTop = refusalTop - my - field;
    if (HWND files = GetDlgItem(dialog, kFileList)) {
        // On a card the files stand beside the folders, each list half the width.
        const int half = (width - mx) / 2;
        place(kFolderList, mx, y, half, typeTop - my - y);
        MoveWindow(files, 2 * mx + half, y, width - mx - half, std::max(0, typeTop - my - y), TRUE);
    } else {
        place(kFolderList, mx, y, width, typeTop - my - y);
    }
    place(kTypeLabel, mx, typeTop + (field - line) / 2, label, line);
    place(kTypeList, mx + label, typeTop, width - label, field * 5);
    place(kMessage, mx, refusalTop, width, refusal);
    place(IDCANCEL, client.right - mx - buttonWidth, buttonsTop, buttonWidth, buttonHeight);
    place(IDOK, client.right - 2 * (mx + buttonWidth), buttonsTop, buttonWidth, buttonHeight);
}

INT_PTR OnInitDialog(HWND dialog, LPARAM lParam) {
    SaveDialog& s = *reinterpret_cast<SaveDialog*>(lParam);
    openDialogs[dialog] = &s;
    // As a card, room for a list that shows what the folders hold.
    if (LargeScreen()) {
        RECT card{0, 0, kCardWidth, kCardHeight};
        MapDialogRect(dialog, &card);
        SetCardSize(dialog, card.right, card.bottom);
        HWND files = CreateWindowExW(
            0, u"ListBox", u"",
            WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 0, 0, 0,
            dialog, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kFileList)), nullptr, nullptr);
        SendMessageW(files, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    }
    FitDialogToScreen(dialog, ScreenFit::BelowTaskBar);
    const OPENFILENAMEW& info = *s.info;
    const std::u16string_view given(
        info.lpstrFile,
        std::find(info.lpstrFile, info.lpstrFile + info.nMaxFile, u'\0') - info.lpstrFile);
    // No more can be typed than the caller's buffer holds beside its terminating zero.
    SendDlgItemMessageW(dialog, kNameField, EM_LIMITTEXT, std::max<DWORD>(1, info.nMaxFile - 1), 0);
    if (given.size() < info.nMaxFile)
        SetDlgItemTextW(dialog, kNameField, std::u16string(given).c_str());
    FillTypes(dialog, info);
    std::string start;
    if (!info.lpstrInitialDir || !Utf16ToUtf8(info.lpstrInitialDir, start) || !IsFolder(start))
        start = PicturesFolder();
    ShowFolder(dialog, s, start);
    FocusDialogControl(dialog, GetDlgItem(dialog, kNameField));
    return FALSE;
}

INT_PTR OnCommand(HWND dialog, SaveDialog& s, WPARAM wParam) {
    switch (LOWORD(wParam)) {
        case IDOK:
            SaveOrOpen(dialog, s);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, FALSE);
            return TRUE;
        case kFolderList:
            if (HIWORD(wParam) == LBN_DBLCLK)
                OpenSelectedFolder(dialog, s);
            return TRUE;
        case kFileList:
            if (HIWORD(wParam) == LBN_SELCHANGE)
                TakeChosenFile(dialog, s);
            return TRUE;
        case kTypeList:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                OnTypeChanged(dialog, *s.info);
                ShowFiles(dialog, s);
            }
            return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK SaveDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        return OnInitDialog(dialog, lParam);
    auto found = openDialogs.find(dialog);
    if (found == openDialogs.end())
        return FALSE;
    switch (message) {
        case WM_SIZE:
            LayOut(dialog);
            return TRUE;
        case WM_COMMAND:
            return OnCommand(dialog, *found->second, wParam);
        case WM_DESTROY:
            openDialogs.erase(found);
            return FALSE;
    }
    return FALSE;
}

}  // namespace

}  // namespace qv::user

using namespace qv::user;

// Not asked: an existing file is given back without a question (OFN_OVERWRITEPROMPT is not
// offered), and no read-only box is shown.
BOOL GetSaveFileNameW(OPENFILENAMEW* info) {
    lastError = 0;
    if (!info || info->lStructSize != sizeof(OPENFILENAMEW)) {
        lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!info->lpstrFile || info->nMaxFile == 0) {
        lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    TemplateWriter writer(WS_POPUP | WS_CAPTION, WS_EX_CAPTIONOKBTN, 200, 200,
                          info->lpstrTitle ? info->lpstrTitle : u"Save As", 8, u"MS Shell Dlg");
    for (const Part& part : kParts)
        writer.Item(part.classOrdinal, part.id, part.text, part.style, part.x, part.y, part.cx,
                    part.cy);
    SaveDialog state{info, HomeFolder(), "", {}, false, {}};
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), writer.Template(), info->hwndOwner,
                                SaveDialogProc, reinterpret_cast<LPARAM>(&state));
    return result > 0 ? TRUE : FALSE;
}

DWORD CommDlgExtendedError() {
    return lastError;
}
