// Dialog templates written in memory, in the standard layout the dialog manager reads from
// resources: for the platform's own dialogs (the message box, the save-file dialog), which
// have no resource of their own. Header-only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/api/dialogs.h"

namespace qv::user {

class TemplateWriter {
public:
    // The header with DS_SETFONT and the font part; no menu, the dialog class.
    TemplateWriter(DWORD style, DWORD exStyle, short cx, short cy, std::u16string_view title,
                   WORD pointSize, std::u16string_view face) {
        Put32(style | DS_SETFONT);
        Put32(exStyle);
        countAt_ = bytes_.size();
        Put16(0);
        for (short v : {short{0}, short{0}, cx, cy})
            Put16(static_cast<WORD>(v));
        Put16(0);  // no menu
        Put16(0);  // the dialog class
        PutText(title);
        Put16(pointSize);
        PutText(face);
    }

    // An item of a predefined class (QV_CLASS_ORDINAL_...), placed in dialog units.
    TemplateWriter& Item(WORD classOrdinal, WORD id, std::u16string_view text, DWORD style, short x,
                         short y, short cx, short cy) {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        Put32(style | WS_CHILD | WS_VISIBLE);
        Put32(0);
        for (short v : {x, y, cx, cy})
            Put16(static_cast<WORD>(v));
        Put16(id);
        Put16(0xFFFF);
        Put16(classOrdinal);
        PutText(text);
        Put16(0);  // no creation data
        ++count_;
        bytes_[countAt_] = static_cast<uint8_t>(count_);
        bytes_[countAt_ + 1] = static_cast<uint8_t>(count_ >> 8);
        return *this;
    }

    LPCDLGTEMPLATEW Template() const { return reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()); }

private:
    void Put16(WORD v) {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Put32(DWORD v) {
        Put16(static_cast<WORD>(v));
        Put16(static_cast<WORD>(v >> 16));
    }
    void PutText(std::u16string_view text) {
        for (char16_t c : text)
            Put16(c);
        Put16(0);
    }

    std::vector<uint8_t> bytes_;
    size_t countAt_ = 0;
    WORD count_ = 0;
};

}  // namespace qv::user
