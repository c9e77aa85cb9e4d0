// The clipboard: OpenClipboard, EmptyClipboard and SetClipboardData gather the forms of one
// copy, CloseClipboard hands them to the display under their MIME types (CF_DIB as
// image/bmp, a file header before the packed bitmap; the registered "PNG" as image/png).
// Registered formats are numbered from 0xC000 as on the platform. Start at CloseClipboard.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/api/base.h"
#include "platform/api/user.h"
#include "platform/display/display.h"

namespace {

constexpr UINT kFirstRegistered = 0xC000;

struct Clipboard {
    bool open = false;
    std::map<UINT, std::string> forms;  // format -> bytes
    std::map<std::u16string, UINT> registered;
};

Clipboard& Board() {
    static Clipboard board;
    return board;
}

std::u16string RegisteredName(UINT format) {
    for (const auto& [name, id] : Board().registered)
        if (id == format)
            return name;
    return {};
}

// A bitmap file of a packed bitmap: the 14-byte file header, then the block. The pixels
// start after the info header and the palette its bit count and biClrUsed give.
std::string BitmapFile(const std::string& packed) {
    if (packed.size() < 40)
        return {};
    uint32_t headerSize = 0, used = 0;
    uint16_t bitCount = 0;
    std::memcpy(&headerSize, packed.data(), 4);
    std::memcpy(&bitCount, packed.data() + 14, 2);
    std::memcpy(&used, packed.data() + 32, 4);
    const uint32_t entries = used ? used : bitCount <= 8 ? 1u << bitCount : 0;
    const uint32_t offBits = 14 + headerSize + 4 * entries;
    const uint32_t size = static_cast<uint32_t>(14 + packed.size());
    std::string file = "BM";
    for (uint32_t value : {size, 0u, offBits})
        for (int shift = 0; shift < 32; shift += 8)
            file += static_cast<char>(value >> shift);
    return file + packed;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    if (Board().open)
        return FALSE;
    Board().open = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!Board().open)
        return FALSE;
    Board().forms.clear();
    return TRUE;
}

// The block's bytes are kept and the block given back: the clipboard owns it now.
HANDLE SetClipboardData(UINT format, HANDLE memory) {
    if (!Board().open || !memory)
        return nullptr;
    const UINT size = LocalSize(memory);
    if (size == 0)
        return nullptr;
    Board().forms[format].assign(static_cast<const char*>(memory), size);
    LocalFree(memory);
    return memory;
}

BOOL CloseClipboard() {
    Clipboard& board = Board();
    if (!board.open)
        return FALSE;
    board.open = false;
    std::vector<qv::ClipboardItem> items;
    for (const auto& [format, bytes] : board.forms) {
        if (format == CF_DIB)
            items.push_back({"image/bmp", BitmapFile(bytes)});
        else if (RegisteredName(format) == u"PNG")
            items.push_back({"image/png", bytes});
    }
    board.forms.clear();
    qv::Display* display = qv::CurrentDisplay();
    return display && !items.empty() && display->SetClipboard(items) ? TRUE : FALSE;
}

UINT RegisterClipboardFormatW(LPCWSTR name) {
    if (!name || !name[0])
        return 0;
    auto& registered = Board().registered;
    auto [at, added] =
        registered.emplace(name, kFirstRegistered + static_cast<UINT>(registered.size()));
    return at->second;
}
