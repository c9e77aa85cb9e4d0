// ParseMenu: the menu template (RT_MENU) read into items. The template starts with a 4-byte
// header (version 0, header size); then items, each: flags word, an id word unless it is a
// pop-up, a terminated UTF-16 text; a pop-up's items follow it; MF_END marks the last item
// of each level. A command item with id 0 and no text is a separator.
#include <cstring>

#include "platform/res/res_internal.h"

namespace qv::res {

namespace {

class MenuReader {
public:
    explicit MenuReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Header() {
        uint16_t version, headerSize;
        if (!Word(version) || !Word(headerSize) || version != 0)
            return false;
        at_ += headerSize;
        return at_ <= bytes_.size();
    }

    // One level, up to and including its MF_END item; a depth limit stops a forged template.
    bool Level(std::vector<MenuItem>& items, int depth) {
        if (depth > 16)
            return false;
        for (;;) {
            MenuItem item;
            uint16_t flags, id = 0;
            if (!Word(flags))
                return false;
            if (!(flags & MF_POPUP) && !Word(id))
                return false;
            if (!Text(item.text))
                return false;
            item.flags = flags & ~MF_END;
            item.id = id;
            if (!(flags & MF_POPUP) && id == 0 && item.text.empty())
                item.flags |= MF_SEPARATOR;
            if ((flags & MF_POPUP) && !Level(item.items, depth + 1))
                return false;
            items.push_back(std::move(item));
            if (flags & MF_END)
                return true;
        }
    }

private:
    bool Word(uint16_t& value) {
        if (at_ + 2 > bytes_.size())
            return false;
        std::memcpy(&value, bytes_.data() + at_, 2);
        at_ += 2;
        return true;
    }

    bool Text(std::u16string& text) {
        for (uint16_t c; Word(c);) {
            if (c == 0)
                return true;
            text.push_back(c);
        }
        return false;
    }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

}  // namespace

bool ParseMenu(std::span<const uint8_t> bytes, std::vector<MenuItem>& items) {
    items.clear();
    MenuReader reader(bytes);
    if (reader.Header() && reader.Level(items, 0))
        return true;
    items.clear();
    return false;
}

}  // namespace qv::res
