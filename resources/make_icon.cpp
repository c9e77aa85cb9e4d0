// Draws the program's icon, a magnifying glass (a ring and a handle on a plain rounded
// square), and writes it as an .ico file with four images: 64, 48 and 32 pixels square at
// 24 bits (the larger for screens of 192 and 144 dpi) and 16 x 16 at 8 bits with a palette;
// or, for the desktop's icon theme and the help page, as a PNG of
// any size with the edges' coverage as alpha. Run by the build: make_icon OUTPUT.ico, or
// make_icon --png SIZE OUTPUT.png. Start reading at main().
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
    bool operator<(const Rgb& o) const {
        return (r << 16 | g << 8 | b) < (o.r << 16 | o.g << 8 | o.b);
    }
};

// One drawn image: colours, the transparency mask (true = transparent) and the covered
// share of each pixel (0..255), top row first.
struct Image {
    int size = 0;
    std::vector<Rgb> pixels;
    std::vector<bool> transparent;
    std::vector<uint8_t> coverage;
};

// The shapes, in unit coordinates over the icon, drawn bottom to top; the first that covers
// a point gives its colour.
constexpr Rgb kBackground{220, 235, 250};
constexpr Rgb kGlass{250, 253, 255};
constexpr Rgb kRing{31, 58, 95};
constexpr Rgb kHandle{107, 66, 38};
constexpr double kCentre = 0.42;
constexpr double kGlassRadius = 0.25;
constexpr double kRingRadius = 0.34;
constexpr double kCorner = 0.2;

double DistanceToSegment(double x, double y, double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0;
    double t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy);
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

bool InRoundedSquare(double x, double y) {
    double cx = std::fmin(std::fmax(x, kCorner), 1.0 - kCorner);
    double cy = std::fmin(std::fmax(y, kCorner), 1.0 - kCorner);
    return std::hypot(x - cx, y - cy) <= kCorner;
}

// The colour at a unit point, or false where the icon is transparent.
bool Sample(double x, double y, Rgb& colour) {
    if (DistanceToSegment(x, y, 0.66, 0.66, 0.86, 0.86) <= 0.08) {
        colour = kHandle;
        return true;
    }
    double r = std::hypot(x - kCentre, y - kCentre);
    if (r <= kGlassRadius) {
        colour = kGlass;
        return true;
    }
    if (r <= kRingRadius) {
        colour = kRing;
        return true;
    }
    if (InRoundedSquare(x, y)) {
        colour = kBackground;
        return true;
    }
    return false;
}

// Each pixel averages 4 x 4 samples; it is transparent when fewer than half are covered.
Image Draw(int size) {
    constexpr int kSub = 4;
    Image image;
    image.size = size;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            int covered = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    Rgb c;
                    if (Sample((px + (sx + 0.5) / kSub) / size, (py + (sy + 0.5) / kSub) / size,
                               c)) {
                        ++covered;
                        r += c.r;
                        g += c.g;
                        b += c.b;
                    }
                }
            }
            bool clear = covered * 2 < kSub * kSub;
            image.transparent.push_back(clear);
            image.coverage.push_back(static_cast<uint8_t>(covered * 255 / (kSub * kSub)));
            if (covered == 0)
                image.pixels.push_back({0, 0, 0});
            else
                image.pixels.push_back(
                    {uint8_t(r / covered), uint8_t(g / covered), uint8_t(b / covered)});
        }
    }
    return image;
}

// The colour an .ico stores for a pixel: black where the mask makes it transparent.
Rgb IcoColour(const Image& image, int index) {
    return image.transparent[index] ? Rgb{0, 0, 0} : image.pixels[index];
}

void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(v & 0xFF);
    out.push_back(v >> 8 & 0xFF);
}

void Put32(std::vector<uint8_t>& out, unsigned v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

int RowBytes(int width, int bits) {
    return (width * bits + 31) / 32 * 4;
}

// The AND mask: one bit a pixel, 1 = transparent, rows bottom-up.
void PutMask(std::vector<uint8_t>& out, const Image& image) {
    for (int y = image.size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(RowBytes(image.size, 1), 0);
        for (int x = 0; x < image.size; ++x)
            if (image.transparent[y * image.size + x])
                row[x / 8] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
}

void PutInfoHeader(std::vector<uint8_t>& out, int size, int bits, int sizeImage) {
    Put32(out, 40);
    Put32(out, size);
    Put32(out, size * 2);  // colour rows and mask rows
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, sizeImage);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
}

std::vector<uint8_t> Encode24(const Image& image) {
    int n = image.size;
    std::vector<uint8_t> out;
    PutInfoHeader(out, n, 24, (RowBytes(n, 24) + RowBytes(n, 1)) * n);
    for (int y = n - 1; y >= 0; --y) {
        std::vector<uint8_t> row(RowBytes(n, 24), 0);
        for (int x = 0; x < n; ++x) {
            Rgb c = IcoColour(image, y * n + x);
            row[x * 3] = c.b;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.r;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    PutMask(out, image);
    return out;
}

// 8 bits: the palette holds the image's own colours (at most 256 in 256 pixels), unused
// entries black.
std::vector<uint8_t> Encode8(const Image& image) {
    int n = image.size;
    std::map<Rgb, int> index;
    for (int i = 0; i < n * n; ++i)
        index.emplace(IcoColour(image, i), 0);
    std::vector<Rgb> palette;
    for (auto& [colour, i] : index) {
        i = static_cast<int>(palette.size());
        palette.push_back(colour);
    }
    palette.resize(256, Rgb{0, 0, 0});
    std::vector<uint8_t> out;
    PutInfoHeader(out, n, 8, (RowBytes(n, 8) + RowBytes(n, 1)) * n);
    for (const Rgb& c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int y = n - 1; y >= 0; --y) {
        std::vector<uint8_t> row(RowBytes(n, 8), 0);
        for (int x = 0; x < n; ++x)
            row[x] = static_cast<uint8_t>(index[IcoColour(image, y * n + x)]);
        out.insert(out.end(), row.begin(), row.end());
    }
    PutMask(out, image);
    return out;
}

struct Entry {
    int size;
    int bits;
    std::vector<uint8_t> data;
};

// The .ico layout: a 6-byte directory, a 16-byte entry per image, then the images.
std::vector<uint8_t> EncodeIco(const std::vector<Entry>& entries) {
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(entries.size()));
    size_t offset = 6 + 16 * entries.size();
    for (const Entry& e : entries) {
        out.push_back(static_cast<uint8_t>(e.size));
        out.push_back(static_cast<uint8_t>(e.size));
        out.push_back(0);  // colour count: 0 for 8 bits and more
        out.push_back(0);
        Put16(out, 1);
        Put16(out, e.bits);
        Put32(out, static_cast<unsigned>(e.data.size()));
        Put32(out, static_cast<unsigned>(offset));
        offset += e.data.size();
    }
    for (const Entry& e : entries)
        out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

// RGBA rows, the alpha the pixel's coverage.
bool WritePng(const Image& image, FILE* file) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.size, image.size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(image.size * 4);
    for (int y = 0; y < image.size; ++y) {
        for (int x = 0; x < image.size; ++x) {
            const Rgb& c = image.pixels[y * image.size + x];
            uint8_t* p = &row[x * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = image.coverage[y * image.size + x];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int pngSize = 0;
    if (argc == 4 && std::string(argv[1]) == "--png")
        pngSize = std::atoi(argv[2]);
    if (!(argc == 2 || (argc == 4 && pngSize >= 8 && pngSize <= 1024))) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico | make_icon --png SIZE OUTPUT.png\n");
        return 2;
    }
    std::string path = argv[argc - 1];
    std::string temporary = path + ".tmp";
    if (pngSize) {
        FILE* file = std::fopen(temporary.c_str(), "wb");
        bool ok = file && WritePng(Draw(pngSize), file);
        ok = file && std::fclose(file) == 0 && ok;
        if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
            std::perror(path.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
        return 0;
    }
    std::vector<Entry> entries{{64, 24, Encode24(Draw(64))},
                               {48, 24, Encode24(Draw(48))},
                               {32, 24, Encode24(Draw(32))},
                               {16, 8, Encode8(Draw(16))}};
    std::vector<uint8_t> ico = EncodeIco(entries);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::perror(temporary.c_str());
        return 1;
    }
    bool ok = std::fwrite(ico.data(), 1, ico.size(), file) == ico.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
