// The local machine's first contents (see seed.h).
#include "seed.h"

#include <string>

#include "platform/api/registry.h"
#include "platform/registry/registry_internal.h"

namespace qv::registry {

namespace {

constexpr char16_t kKeysFolder[] = u"SOFTWARE\\Microsoft\\Shell\\Keys";
// What a button's name adds to its key when the launcher cannot have it.
constexpr char16_t kTakenMark[] = u" (taken)";
constexpr char16_t kNoSuchKeyMark[] = u" (no such key)";

Value Text(std::u16string name, const std::u16string& text) {
    Value value{std::move(name), REG_SZ, {}};
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    value.data.assign(bytes, bytes + (text.size() + 1) * sizeof(char16_t));
    return value;
}

// A text value's characters without the terminating zero; "" for any other type.
std::u16string TextOf(const Value* value) {
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
        return {};
    std::u16string text(value->data.size() / sizeof(char16_t), u'\0');
    std::copy(value->data.begin(), value->data.begin() + text.size() * sizeof(char16_t),
              reinterpret_cast<BYTE*>(text.data()));
    return text.substr(0, text.find(u'\0'));
}

std::u16string ButtonPath(int button) {
    return std::u16string(kKeysFolder) + u"\\40C" + static_cast<char16_t>(u'0' + button);
}

}  // namespace

std::u16string ButtonName(std::u16string_view key, KeyState state) {
    std::u16string name(key);
    if (state == KeyState::Taken)
        name += kTakenMark;
    else if (state == KeyState::NoSuchKey)
        name += kNoSuchKeyMark;
    return name;
}

bool IsButtonName(std::u16string_view shown, std::u16string_view key) {
    if (shown.starts_with(u"Button ") && shown.ends_with(u")"))
        return true;
    for (std::u16string_view mark : {kTakenMark, kNoSuchKeyMark}) {
        if (shown.ends_with(mark))
            shown.remove_suffix(mark.size());
    }
    return !shown.empty() && (shown == key || (shown.find(u'+') != std::u16string_view::npos &&
                                               shown.find(u' ') == std::u16string_view::npos));
}

void SeedMachine(Store& machine) {
    if (!machine.View().Exists(kKeysFolder)) {
        for (int button = 1; button <= 5; ++button) {
            std::u16string key =
                kDefaultKeyPrefix + std::u16string(1, static_cast<char16_t>(u'0' + button));
            machine.QueueSet(ButtonPath(button), Text(u"Name", ButtonName(key, KeyState::Free)));
            machine.QueueSet(ButtonPath(button), Text(u"ResetCmd", u""));
            machine.QueueSet(ButtonPath(button), Text(u"Key", key));
        }
        machine.Flush();
        return;
    }
    // A "Key" changed since the platform made its "Name": the name shows the new key, with no
    // mark until the launcher has tried it. A name of the user's own is left as it is.
    bool changed = false;
    for (int button = 1; button <= 5; ++button) {
        const KeyNode* node = machine.View().Find(ButtonPath(button));
        const Value* name = node ? node->Find(u"Name") : nullptr;
        if (!name)
            continue;
        const std::u16string key = TextOf(node->Find(u"Key"));
        const std::u16string shown = TextOf(name);
        if (!IsButtonName(shown, key) || shown == ButtonName(key, KeyState::Free) ||
            shown == ButtonName(key, KeyState::Taken) ||
            shown == ButtonName(key, KeyState::NoSuchKey))
            continue;
        machine.QueueSet(ButtonPath(button), Text(u"Name", ButtonName(key, KeyState::Free)));
        changed = true;
    }
    if (changed)
        machine.Flush();
}

}  // namespace qv::registry
