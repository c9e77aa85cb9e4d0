// Dialog templates built by hand in the standard layout, byte for byte as llvm-rc writes
// them (header, ordinal-or-string fields, the font part with DS_SETFONT, items on 4-byte
// boundaries, creation data), for tests of the reader, the dialog manager and the layout.
// Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// An ordinal-or-string field: an ordinal, a text, or (both empty) the empty field.
struct Field {
    bool ordinal = false;
    uint16_t value = 0;
    std::u16string text;
};
inline Field Ordinal(uint16_t value) {
    return Field{true, value, {}};
}
inline Field Text(std::u16string text) {
    return Field{false, 0, std::move(text)};
}
inline Field Empty() {
    return Field{};
}

class TemplateBuilder {
public:
    // The header; with a face name the style gets DS_SETFONT and the font part is written.
    TemplateBuilder(uint32_t style, uint32_t exStyle, int16_t x, int16_t y, int16_t cx, int16_t cy,
                    std::u16string title, uint16_t pointSize = 0, std::u16string face = u"",
                    Field menu = Empty(), Field windowClass = Empty()) {
        if (!face.empty())
            style |= 0x40;
        Put32(style);
        Put32(exStyle);
        countAt_ = bytes_.size();
        Put16(0);
        for (int16_t v : {x, y, cx, cy})
            Put16(static_cast<uint16_t>(v));
        PutField(menu);
        PutField(windowClass);
        PutField(Text(std::move(title)));
        if (!face.empty()) {
            Put16(pointSize);
            PutField(Text(std::move(face)));
        }
    }

    // One item; `creation` is the creation data after its size word (none: size word 0).
    TemplateBuilder& Item(uint32_t style, uint32_t exStyle, int16_t x, int16_t y, int16_t cx,
                          int16_t cy, uint16_t id, Field windowClass, Field title,
                          std::vector<uint8_t> creation = {}) {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        Put32(style);
        Put32(exStyle);
        for (int16_t v : {x, y, cx, cy})
            Put16(static_cast<uint16_t>(v));
        Put16(id);
        PutField(windowClass);
        PutField(title);
        Put16(creation.empty() ? 0 : static_cast<uint16_t>(creation.size() + 2));
        bytes_.insert(bytes_.end(), creation.begin(), creation.end());
        ++count_;
        bytes_[countAt_] = static_cast<uint8_t>(count_);
        bytes_[countAt_ + 1] = static_cast<uint8_t>(count_ >> 8);
        return *this;
    }

    // The item count as written, to build a template that lies about it.
    TemplateBuilder& Count(uint16_t count) {
        bytes_[countAt_] = static_cast<uint8_t>(count);
        bytes_[countAt_ + 1] = static_cast<uint8_t>(count >> 8);
        return *this;
    }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    void Put16(uint16_t v) { bytes_.insert(bytes_.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void Put32(uint32_t v) {
        Put16(static_cast<uint16_t>(v));
        Put16(static_cast<uint16_t>(v >> 16));
    }
    void PutField(const Field& f) {
        if (f.ordinal) {
            Put16(0xFFFF);
            Put16(f.value);
            return;
        }
        for (char16_t c : f.text)
            Put16(c);
        Put16(0);
    }

    std::vector<uint8_t> bytes_;
    size_t countAt_ = 0;
    uint16_t count_ = 0;
};

}  // namespace qv::test
