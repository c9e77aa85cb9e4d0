// What the main window does with a command, by its identifier (the low 16 bits of wParam),
// and with the platform's help request; the starts of the help viewer, the web browser and
// the mail program. Start reading at OnCommand.
#include "shell/commands.h"

#include <cstring>
#include <iterator>

#include "settings/options_sheet.h"
#include "shell/about_box.h"
#include "shell/desktop_keys.h"
#include "shell/main_window.h"
#include "snapshot/snapshot_files.h"

const WCHAR kWebPageAddress[] = u"https://veltrane.example";
const WCHAR kSupportMailAddress[] = u"help@veltrane.example";

namespace {

constexpr WCHAR kHelpViewer[] = u"\\Windows\\PegHelp.exe";
constexpr WCHAR kHelpFile[] = u"file:Quorvex.htm";
constexpr WCHAR kBrowser[] = u":MSPIE";
constexpr WCHAR kMailProgram[] = u":MSINBOX";
constexpr WCHAR kMailPrefix[] = u"mailto:";
constexpr WCHAR kMailSuffix[] = u"?subject=Quorvex2";
constexpr size_t kMailTextSize = 260;  // characters, terminator included

// Appends text to a terminated buffer of `size` characters, as much as fits.
void Append(WCHAR* buffer, size_t size, const WCHAR* text) {
    size_t at = 0;
    while (at < size - 1 && buffer[at])
        ++at;
    while (at < size - 1 && *text)
        buffer[at++] = *text++;
    buffer[at] = 0;
}

LRESULT OnContent() {
    LeaveFullScreen();
    StartHelp();
    return 0;
}

LRESULT OnOptions() {
    LeaveFullScreen();
    ShowOptionsSheet();
    EnterFullScreen();
    return 0;
}

LRESULT OnExit() {
    ShutDown(true);
    return 0;
}

// Full screen is not entered again after the save dialog.
LRESULT OnCapture(WORD commandId) {
    SaveSnapshot(commandId);
    return 0;
}

LRESULT OnOk() {
    SendMessageW(appState.mainWindow, WM_CLOSE, 0, 0);
    return 0;
}

// A template that cannot be found or loaded shows no box; full screen comes back all the same.
LRESULT OnAbout() {
    LeaveFullScreen();
    HRSRC found = FindResourceW(appState.instance, MAKEINTRESOURCEW(IDD_ABOUT_PORTRAIT), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(appState.instance, found) : nullptr;
    if (loaded)
        DialogBoxIndirectParamW(appState.instance, static_cast<LPCDLGTEMPLATEW>(loaded),
                                appState.mainWindow, AboutDlgProc, 0);
    EnterFullScreen();
    return 0;
}

}  // namespace

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case CMD_CONTENT:
            return OnContent();
        case CMD_EXIT:
            return OnExit();
        case CMD_OPTIONS:
            return OnOptions();
        case CMD_CAPTURE_FOREGROUND:
            return OnCapture(CMD_CAPTURE_FOREGROUND);
        case CMD_CAPTURE_BACKGROUND:
            return OnCapture(CMD_CAPTURE_BACKGROUND);
        case CMD_OK:
            return OnOk();
        case CMD_ABOUT:
            return OnAbout();
        // Our own desktop keys.
        case CMD_COPY:
        case CMD_INVERT:
        case CMD_ZOOM_IN:
        case CMD_ZOOM_OUT:
            return OnDesktopKey(LOWORD(wParam));
    }
    return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
}

LRESULT OnHelp(HWND window) {
    StartHelp();
    return 0;
}

void OpenWebPage(LPCWSTR address, HWND owner) {
    SHELLEXECUTEINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;  // differs from the platform's 60 bytes: 64-bit pointers
    info.hwnd = owner;
    info.lpFile = kBrowser;
    info.lpParameters = address;
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteEx(&info);
}

void ComposeMail(LPCWSTR mailAddress, HWND owner) {
    WCHAR text[kMailTextSize] = {};
    Append(text, kMailTextSize, kMailPrefix);
    Append(text, kMailTextSize, mailAddress);
    Append(text, kMailTextSize, kMailSuffix);
    SHELLEXECUTEINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;  // differs from the platform's 60 bytes: 64-bit pointers
    info.hwnd = owner;
    info.lpFile = kMailProgram;
    info.lpParameters = text;
    info.nShow = SW_SHOW;
    ShellExecuteEx(&info);
}

void StartHelp() {
    WCHAR commandLine[std::size(kHelpFile)];
    memcpy(commandLine, kHelpFile, sizeof kHelpFile);
    CreateProcessW(kHelpViewer, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                   nullptr);
}
