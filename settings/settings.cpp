// The settings record's store: LoadSettings (start-up defaults, then whatever the registry
// holds) and SaveSettings (all nine values, every time); beside them our own "Invert"
// (LoadInvert, SaveInvert). Start reading at LoadSettings.
#include "settings/settings.h"

// The nine values in the order they are read and written.
//   name: the registry value; field: where it lives in LensSettings;
//   isFlag: loaded as 1 when the stored number is non-zero.
struct StoredSetting {
    LPCWSTR name;
    int32_t LensSettings::*field;
    bool isFlag;
};

static const StoredSetting storedSettings[] = {
    {u"Horizontal", &LensSettings::Horizontal, false},
    {u"Vertical", &LensSettings::Vertical, false},
    {u"Weight", &LensSettings::Weight, false},
    {u"Shape", &LensSettings::Shape, false},
    {u"Border", &LensSettings::Border, true},
    {u"TapNHold", &LensSettings::TapNHold, true},
    {u"Docking", &LensSettings::Docking, false},
    {u"Button", &LensSettings::Button, false},
    {u"Bits", &LensSettings::Bits, false},
};

static const WCHAR settingsKey[] = u"SOFTWARE\\Veltrane\\Quorvex";
static const WCHAR invertValue[] = u"Invert";

static void SetStartupDefaults() {
    LensSettings& settings = appState.settings;
    settings.Horizontal = appState.screenWidth / 2;
    settings.Vertical = appState.screenHeight / 2;
    settings.Weight = 2;
    settings.Border = 0;
    settings.Shape = LensShape::Ellipse;
    settings.Docking = DockMode::None;
    settings.Button = 0;
    settings.TapNHold = 0;
    settings.Bits = 24;
}

static bool OpenSettingsKey(HKEY* key) {
    WCHAR noClass[] = u"";
    DWORD disposition;
    return RegCreateKeyExW(HKEY_CURRENT_USER, settingsKey, 0, noClass, 0, KEY_ALL_ACCESS, nullptr,
                           key, &disposition) == ERROR_SUCCESS;
}

// A value counts only as a REG_DWORD of exactly 4 bytes; a longer one does not fit the buffer,
// and a shorter one would leave part of the number unset, so it is not read either.
static void ReadSetting(HKEY key, const StoredSetting& setting) {
    BYTE buffer[4];
    DWORD type;
    DWORD size = sizeof buffer;
    if (RegQueryValueExW(key, setting.name, nullptr, &type, buffer, &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof buffer)
        return;
    auto stored = static_cast<int32_t>(buffer[0] | buffer[1] << 8 | buffer[2] << 16 |
                                       static_cast<uint32_t>(buffer[3]) << 24);
    if (setting.isFlag)
        stored = stored != 0 ? 1 : 0;
    appState.settings.*setting.field = stored;
}

static void WriteSetting(HKEY key, const StoredSetting& setting) {
    auto value = static_cast<uint32_t>(appState.settings.*setting.field);
    BYTE copy[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                    static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    RegSetValueExW(key, setting.name, 0, REG_DWORD, copy, sizeof copy);
}

void LoadSettings() {
    SetStartupDefaults();
    HKEY key;
    if (!OpenSettingsKey(&key))
        return;
    for (const StoredSetting& setting : storedSettings)
        ReadSetting(key, setting);
    RegCloseKey(key);
}

void SaveSettings() {
    HKEY key;
    if (!OpenSettingsKey(&key))
        return;
    for (const StoredSetting& setting : storedSettings)
        WriteSetting(key, setting);
    RegCloseKey(key);
}

void LoadInvert() {
    appState.invert = 0;
    HKEY key;
    if (!OpenSettingsKey(&key))
        return;
    BYTE buffer[4];
    DWORD type;
    DWORD size = sizeof buffer;
    if (RegQueryValueExW(key, invertValue, nullptr, &type, buffer, &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof buffer)
        appState.invert = (buffer[0] | buffer[1] | buffer[2] | buffer[3]) != 0 ? 1 : 0;
    RegCloseKey(key);
}

void SaveInvert() {
    HKEY key;
    if (!OpenSettingsKey(&key))
        return;
    const BYTE value[4] = {static_cast<BYTE>(appState.invert != 0 ? 1 : 0), 0, 0, 0};
    RegSetValueExW(key, invertValue, 0, REG_DWORD, value, sizeof value);
    RegCloseKey(key);
}
