// The local machine's first contents (see seed.h).
#include "seed.h"

#include <string>

#include "platform/api/registry.h"

namespace qv::registry {

namespace {

constexpr char16_t kKeysFolder[] = u"SOFTWARE\\Microsoft\\Shell\\Keys";

Value Text(std::u16string name, const std::u16string& text) {
    Value value{std::move(name), REG_SZ, {}};
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    value.data.assign(bytes, bytes + (text.size() + 1) * sizeof(char16_t));
    return value;
}

}  // namespace

void SeedMachine(Store& machine) {
    if (machine.View().Exists(kKeysFolder))
        return;
    for (char16_t k = u'1'; k <= u'5'; ++k) {
        std::u16string path = std::u16string(kKeysFolder) + u"\\40C" + k;
        std::u16string key = std::u16string(u"Super+F") + k;
        machine.QueueSet(path, Text(u"Name", std::u16string(u"Button ") + k + u" (" + key + u")"));
        machine.QueueSet(path, Text(u"ResetCmd", u""));
        machine.QueueSet(path, Text(u"Key", key));
    }
    machine.Flush();
}

}  // namespace qv::registry
