// What the main window does with a command, by its identifier (the low 16 bits of wParam),
// and with the platform's help request. Start reading at OnCommand.
#include "shell/commands.h"

#include "settings/options_sheet.h"
#include "shell/main_window.h"
#include "snapshot/snapshot_files.h"

namespace {

LRESULT OnOk() {
    SendMessageW(appState.mainWindow, WM_CLOSE, 0, 0);
    return 0;
}

// Full screen is not entered again after the save dialog.
LRESULT OnCapture(WORD commandId) {
    SaveSnapshot(commandId);
    return 0;
}

LRESULT OnExit() {
    ShutDown(true);
    return 0;
}

LRESULT OnOptions() {
    LeaveFullScreen();
    ShowOptionsSheet();
    EnterFullScreen();
    return 0;
}

}  // namespace

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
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
    }
    return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
}

LRESULT OnHelp(HWND window) {
    return 0;
}
