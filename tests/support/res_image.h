// A .res image built by hand, for tests of the resource reader and of what reads resources.
// Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// A .res image built by hand: the leading empty entry, then entries of the given type,
// name and language.
class ResImage {
public:
    ResImage() { Add(0, u"", 0, u"", 0, {}); }

    void Add(uint16_t type, std::u16string typeName, uint16_t name, std::u16string nameName,
             uint16_t language, std::vector<uint8_t> data) {
        std::vector<uint8_t> header;
        auto put16 = [&](uint16_t v) {
            header.insert(header.end(), {uint8_t(v), uint8_t(v >> 8)});
        };
        auto putId = [&](uint16_t ordinal, const std::u16string& text) {
            if (text.empty()) {
                put16(0xFFFF);
                put16(ordinal);
                return;
            }
            for (char16_t c : text)
                put16(c);
            put16(0);
        };
        putId(type, typeName);
        putId(name, nameName);
        while (header.size() % 4)
            header.push_back(0);
        header.insert(header.end(), 16, 0);
        header[header.size() - 10] = uint8_t(language);
        header[header.size() - 9] = uint8_t(language >> 8);
        Put32(static_cast<uint32_t>(data.size()));
        Put32(static_cast<uint32_t>(header.size() + 8));
        bytes_.insert(bytes_.end(), header.begin(), header.end());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        while (bytes_.size() % 4)
            bytes_.push_back(0);
    }

    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    void Put32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes_;
};

}  // namespace qv::test
