// The hardware button assignment. ListAppButton fills the Control page's button list;
// AssignAppButton gives back the button the program holds, writes the program's command
// into the chosen one, and registers the application key codes again around the change.
// Start reading at AssignAppButton.
#include "settings/app_button.h"

const LPCWSTR appButtonKeys[6] = {
    nullptr,
    u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C1",
    u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C2",
    u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C3",
    u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C4",
    u"SOFTWARE\\Microsoft\\Shell\\Keys\\40C5",
};

static const WCHAR programFile[] = u"Quorvex.exe";
static const DWORD nameChars = 260;
static const DWORD dataBytes = 260;
static const DWORD resetBytes = 524;
static const BYTE firstAppKey = 193;
static const BYTE lastAssignedKey = 197;
static const BYTE lastAppKey = 207;

static bool IsNameValue(const WCHAR* name) {
    static const WCHAR wanted[] = u"name";
    for (int i = 0;; ++i) {
        WCHAR c = name[i] >= u'A' && name[i] <= u'Z' ? name[i] - u'A' + u'a' : name[i];
        if (c != wanted[i])
            return false;
        if (c == 0)
            return true;
    }
}

// A key that cannot be opened or has no readable "Name" still gets an item, "Button k" with
// k the key's last digit, so that item k always stands for button k.
static void AddPlaceholder(LPCWSTR keyPath, HWND combo) {
    int length = 0;
    while (keyPath[length])
        ++length;
    WCHAR text[] = u"Button ?";
    text[7] = length > 0 ? keyPath[length - 1] : u'?';
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void ListAppButton(LPCWSTR keyPath, HWND combo) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, 0, &key) != ERROR_SUCCESS) {
        AddPlaceholder(keyPath, combo);
        return;
    }
    bool added = false;
    WCHAR name[nameChars];
    WCHAR data[dataBytes / sizeof(WCHAR) + 1];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = nameChars;
        DWORD dataSize = dataBytes;
        DWORD type;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS)
            break;
        if (!IsNameValue(name))
            continue;
        data[dataSize / sizeof(WCHAR)] = 0;  // the data is shown as text whatever its type
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(data));
        added = true;
    }
    RegCloseKey(key);
    if (!added)
        AddPlaceholder(keyPath, combo);
}

void RestoreButtonCommand(LPCWSTR keyPath) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, 0, &key) != ERROR_SUCCESS)
        return;
    BYTE buffer[resetBytes];
    DWORD size = sizeof buffer;
    DWORD type;
    if (RegQueryValueExW(key, u"ResetCmd", nullptr, &type, buffer, &size) == ERROR_SUCCESS)
        RegSetValueExW(key, u"", 0, type, buffer, size);
    RegCloseKey(key);
}

void WriteButtonCommand(LPCWSTR keyPath, LPCWSTR text) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, 0, &key) != ERROR_SUCCESS)
        return;
    DWORD length = 0;
    while (text[length])
        ++length;
    RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   (length + 1) * sizeof(WCHAR));
    RegCloseKey(key);
}

// Without the unregistering entry only the registrations are made.
void RebindAppKeys(UnregisterFunc1Proc unregisterFunc1) {
    for (UINT code = firstAppKey; code <= lastAppKey; ++code) {
        if (unregisterFunc1)
            unregisterFunc1(MOD_WIN, code);
        RegisterHotKey(nullptr, static_cast<int>(code), MOD_WIN, code);
    }
}

// The command line: a quote, the program's path, a quote. False when the path is unknown or
// longer than the buffer: a cut path would make the button start nothing.
static bool BuildCommandLine(WCHAR* command) {
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(appState.instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    command[0] = u'"';
    for (DWORD i = 0; i < length; ++i)
        command[i + 1] = path[i];
    command[length + 1] = u'"';
    command[length + 2] = 0;
    return true;
}

void AssignAppButton() {
    WCHAR command[MAX_PATH + 2];
    bool haveCommand = BuildCommandLine(command);
    BYTE held = SHGetAppKeyAssoc(programFile);
    if (held >= firstAppKey && held <= lastAssignedKey)
        RestoreButtonCommand(appButtonKeys[held - firstAppKey + 1]);
    HMODULE core = LoadLibraryW(u"coredll.dll");
    auto unregisterFunc1 =
        reinterpret_cast<UnregisterFunc1Proc>(GetProcAddressW(core, u"UnregisterFunc1"));
    RebindAppKeys(unregisterFunc1);
    int32_t button = appState.settings.Button;
    if (haveCommand && button >= 1 && button <= 5)
        WriteButtonCommand(appButtonKeys[button], command);
    RebindAppKeys(unregisterFunc1);
    FreeLibrary(core);
}
