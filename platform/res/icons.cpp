// LoadIconW and DestroyIcon (DrawIcon is in icon_draw.cpp). An icon group (RT_GROUP_ICON) lists its
// images (a 6-byte header, then 14 bytes an image: width, height, colours, reserved, planes, bit
// count, size, RT_ICON id); the image of 32 pixels at 96 dpi, scaled to the screen's
// resolution, is taken, else the nearest to that size (the larger of two as near). Each image is a
// bitmap without file header: an info header with doubled height, the palette, the colour rows and
// the 1-bit AND mask, both bottom-up.
#include <cstdlib>
#include <tuple>

#include "module.h"
#include "platform/core/screen.h"
#include "platform/res/res_internal.h"

namespace qv::res {

namespace {

constexpr int kPreferredSize = 32;  // at 96 dpi

// The RT_ICON id of the group's best image, or 0.
uint16_t PickImage(std::span<const uint8_t> group) {
    if (group.size() < 6 || Read16(group.data() + 2) != 1)
        return 0;
    size_t count = Read16(group.data() + 4);
    const int preferred = ScaleToScreen(kPreferredSize);
    uint16_t best = 0;
    int bestSize = 0, bestBits = 0;
    for (size_t i = 0; i < count && 6 + (i + 1) * 14 <= group.size(); ++i) {
        const uint8_t* e = group.data() + 6 + i * 14;
        int size = e[0] == 0 ? 256 : e[0];
        int bits = Read16(e + 6);
        auto rank = [&](int s, int b) { return std::tuple(-std::abs(s - preferred), s, b); };
        if (best == 0 || rank(size, bits) > rank(bestSize, bestBits)) {
            best = Read16(e + 12);
            bestSize = size;
            bestBits = bits;
        }
    }
    return best;
}

int RowBytes(int width, int bits) {
    return (width * bits + 31) / 32 * 4;
}

// Decodes an image of 1, 4, 8, 24 or 32 bits. A 32-bit image's alpha below half counts as
// masked as well.
bool Decode(std::span<const uint8_t> bytes, IconImage& out) {
    if (bytes.size() < 40 || Read32(bytes.data()) < 40)
        return false;
    const uint8_t* p = bytes.data();
    uint32_t headerSize = Read32(p);
    int width = static_cast<int32_t>(Read32(p + 4));
    int height = static_cast<int32_t>(Read32(p + 8)) / 2;
    int bits = Read16(p + 14);
    uint32_t compression = Read32(p + 16);
    uint32_t used = Read32(p + 32);
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || compression != 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    size_t paletteCount = bits <= 8 ? (used ? used : 1u << bits) : 0;
    if (paletteCount > 256)
        return false;
    size_t colourStart = headerSize + paletteCount * 4;
    size_t maskStart = colourStart + size_t(RowBytes(width, bits)) * height;
    size_t end = maskStart + size_t(RowBytes(width, 1)) * height;
    if (headerSize > bytes.size() || end > bytes.size())
        return false;
    out.width = width;
    out.height = height;
    out.colour.assign(size_t(width) * height, 0);
    out.mask.assign(size_t(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = p + colourStart + size_t(height - 1 - y) * RowBytes(width, bits);
        const uint8_t* maskRow = p + maskStart + size_t(height - 1 - y) * RowBytes(width, 1);
        for (int x = 0; x < width; ++x) {
            uint32_t colour;
            bool masked = maskRow[x / 8] & (0x80 >> (x % 8));
            if (bits <= 8) {
                int shift = 8 - bits - (x * bits) % 8;
                unsigned index = (row[x * bits / 8] >> shift) & ((1u << bits) - 1);
                const uint8_t* q = index < paletteCount ? p + headerSize + index * 4 : nullptr;
                colour = q ? uint32_t(q[2]) << 16 | q[1] << 8 | q[0] : 0;
            } else {
                const uint8_t* q = row + x * (bits / 8);
                colour = uint32_t(q[2]) << 16 | q[1] << 8 | q[0];
                if (bits == 32 && q[3] < 0x80)
                    masked = true;
            }
            out.colour[size_t(y) * width + x] = colour;
            out.mask[size_t(y) * width + x] = masked;
        }
    }
    return true;
}

pixman_image_t* MakeCompositeImage(const IconImage& pixels) {
    pixman_image_t* image =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, pixels.width, pixels.height, nullptr, 0);
    if (!image)
        return nullptr;
    auto* data = pixman_image_get_data(image);
    int stride = pixman_image_get_stride(image) / 4;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            size_t i = size_t(y) * pixels.width + x;
            data[y * stride + x] = pixels.mask[i] ? 0 : 0xFF000000u | pixels.colour[i];
        }
    return image;
}

}  // namespace

const IconImage* IconImageOf(HICON icon) {
    Icon* found = Lookup<Icon>(icon);
    return found ? &found->pixels : nullptr;
}

void DestroySharedIcons(Module& module) {
    for (auto& [name, icon] : module.icons)
        Handles().Remove(icon, Kind::Icon);
    module.icons.clear();
}

}  // namespace qv::res

// The icon is shared: loading the same name again gives the same handle, and it lives as
// long as the module.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    qv::res::Module* module = qv::res::ModuleOf(instance);
    qv::res::ResId id;
    if (!module || !name || !qv::res::ResIdFromArgument(name, id))
        return nullptr;
    auto key = std::make_pair(id.ordinal, id.name);
    if (auto known = module->icons.find(key); known != module->icons.end())
        if (qv::Lookup<qv::res::Icon>(known->second))
            return known->second;
    const qv::res::ResEntry* group = module->Find({14, {}}, id);
    uint16_t imageId = group ? qv::res::PickImage(group->data) : 0;
    const qv::res::ResEntry* image = imageId ? module->Find({3, {}}, {imageId, {}}) : nullptr;
    auto icon = std::make_unique<qv::res::Icon>();
    if (!image || !qv::res::Decode(image->data, icon->pixels))
        return nullptr;
    icon->image = qv::res::MakeCompositeImage(icon->pixels);
    if (!icon->image)
        return nullptr;
    HICON handle = qv::MakeHandle<HICON>(std::move(icon));
    module->icons[key] = handle;
    return handle;
}

// Shared icons stay; destroying one succeeds and does nothing, as on the platform.
BOOL DestroyIcon(HICON icon) {
    return qv::Lookup<qv::res::Icon>(icon) ? TRUE : FALSE;
}
