// ParseDialogTemplate: a bounded reader over the template's bytes; every field is checked
// against the end before it is read. Start reading at ParseDialogTemplate.
#include "platform/res/dialog_template.h"

#include <cstring>

namespace qv::res {

namespace {

constexpr uint32_t kSetFont = 0x40;  // DS_SETFONT
constexpr size_t kHeaderSize = 18;
constexpr size_t kItemHeaderSize = 18;

class TemplateReader {
public:
    explicit TemplateReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Word(uint16_t& value) {
        if (bytes_.size() - at_ < 2)
            return false;
        std::memcpy(&value, bytes_.data() + at_, 2);
        at_ += 2;
        return true;
    }
    bool Dword(uint32_t& value) {
        if (bytes_.size() - at_ < 4)
            return false;
        std::memcpy(&value, bytes_.data() + at_, 4);
        at_ += 4;
        return true;
    }
    bool Short(int16_t& value) {
        uint16_t word;
        if (!Word(word))
            return false;
        value = static_cast<int16_t>(word);
        return true;
    }
    // A terminated string; false when the end comes first.
    bool Text(std::u16string& text) {
        text.clear();
        for (;;) {
            uint16_t unit;
            if (!Word(unit))
                return false;
            if (unit == 0)
                return true;
            text.push_back(static_cast<char16_t>(unit));
        }
    }
    bool Name(DialogName& name) {
        name = DialogName{};
        uint16_t first;
        if (!Word(first))
            return false;
        if (first == 0xFFFF) {
            name.isOrdinal = true;
            return Word(name.ordinal);
        }
        if (first == 0)
            return true;
        at_ -= 2;
        return Text(name.text);
    }
    bool AlignTo4() {
        size_t aligned = (at_ + 3) & ~size_t{3};
        if (aligned > bytes_.size())
            return false;
        at_ = aligned;
        return true;
    }
    bool Span(size_t size, std::span<const uint8_t>& out) {
        if (bytes_.size() - at_ < size)
            return false;
        out = bytes_.subspan(at_, size);
        at_ += size;
        return true;
    }
    size_t Left() const { return bytes_.size() - at_; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

bool ReadItem(TemplateReader& r, DialogItem& item) {
    if (!r.AlignTo4() || r.Left() < kItemHeaderSize)
        return false;
    r.Dword(item.style);
    r.Dword(item.exStyle);
    r.Short(item.x);
    r.Short(item.y);
    r.Short(item.cx);
    r.Short(item.cy);
    r.Word(item.id);
    if (!r.Name(item.windowClass) || !r.Name(item.title))
        return false;
    uint16_t dataSize;
    if (!r.Word(dataSize))
        return false;
    // The size counts from the size word on, the word itself included.
    if (dataSize == 0)
        return true;
    if (dataSize < 2)
        return false;
    std::span<const uint8_t> rest;
    if (!r.Span(dataSize - 2u, rest))
        return false;
    item.creationData = std::span<const uint8_t>(rest.data() - 2, dataSize);
    return true;
}

}  // namespace

bool ParseDialogTemplate(std::span<const uint8_t> bytes, DialogTemplate& out) {
    out = DialogTemplate{};
    TemplateReader r(bytes);
    if (r.Left() < kHeaderSize)
        return false;
    uint16_t count;
    r.Dword(out.style);
    r.Dword(out.exStyle);
    r.Word(count);
    r.Short(out.x);
    r.Short(out.y);
    r.Short(out.cx);
    r.Short(out.cy);
    DialogName title;
    if (!r.Name(out.menu) || !r.Name(out.windowClass) || !r.Name(title))
        return false;
    out.title = title.text;
    if (out.style & kSetFont) {
        out.hasFont = true;
        // The face name is skipped by the same rule as the other fields; an ordinal there
        // names no face.
        DialogName face;
        if (!r.Word(out.pointSize) || !r.Name(face))
            return false;
        out.face = face.text;
    }
    // Each item takes at least its fixed part, so a count that cannot fit is refused before
    // anything is reserved for it.
    if (count > r.Left() / kItemHeaderSize)
        return false;
    out.items.resize(count);
    for (DialogItem& item : out.items)
        if (!ReadItem(r, item))
            return false;
    return true;
}

const char16_t* PredefinedClassName(uint16_t ordinal) {
    // clang-format off
    static const char16_t* const kNames[] = {
        u"BUTTON", u"EDIT", u"STATIC", u"LISTBOX", u"SCROLLBAR", u"COMBOBOX",  // 0x80..0x85
    };
    // clang-format on
    if (ordinal < 0x80 || ordinal > 0x85)
        return nullptr;
    return kNames[ordinal - 0x80];
}

}  // namespace qv::res
