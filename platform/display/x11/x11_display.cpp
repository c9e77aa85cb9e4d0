// The X11 display: the connection and its error handlers, the capture of the root window,
// the one top-level window, presenting damaged rectangles (MIT-SHM where offered), waiting
// for input, full screen. Start at OpenDisplay at the bottom; input translation is in
// x11_input.cpp, finding other instances in x11_peers.cpp.
#include "platform/display/x11/x11_display.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/screen.h"
#include "x11_internal.h"

namespace qv::x11 {

namespace {

// Same order as the fields of Atoms.
const char* const kAtomNames[] = {
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_ACTIVE_WINDOW",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_ICON",
    "_QUORVEX_CLASS",
    "_QUORVEX_TITLE",
    "_QUORVEX_ACTIVATE",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_QUORVEX_KEYS",
    "_NET_WM_FULLSCREEN_MONITORS",
};
static_assert(sizeof(kAtomNames) / sizeof(kAtomNames[0]) + 1 == sizeof(Atoms) / sizeof(Atom));

constexpr long kWindowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                               Button1MotionMask | KeyPressMask | KeyReleaseMask |
                               StructureNotifyMask | FocusChangeMask;

// How long the first present waits for the window to be mapped and exposed; a window
// manager that never maps it must not hang the program.
constexpr int64_t kMapWaitMs = 3000;

// The last protocol error seen since an ErrorTrap began (Xlib's handlers carry no context).
int lastError = 0;

int OnProtocolError(::Display*, XErrorEvent* error) {
    lastError = error->error_code;
    return 0;
}

// The connection is gone; Xlib does not let the handler return, so the program ends here.
// Nothing is written on the way out: the stores change only by atomic renames.
int OnConnectionLost(::Display* display) {
    std::fprintf(stderr, "quorvex: lost the connection to the X display %s\n",
                 DisplayString(display));
    _exit(1);
}

uint64_t MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
}

bool HostIsLittleEndian() {
    const uint16_t probe = 1;
    return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

const char* VisualClassName(int c) {
    switch (c) {
        case StaticGray:
            return "StaticGray";
        case GrayScale:
            return "GrayScale";
        case StaticColor:
            return "StaticColor";
        case PseudoColor:
            return "PseudoColor";
        case TrueColor:
            return "TrueColor";
        case DirectColor:
            return "DirectColor";
    }
    return "unknown";
}

// Copies a rectangle between two 32-bit images; `opaque` sets the top byte, for a 32-bit
// visual where it is alpha.
void CopyRect(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int x, int y, int w,
              int h, bool opaque) {
    for (int row = y; row < y + h; ++row) {
        const auto* src = reinterpret_cast<const uint32_t*>(from + size_t(row) * fromStride) + x;
        auto* dst = reinterpret_cast<uint32_t*>(to + size_t(row) * toStride) + x;
        if (!opaque) {
            std::memcpy(dst, src, size_t(w) * 4);
            continue;
        }
        for (int i = 0; i < w; ++i)
            dst[i] = src[i] | 0xff000000u;
    }
}

}  // namespace

// Traps nest: an inner trap keeps what the outer one had caught before it began.
ErrorTrap::ErrorTrap(::Display* display) : display_(display) {
    XSync(display_, False);
    outer_ = lastError;
    lastError = 0;
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    lastError = outer_;
}

bool ErrorTrap::Ok() {
    XSync(display_, False);
    return lastError == 0;
}

std::string ErrorTrap::ErrorName() {
    XSync(display_, False);
    if (lastError == 0)
        return {};
    char text[128] = {0};
    XGetErrorText(display_, lastError, text, sizeof text);
    std::string name = text;
    // Xlib adds an explanation in brackets after the name.
    return name.substr(0, name.find(" ("));
}

namespace {

// The resolutions a dialog font may be sized for; outside them a figure is taken as unset.
constexpr int kMinDpi = 24;
constexpr int kMaxDpi = 960;

// The desktop's font resolution: "Xft.dpi: N" among the resources the server holds (as
// xrdb sets them), else 0. Fractions are dropped; nonsense counts as unset.
int XftDpi(::Display* connection) {
    const char* resources = XResourceManagerString(connection);
    if (!resources)
        return 0;
    std::string text = resources;
    const std::string key = "Xft.dpi:";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(at, key.size(), key) == 0) {
            int dpi = std::atoi(text.c_str() + at + key.size());
            return dpi >= kMinDpi && dpi <= kMaxDpi ? dpi : 0;
        }
        at = end + 1;
    }
    return 0;
}

// A monitor's own resolution from the physical width RandR reports, else 96. A screen that
// is one monitor keeps 96: its reported size is often the server's guess, not the glass.
int MonitorDpi(const Monitor& monitor) {
    constexpr int kDefault = 96;
    if (monitor.index < 0 || monitor.mmWidth <= 0)
        return kDefault;
    const int dpi = int((monitor.width * 254L + monitor.mmWidth * 5L) / (monitor.mmWidth * 10L));
    return dpi >= kMinDpi && dpi <= kMaxDpi ? dpi : kDefault;
}

}  // namespace

X11Display::X11Display(::Display* connection, std::string name)
    : display_(connection),
      name_(std::move(name)),
      screenNumber_(DefaultScreen(connection)),
      root_(RootWindow(connection, screenNumber_)) {
    pixman_region32_init(&exposed_);
    XInternAtoms(display_, const_cast<char**>(kAtomNames), int(std::size(kAtomNames)), False,
                 reinterpret_cast<Atom*>(&atoms_));
    atoms_.quorvexSelection =
        XInternAtom(display_, ("_QUORVEX_S" + std::to_string(screenNumber_)).c_str(), False);
    monitor_ = MonitorUnderPointer(display_, screenNumber_);
    width_ = monitor_.width;
    height_ = monitor_.height;
    // The desktop's font setting wins; without one, dialogs follow the monitor's own scale.
    dpi_ = XftDpi(display_);
    if (dpi_ == 0)
        dpi_ = MonitorDpi(monitor_);
    int randrError = 0;
    if (XRRQueryExtension(display_, &randrEvent_, &randrError))
        XRRSelectInput(display_, root_, RRScreenChangeNotifyMask);
    else
        randrEvent_ = -1;
    // Key repeat then gives repeated presses without releases between them, as on the
    // platform.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    if (const char* path = std::getenv("QV_X11_PRESENT_LOG"); path && *path)
        log_ = std::fopen(path, "a");
}

X11Display::~X11Display() {
    if (announced_)
        WithdrawMainWindow();
    if (inputContext_)
        XDestroyIC(inputContext_);
    if (inputMethod_)
        XCloseIM(inputMethod_);
    for (auto& [id, surface] : surfaces_)
        FreeOnServer(surface);
    if (capture_)
        XFreePixmap(display_, capture_);
    if (windowPicture_)
        XRenderFreePicture(display_, windowPicture_);
    if (gc_)
        XFreeGC(display_, gc_);
    if (copyGc_)
        XFreeGC(display_, copyGc_);
    if (window_)
        XDestroyWindow(display_, window_);
    FreeStaging();
    XCloseDisplay(display_);
    if (screen_)
        pixman_image_unref(screen_);
    pixman_region32_fini(&exposed_);
    if (log_)
        std::fclose(log_);
}

bool X11Display::CheckVisual(std::string& error) {
    visual_ = DefaultVisual(display_, screenNumber_);
    depth_ = DefaultDepth(display_, screenNumber_);
    int bitsPerPixel = 0;
    int formats = 0;
    if (XPixmapFormatValues* list = XListPixmapFormats(display_, &formats)) {
        for (int i = 0; i < formats; ++i) {
            if (list[i].depth == depth_)
                bitsPerPixel = list[i].bits_per_pixel;
        }
        XFree(list);
    }
    const bool usable = visual_->c_class == TrueColor && (depth_ == 24 || depth_ == 32) &&
                        bitsPerPixel == 32 && visual_->red_mask == 0xff0000 &&
                        visual_->green_mask == 0x00ff00 && visual_->blue_mask == 0x0000ff;
    if (usable)
        return true;
    error = "the X display " + name_ + " has a " + std::to_string(depth_) + "-bit " +
            VisualClassName(visual_->c_class) +
            " screen; Quorvex needs a 24-bit or 32-bit TrueColor screen (8 bits per colour)";
    return false;
}

// One screen-sized image: in shared memory when the server offers MIT-SHM and can attach
// it (a remote server refuses with BadAccess), in ordinary memory otherwise.
void X11Display::SetUpStaging() {
    const int serverOrder = ImageByteOrder(display_);
    const int hostOrder = HostIsLittleEndian() ? LSBFirst : MSBFirst;
    if (XShmQueryExtension(display_) && serverOrder == hostOrder) {
        staging_ =
            XShmCreateImage(display_, visual_, depth_, ZPixmap, nullptr, &shm_, width_, height_);
        if (staging_) {
            shm_.shmid =
                shmget(IPC_PRIVATE, size_t(staging_->bytes_per_line) * height_, IPC_CREAT | 0600);
            void* address = shm_.shmid >= 0 ? shmat(shm_.shmid, nullptr, 0) : (void*)-1;
            if (address != (void*)-1) {
                shm_.shmaddr = staging_->data = static_cast<char*>(address);
                shm_.readOnly = False;
                ErrorTrap trap(display_);
                XShmAttach(display_, &shm_);
                useShm_ = trap.Ok();
                if (!useShm_)
                    shmdt(address);
            }
            // Marked for removal now: it goes away with the last detach, even after a crash.
            if (shm_.shmid >= 0)
                shmctl(shm_.shmid, IPC_RMID, nullptr);
            if (!useShm_) {
                staging_->data = nullptr;
                XDestroyImage(staging_);
                staging_ = nullptr;
            }
        }
    }
    if (!staging_) {
        auto* pixels = static_cast<char*>(std::calloc(size_t(width_) * height_, 4));
        staging_ = XCreateImage(display_, visual_, depth_, ZPixmap, 0, pixels, width_, height_, 32,
                                width_ * 4);
        // The pixels are in the host's order; Xlib swaps them if the server wants otherwise.
        staging_->byte_order = hostOrder;
    }
    counters_.shm = useShm_;
}

void X11Display::FreeStaging() {
    if (!staging_)
        return;
    AwaitPut();  // the server may still be reading the pixels of the last put
    if (useShm_) {
        XShmDetach(display_, &shm_);
        XSync(display_, False);
        shmdt(shm_.shmaddr);
        staging_->data = nullptr;
    }
    XDestroyImage(staging_);
    staging_ = nullptr;
    useShm_ = false;
    shm_ = {};
}

// After a change of the device screen's size the staging image is made again at the new
// size. The old one's pixels may still back the old device screen, which the platform lets
// go of without reading it once it has the new one.
void X11Display::FitStaging() {
    if (staging_ && staging_->width == width_ && staging_->height == height_)
        return;
    FreeStaging();
    SetUpStaging();
}

// With MIT-SHM on a 24-bit visual the shared image's pixels are the device screen's own
// format, so the platform draws straight into them and a present sends without a copy. (A
// 32-bit visual reads the top byte as alpha, which the screen's format leaves undefined.)
pixman_image_t* X11Display::ScreenImage() {
    FitStaging();
    if (!useShm_ || depth_ != 24 || staging_->bits_per_pixel != 32 ||
        staging_->bytes_per_line % 4 != 0)
        return nullptr;
    return pixman_image_create_bits(PIXMAN_x8r8g8b8, width_, height_,
                                    reinterpret_cast<uint32_t*>(staging_->data),
                                    staging_->bytes_per_line);
}

bool X11Display::Shares(pixman_image_t* screen) const {
    return staging_ && pixman_image_get_data(screen) == reinterpret_cast<uint32_t*>(staging_->data);
}

// A plain read of one pixel of the monitor: rootless XWayland refuses it (BadMatch), as X
// does for a window that is not viewable, while its shared-memory read reports success and
// leaves the image unfilled. "" when readable, else the reason.
std::string X11Display::RootUnreadable() {
    ErrorTrap trap(display_);
    XImage* pixel = XGetImage(display_, root_, monitor_.x, monitor_.y, 1, 1, AllPlanes, ZPixmap);
    const bool ok = trap.Ok() && pixel;
    if (pixel)
        XDestroyImage(pixel);
    if (ok)
        return {};
    const std::string why = trap.ErrorName();
    return why.empty() ? "no image" : why;
}

bool X11Display::GrabRoot(pixman_image_t* screen, std::string& error) {
    auto* to = reinterpret_cast<uint8_t*>(pixman_image_get_data(screen));
    const int toStride = pixman_image_get_stride(screen);
    const int w = std::min(width_, pixman_image_get_width(screen));
    const int h = std::min(height_, pixman_image_get_height(screen));
    const std::string failed = "cannot capture the screen of the X display " + name_ + ": ";
    if (std::string why = RootUnreadable(); !why.empty()) {
        error = failed + "the server does not give the root window's picture (" + why + ")";
        return false;
    }
    if (useShm_) {
        ErrorTrap trap(display_);
        const bool read =
            XShmGetImage(display_, root_, staging_, monitor_.x, monitor_.y, AllPlanes);
        // The server wrote the segment; mapping its pages here in one call is far cheaper
        // than a fault a page when the platform first reads them.
        madvise(staging_->data, size_t(staging_->bytes_per_line) * size_t(height_),
                MADV_POPULATE_READ);
        if (read && trap.Ok()) {
            if (!Shares(screen))
                CopyRect(reinterpret_cast<uint8_t*>(staging_->data), staging_->bytes_per_line, to,
                         toStride, 0, 0, w, h, false);
            return true;
        }
    }
    // Also where the shared read was refused: a plain read may still be answered.
    ErrorTrap trap(display_);
    XImage* image = XGetImage(display_, root_, monitor_.x, monitor_.y, unsigned(width_),
                              unsigned(height_), AllPlanes, ZPixmap);
    const bool ok = trap.Ok();
    if (!image || !ok) {
        const std::string why = trap.ErrorName();
        error = failed + "the server did not give the root window's picture (" +
                (why.empty() ? "no image" : why) + ")";
        if (image)
            XDestroyImage(image);
        return false;
    }
    if (image->width < w || image->height < h || image->bits_per_pixel != 32) {
        error = failed + "the server gave a " + std::to_string(image->width) + "x" +
                std::to_string(image->height) + " picture of " +
                std::to_string(image->bits_per_pixel) + " bits a pixel for " + std::to_string(w) +
                "x" + std::to_string(h) + " of 32";
        XDestroyImage(image);
        return false;
    }
    CopyRect(reinterpret_cast<uint8_t*>(image->data), image->bytes_per_line, to, toStride, 0, 0, w,
             h, false);
    XDestroyImage(image);
    return true;
}

bool X11Display::Capture(pixman_image_t* screen, std::string& error) {
    if (!GrabRoot(screen, error))
        return false;
    UploadCapture(screen);
    return true;
}

// The capture into a pixmap, the server copying it from the shared image when the device
// screen is that image; waited for, since the platform draws into the image next.
void X11Display::UploadCapture(pixman_image_t* screen) {
    if (!render_)
        return;
    const int w = std::min(width_, pixman_image_get_width(screen));
    const int h = std::min(height_, pixman_image_get_height(screen));
    capture_ =
        XCreatePixmap(display_, root_, unsigned(width_), unsigned(height_), unsigned(depth_));
    captureWidth_ = width_;
    captureHeight_ = height_;
    GC gc = XCreateGC(display_, capture_, 0, nullptr);
    if (!Shares(screen))
        CopyRect(reinterpret_cast<const uint8_t*>(pixman_image_get_data(screen)),
                 pixman_image_get_stride(screen), reinterpret_cast<uint8_t*>(staging_->data),
                 staging_->bytes_per_line, 0, 0, w, h, false);
    if (useShm_)
        XShmPutImage(display_, capture_, gc, staging_, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
    else
        XPutImage(display_, capture_, gc, staging_, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(display_, gc);
    XSync(display_, False);
}

void X11Display::SetUpRender() {
    int event = 0, error = 0, major = 0, minor = 0;
    if (depth_ != 24 || !XRenderQueryExtension(display_, &event, &error) ||
        !XRenderQueryVersion(display_, &major, &minor) || (major == 0 && minor < 6))
        return;
    format_ = XRenderFindVisualFormat(display_, visual_);
    render_ = format_ != nullptr;
    counters_.render = render_;
}

uint32_t X11Display::TakeCaptureSurface() {
    if (!capture_)
        return 0;
    Surface surface;
    surface.pixmap = capture_;
    surface.picture = XRenderCreatePicture(display_, capture_, format_, 0, nullptr);
    surface.width = captureWidth_;
    surface.height = captureHeight_;
    capture_ = 0;
    const uint32_t id = nextSurface_++;
    surfaces_[id] = surface;
    return id;
}

void X11Display::FreeSurface(uint32_t id) {
    auto found = surfaces_.find(id);
    if (found == surfaces_.end())
        return;
    const bool awaited = std::any_of(waiting_.begin(), waiting_.end(),
                                     [id](const WaitingDraw& d) { return d.surface == id; });
    if (awaited)
        found->second.released = true;
    else
        Release(id);
}

void X11Display::Release(uint32_t id) {
    auto found = surfaces_.find(id);
    if (found == surfaces_.end())
        return;
    FreeOnServer(found->second);
    surfaces_.erase(found);
    if (shown_.surface == id)
        shown_.surface = 0;
}

// What the server holds for a surface: its pixmap, its pictures and its enlargement.
void X11Display::FreeOnServer(Surface& surface) {
    FreeEnlarged(surface);
    if (surface.scaled)
        XRenderFreePicture(display_, surface.scaled);
    XRenderFreePicture(display_, surface.picture);
    XFreePixmap(display_, surface.pixmap);
}

namespace {

constexpr int64_t kInt16Min = -32768;
constexpr int64_t kInt16Max = 32767;

bool FitsInt16(int64_t value) {
    return value >= kInt16Min && value <= kInt16Max;
}

// `target` united with `other`, made in `spare` and swapped in. An operation in place makes
// pixman allocate a new buffer and free the old; at a large screen's region sizes the freed
// memory goes back to the system each time, to be faulted in again on the next move.
void UnionInto(qv::Region& target, const pixman_region32_t* other, qv::Region& spare) {
    pixman_region32_union(spare.get(), target.get(), const_cast<pixman_region32_t*>(other));
    std::swap(*target.get(), *spare.get());
}

uint64_t Pixels(const qv::Region& region) {
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(region.get(), &count);
    uint64_t pixels = 0;
    for (int i = 0; i < count; ++i)
        pixels += uint64_t(boxes[i].x2 - boxes[i].x1) * uint64_t(boxes[i].y2 - boxes[i].y1);
    return pixels;
}

// The pixels two regions share, found band by band without making their intersection.
uint64_t OverlapPixels(const pixman_region32_t* a, const pixman_region32_t* b) {
    int na = 0, nb = 0;
    const pixman_box32_t* pa = pixman_region32_rectangles(const_cast<pixman_region32_t*>(a), &na);
    const pixman_box32_t* pb = pixman_region32_rectangles(const_cast<pixman_region32_t*>(b), &nb);
    const pixman_box32_t *ea = pa + na, *eb = pb + nb;
    uint64_t pixels = 0;
    while (pa != ea && pb != eb) {
        const pixman_box32_t *bandA = pa + 1, *bandB = pb + 1;  // one past each band
        while (bandA != ea && bandA->y1 == pa->y1)
            ++bandA;
        while (bandB != eb && bandB->y1 == pb->y1)
            ++bandB;
        const int64_t rows = int64_t{std::min(pa->y2, pb->y2)} - std::max(pa->y1, pb->y1);
        if (rows > 0) {
            int64_t across = 0;
            for (const pixman_box32_t *p = pa, *q = pb; p != bandA && q != bandB;) {
                across +=
                    std::max<int64_t>(0, int64_t{std::min(p->x2, q->x2)} - std::max(p->x1, q->x1));
                if (p->x2 < q->x2)
                    ++p;
                else
                    ++q;
            }
            pixels += uint64_t(across * rows);
        }
        // The band that ends first is done with; both when they end together.
        const int32_t bottomA = pa->y2, bottomB = pb->y2;
        if (bottomA <= bottomB)
            pa = bandA;
        if (bottomB <= bottomA)
            pb = bandB;
    }
    return pixels;
}

}  // namespace

// The server draws whole-number enlargements exactly as StretchBlt maps them: destination
// offset u shows source offset floor(u / g), and Render's nearest filter at the pixel centre,
// (u + 1/2) / g with 1/g in 16.16, gives the same as long as u stays within 16 bits, which
// the protocol's coordinates require anyway.
bool X11Display::DrawSurface(uint32_t id, const SurfaceMapping& m, const pixman_region32_t* clip) {
    auto found = surfaces_.find(id);
    if (!render_ || found == surfaces_.end() || found->second.released || m.sourceWidth <= 0 ||
        m.sourceHeight <= 0 || m.destWidth % m.sourceWidth != 0 ||
        m.destHeight % m.sourceHeight != 0)
        return false;
    const int64_t gx = m.destWidth / m.sourceWidth;
    const int64_t gy = m.destHeight / m.sourceHeight;
    const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(clip));
    if (gx < 1 || gy < 1 || !FitsInt16(e->x1) || !FitsInt16(e->y1) || !FitsInt16(e->x2) ||
        !FitsInt16(e->y2) || !FitsInt16(e->x1 - m.destX + m.sourceX * gx) ||
        !FitsInt16(e->y1 - m.destY + m.sourceY * gy) ||
        !FitsInt16(e->x2 - m.destX + m.sourceX * gx) ||
        !FitsInt16(e->y2 - m.destY + m.sourceY * gy))
        return false;
    if (!mapped_) {
        WaitingDraw draw{id, m, {}};
        pixman_region32_copy(draw.clip.get(), const_cast<pixman_region32_t*>(clip));
        waiting_.push_back(std::move(draw));
        return true;
    }
    Composite(id, m, clip);
    return true;
}

namespace {

// The enlarged surface is filled in tiles of this many pixels square.
constexpr int64_t kTile = 128;
// The most of an enlarged surface kept (1920 x 1080 at zoom 2, 32 MiB, is kept whole). Of a
// larger one a part this size is kept around where the stretches draw from, and moved when
// they leave it; a stretch larger than that part scales on the server.
constexpr int64_t kEnlargedMaxBytes = int64_t{64} << 20;

}  // namespace

// The surface through the transform of a whole enlargement gx x gy.
Picture X11Display::Scaled(Surface& surface, int64_t gx, int64_t gy) {
    if (!surface.scaled) {
        surface.scaled = XRenderCreatePicture(display_, surface.pixmap, format_, 0, nullptr);
        XRenderSetPictureFilter(display_, surface.scaled, const_cast<char*>(FilterNearest), nullptr,
                                0);
    }
    if (gx != surface.scaleX || gy != surface.scaleY) {
        XTransform transform{};
        transform.matrix[0][0] = XDoubleToFixed(1.0 / double(gx));
        transform.matrix[1][1] = XDoubleToFixed(1.0 / double(gy));
        transform.matrix[2][2] = XDoubleToFixed(1.0);
        XRenderSetPictureTransform(display_, surface.scaled, &transform);
        surface.scaleX = gx;
        surface.scaleY = gy;
        FreeEnlarged(surface);
        surface.enlargedRefused = false;
    }
    return surface.scaled;
}

void X11Display::FreeEnlarged(Surface& surface) {
    if (!surface.enlarged)
        return;
    XRenderFreePicture(display_, surface.enlargedPicture);
    XFreePixmap(display_, surface.enlarged);
    surface.enlarged = 0;
    surface.enlargedPicture = 0;
    surface.filled.clear();
}

// Makes the enlargement gx x gy of the surface hold every pixel of `clip` moved by (shiftX,
// shiftY), scaling on the server the tiles not filled yet. Enlarged pixel u shows the sample
// at (u + 1/2) / g, the very one a stretch straight from the surface takes for the
// destination pixel at u, so a copy from it shows the same pixels. The part kept starts at
// (enlargedX, enlargedY) of the whole enlargement. False when it cannot be kept.
bool X11Display::FillEnlarged(Surface& surface, int64_t gx, int64_t gy,
                              const pixman_region32_t* clip, int64_t shiftX, int64_t shiftY) {
    const int64_t width = gx * surface.width, height = gy * surface.height;
    if (!FitsInt16(width) || !FitsInt16(height))
        return false;
    const Picture scaled = Scaled(surface, gx, gy);
    if (surface.enlargedRefused)
        return false;
    // The part kept: square where both sides are too long, else as long as the short side.
    int64_t keptW = width, keptH = height;
    if (width * height * 4 > kEnlargedMaxBytes) {
        const int64_t pixels = kEnlargedMaxBytes / 4;
        keptW = std::min(width, std::max(int64_t(std::sqrt(double(pixels))), pixels / height));
        keptH = std::min(height, pixels / keptW);
    }
    // What the clip needs, in the whole enlargement.
    const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(clip));
    const int64_t x1 = e->x1 + shiftX, y1 = e->y1 + shiftY;
    const int64_t x2 = e->x2 + shiftX, y2 = e->y2 + shiftY;
    if (x2 - x1 > keptW || y2 - y1 > keptH)
        return false;
    const int64_t across = (keptW + kTile - 1) / kTile;
    const int64_t down = (keptH + kTile - 1) / kTile;
    if (!surface.enlarged) {
        // A server short of memory refuses the pixmap (BadAlloc, seen only after a round trip,
        // once per scale); each stretch then scales, as for one too large to keep.
        ErrorTrap trap(display_);
        surface.enlarged =
            XCreatePixmap(display_, root_, unsigned(keptW), unsigned(keptH), unsigned(depth_));
        surface.enlargedPicture =
            XRenderCreatePicture(display_, surface.enlarged, format_, 0, nullptr);
        if (!trap.Ok()) {
            FreeEnlarged(surface);
            surface.enlargedRefused = true;
            return false;
        }
        surface.filled.assign(size_t(across * down), false);
        surface.enlargedX = surface.enlargedY = 0;
    }
    // Off the part kept, it moves to be centred on what is needed, and is filled anew.
    int64_t& ox = surface.enlargedX;
    int64_t& oy = surface.enlargedY;
    if (x1 < ox || y1 < oy || x2 > ox + keptW || y2 > oy + keptH) {
        ox = std::clamp(x1 - (keptW - (x2 - x1)) / 2, int64_t{0}, width - keptW);
        oy = std::clamp(y1 - (keptH - (y2 - y1)) / 2, int64_t{0}, height - keptH);
        std::fill(surface.filled.begin(), surface.filled.end(), false);
    }
    // Every tile under the clip's extents, not only those its boxes touch: the corners a
    // curved lens leaves out would otherwise send every move through the boxes again. Once
    // the lens has been about, all of them are filled and the loop only looks.
    auto tile = [](int64_t at, int64_t tiles) {
        return std::clamp<int64_t>(at / kTile, 0, tiles - 1);
    };
    const int64_t left = tile(x1 - ox, across), right = tile(x2 - ox - 1, across);
    const int64_t top = tile(y1 - oy, down), bottom = tile(y2 - oy - 1, down);
    for (int64_t ty = top; ty <= bottom; ++ty) {
        // A run of tiles along the row not filled yet is scaled in one request.
        for (int64_t tx = left; tx <= right;) {
            if (surface.filled[size_t(ty * across + tx)]) {
                ++tx;
                continue;
            }
            const int64_t first = tx;
            for (; tx <= right && !surface.filled[size_t(ty * across + tx)]; ++tx)
                surface.filled[size_t(ty * across + tx)] = true;
            const int64_t x = first * kTile, y = ty * kTile;
            const int64_t w = std::min(tx * kTile, keptW) - x;
            const int64_t h = std::min(y + kTile, keptH) - y;
            XRenderComposite(display_, PictOpSrc, scaled, 0, surface.enlargedPicture, int(x + ox),
                             int(y + oy), 0, 0, int(x), int(y), unsigned(w), unsigned(h));
        }
    }
    return true;
}

namespace {

// How a clip the server holds becomes `wanted`: unchanged, moved (`clip`'s origin set), or
// sent anew (`rects` filled, `clip` holding them at origin 0). A clip that is the same boxes
// moved costs the server no new region: it only moves the one it holds. Only a draw that
// sends pixels sets a clip, never an empty one, so empty boxes mean none was sent.
enum class ClipChange { Same, Moved, Sent };

ClipChange ChangeClip(SentClip& clip, const pixman_region32_t* wanted,
                      std::vector<XRectangle>& rects) {
    auto* region = const_cast<pixman_region32_t*>(wanted);
    int count = 0, held = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(region, &count);
    const pixman_box32_t* had = pixman_region32_rectangles(clip.boxes.get(), &held);
    if (held == count && count > 0) {
        const int dx = boxes[0].x1 - had[0].x1, dy = boxes[0].y1 - had[0].y1;
        int i = 0;
        for (; i < count; ++i) {
            const pixman_box32_t &a = had[i], &b = boxes[i];
            if (b.x1 - a.x1 != dx || b.x2 - a.x2 != dx || b.y1 - a.y1 != dy || b.y2 - a.y2 != dy)
                break;
        }
        if (i == count) {
            if (dx == clip.x && dy == clip.y)
                return ClipChange::Same;
            clip.x = dx;
            clip.y = dy;
            return ClipChange::Moved;
        }
    }
    rects.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        rects[size_t(i)] =
            XRectangle{short(b.x1), short(b.y1), static_cast<unsigned short>(b.x2 - b.x1),
                       static_cast<unsigned short>(b.y2 - b.y1)};
    }
    pixman_region32_copy(clip.boxes.get(), region);
    clip.x = clip.y = 0;
    return ClipChange::Sent;
}

}  // namespace

// The window picture clipped to `clip`. The rectangles go in the one request that carries
// them (a server region set and then given to the picture would be two, and the server would
// copy the region once more).
void X11Display::SetWindowClip(const pixman_region32_t* clip) {
    switch (ChangeClip(pictureClip_, clip, clipRects_)) {
        case ClipChange::Same:
            return;
        case ClipChange::Moved: {
            XRenderPictureAttributes origin{};
            origin.clip_x_origin = pictureClip_.x;
            origin.clip_y_origin = pictureClip_.y;
            XRenderChangePicture(display_, windowPicture_, CPClipXOrigin | CPClipYOrigin, &origin);
            return;
        }
        case ClipChange::Sent:
            XRenderSetPictureClipRectangles(display_, windowPicture_, 0, 0, clipRects_.data(),
                                            int(clipRects_.size()));
            return;
    }
}

// The copies' GC clipped to `clip`. A region's boxes are banded as the protocol's YXBanded
// order means, which spares the server sorting them (Render's rectangles carry no order).
void X11Display::SetCopyClip(const pixman_region32_t* clip) {
    switch (ChangeClip(copyClip_, clip, clipRects_)) {
        case ClipChange::Same:
            return;
        case ClipChange::Moved:
            XSetClipOrigin(display_, copyGc_, copyClip_.x, copyClip_.y);
            return;
        case ClipChange::Sent:
            XSetClipRectangles(display_, copyGc_, 0, 0, clipRects_.data(), int(clipRects_.size()),
                               YXBanded);
            return;
    }
}

// A draw's clip kept until the present counts it; past a few they are united, so that draws
// with no present between them keep only so many.
void X11Display::NoteDrawn(const pixman_region32_t* clip) {
    if (!pixman_region32_not_empty(const_cast<pixman_region32_t*>(clip)))
        return;
    constexpr size_t kMostKept = 8;
    if (drawnCount_ == kMostKept)
        FoldDrawn();
    if (drawnCount_ == drawnClips_.size())
        drawnClips_.emplace_back();
    pixman_region32_copy(drawnClips_[drawnCount_++].get(), const_cast<pixman_region32_t*>(clip));
}

// The clips kept, united into the first.
void X11Display::FoldDrawn() {
    for (size_t i = 1; i < drawnCount_; ++i)
        UnionInto(drawnClips_[0], drawnClips_[i].get(), drawnSpare_);
    drawnCount_ = std::min<size_t>(drawnCount_, 1);
}

void X11Display::Composite(uint32_t id, const SurfaceMapping& m, const pixman_region32_t* clip) {
    Surface& surface = surfaces_[id];
    const int64_t gx = m.destWidth / m.sourceWidth;
    const int64_t gy = m.destHeight / m.sourceHeight;
    const bool scaled = gx != 1 || gy != 1;
    // Destination pixel x shows enlarged pixel x + shiftX (the surface's own for a copy).
    const int64_t shiftX = m.sourceX * gx - m.destX, shiftY = m.sourceY * gy - m.destY;
    auto* asked = const_cast<pixman_region32_t*>(clip);
    if (!scaled)
        SettleSpans();
    // Where the window shows this very copy already, it would change nothing: an erase then
    // sends only the part the lens covered, not the corners the last erase drew.
    const pixman_region32_t* send = clip;
    const bool shown =
        !scaled && shown_.surface == id && shown_.shiftX == shiftX && shown_.shiftY == shiftY;
    if (shown && FindUnshown(asked)) {
        send = unshown_.get();
        // The rows say so once the stretch after it is sent (SettleSpans).
        narrowLate_ = true;
    } else if (shown) {
        NarrowSpans(asked);
    } else if (!scaled) {
        shown_.surface = id;
        shown_.shiftX = shiftX;
        shown_.shiftY = shiftY;
        StartSpans(asked);
    }
    const bool sending = pixman_region32_not_empty(const_cast<pixman_region32_t*>(send));
    if (sending) {
        Picture source = surface.picture;
        int64_t fromX = shiftX, fromY = shiftY;  // where the source's pixels are read
        if (scaled && FillEnlarged(surface, gx, gy, clip, shiftX, shiftY)) {
            source = surface.enlargedPicture;
            fromX -= surface.enlargedX;
            fromY -= surface.enlargedY;
        } else if (scaled) {
            source = Scaled(surface, gx, gy);
        }
        const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(send));
        if (scaled) {
            SetWindowClip(send);
            XRenderComposite(display_, PictOpSrc, source, 0, windowPicture_, int(e->x1 + fromX),
                             int(e->y1 + fromY), 0, 0, e->x1, e->y1, unsigned(e->x2 - e->x1),
                             unsigned(e->y2 - e->y1));
        } else {
            // The same pixels as a Render copy; its clip is cheaper for the server to take.
            SetCopyClip(send);
            XCopyArea(display_, surface.pixmap, window_, copyGc_, int(e->x1 + fromX),
                      int(e->y1 + fromY), unsigned(e->x2 - e->x1), unsigned(e->y2 - e->y1), e->x1,
                      e->y1);
        }
    }
    // A stretch, the lens itself, is sent at once: the server draws it while the client does
    // the rest of the move's work, this bookkeeping first. A copy (an erase, a few pixels
    // now) goes along with it.
    if (sending && scaled) {
        XFlush(display_);
        flushed_ = NextRequest(display_) - 1;
    }
    NoteDrawn(asked);
    // What anything but a copy drew no longer shows it.
    if (scaled && shown_.surface) {
        SettleSpans();
        ChangeSpans(asked);
    }
}

namespace {

// Calls visit(y, first, end) for every row y of the region inside 0..rows, with the boxes of
// its band.
template <typename Visit>
void ForEachRow(const pixman_region32_t* region, int rows, Visit visit) {
    int count = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(region), &count);
    for (const pixman_box32_t *band = boxes, *end = boxes + count; band != end;) {
        const pixman_box32_t* next = band + 1;
        while (next != end && next->y1 == band->y1)
            ++next;
        for (int y = std::max(band->y1, 0); y < std::min(band->y2, rows); ++y)
            visit(y, band, next);
        band = next;
    }
}

// The row's changed spans and [x1, x2) as one set; a full row joins [x1, x2) to the nearer of
// its neighbours instead, over the pixels between them (more counted as changed, none missed).
void Widen(qv::RowSpans& row, int32_t x1, int32_t x2) {
    int k = 0;
    while (k < row.count && row.x2[k] < x1)
        ++k;
    int met = k;  // spans k..met-1 meet [x1, x2)
    while (met < row.count && row.x1[met] <= x2) {
        x1 = std::min(x1, row.x1[met]);
        x2 = std::max(x2, row.x2[met]);
        ++met;
    }
    if (met > k) {
        row.x1[k] = x1;
        row.x2[k] = x2;
        row.Remove(k + 1, met - k - 1);
        return;
    }
    if (row.count == qv::RowSpans::kMost) {
        if (k == row.count || (k > 0 && x1 - row.x2[k - 1] <= row.x1[k] - x2))
            row.x2[k - 1] = x2;
        else
            row.x1[k] = x1;
        return;
    }
    row.Insert(k, x1, x2);
}

// The row's changed spans less [x1, x2). A span that [x1, x2) falls inside of stays whole in a
// full row, which has no room for its two ends.
void Narrow(qv::RowSpans& row, int32_t x1, int32_t x2) {
    for (int k = 0; k < row.count;) {
        const int32_t left = row.x1[k], right = row.x2[k];
        if (right <= x1) {
            ++k;
            continue;
        }
        if (left >= x2)
            return;
        if (left < x1 && x2 < right) {
            if (row.count == qv::RowSpans::kMost)
                return;
            row.x2[k] = x1;
            row.Insert(k + 1, x2, right);
            return;
        }
        if (left < x1) {
            row.x2[k] = x1;
            ++k;
        } else if (x2 < right) {
            row.x1[k] = x2;
            return;
        } else {
            row.Remove(k);
        }
    }
}

}  // namespace

void X11Display::StartSpans(const pixman_region32_t* copied) {
    const qv::RowSpans whole{1, {0}, {width_}};
    shown_.rows.assign(size_t(std::max(height_, 0)), whole);
    narrowLate_ = false;
    NarrowSpans(copied);
}

void X11Display::NarrowSpans(const pixman_region32_t* copied) {
    ForEachRow(copied, int(shown_.rows.size()),
               [this](int y, const pixman_box32_t* first, const pixman_box32_t* end) {
                   for (const pixman_box32_t* b = first; b != end; ++b)
                       Narrow(shown_.rows[size_t(y)], b->x1, b->x2);
               });
}

// The last copy's sent part shows it: the rows say so before anything reads or changes them.
void X11Display::SettleSpans() {
    if (!narrowLate_)
        return;
    narrowLate_ = false;
    NarrowSpans(unshown_.get());
}

void X11Display::ChangeSpans(const pixman_region32_t* region) {
    ForEachRow(region, int(shown_.rows.size()),
               [this](int y, const pixman_box32_t* first, const pixman_box32_t* end) {
                   for (const pixman_box32_t* b = first; b != end; ++b)
                       Widen(shown_.rows[size_t(y)], b->x1, b->x2);
               });
}

// unshown_ = `asked` where the rows say changed, a row joined to the one above it where they
// match; false, with unshown_ unchanged, when there was no memory for it.
bool X11Display::FindUnshown(const pixman_region32_t* asked) {
    std::vector<pixman_box32_t>& out = unshownBoxes_;
    size_t n = 0;         // boxes made
    size_t above = 0;     // the first box of the row above
    size_t aboveEnd = 0;  // one past its last
    int32_t aboveY = -1;  // its bottom (rows joined to it included); -1: none
    int count = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(asked), &count);
    const int rows = int(shown_.rows.size());
    static const qv::RowSpans kAll{1, {INT32_MIN}, {INT32_MAX}};
    for (const pixman_box32_t *band = boxes, *end = boxes + count; band != end;) {
        const pixman_box32_t* next = band + 1;
        while (next != end && next->y1 == band->y1)
            ++next;
        // A row gives at most a box for each of its spans and each box of the band.
        const size_t most = size_t(next - band) + qv::RowSpans::kMost;
        for (int32_t y = band->y1; y < band->y2; ++y) {
            const bool kept = y >= 0 && y < rows;
            const qv::RowSpans& row = kept ? shown_.rows[size_t(y)] : kAll;
            if (out.size() < n + most)
                out.resize(std::max(out.size() * 2, n + most));
            const size_t start = n;
            int k = 0;
            for (const pixman_box32_t* b = band; b != next; ++b) {
                while (k < row.count && row.x2[k] <= b->x1)
                    ++k;
                for (int i = k; i < row.count && row.x1[i] < b->x2; ++i)
                    out[n++] = {std::max(b->x1, row.x1[i]), y, std::min(b->x2, row.x2[i]), y + 1};
            }
            // The same boxes as the row above, touching it: one band with it.
            bool same = aboveY == y && n - start == aboveEnd - above;
            for (size_t i = 0; same && i < n - start; ++i)
                same = out[above + i].x1 == out[start + i].x1 &&
                       out[above + i].x2 == out[start + i].x2;
            if (same) {
                for (size_t i = above; i < aboveEnd; ++i)
                    out[i].y2 = y + 1;
                n = start;
                aboveY = y + 1;
            } else if (n > start) {
                above = start;
                aboveEnd = n;
                aboveY = y + 1;
            }
        }
        band = next;
    }
    return qv::SetRegionBands(unshown_.get(), out.data(), n);
}

// The draws asked for before the window showed, now that it does; then the surfaces freed
// meanwhile go.
void X11Display::SendWaitingDraws() {
    for (const WaitingDraw& draw : waiting_)
        Composite(draw.surface, draw.mapping, draw.clip.get());
    waiting_.clear();
    std::vector<uint32_t> released;
    for (const auto& [id, surface] : surfaces_)
        if (surface.released)
            released.push_back(id);
    for (uint32_t id : released)
        Release(id);
}

// The window exists from the first announcement, full screen or present, unmapped until the
// first present, so that a second instance that only looks for the first never shows one.
void X11Display::EnsureWindow() {
    if (window_)
        return;
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = 0;  // no background: Expose repaints from the device screen
    attributes.border_pixel = 0;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kWindowEvents;
    window_ = XCreateWindow(display_, root_, monitor_.x, monitor_.y, width_, height_, 0, depth_,
                            InputOutput, visual_,
                            CWBackPixmap | CWBorderPixel | CWBitGravity | CWEventMask, &attributes);
    XSizeHints* size = XAllocSizeHints();
    size->flags = USPosition | USSize | PPosition | PSize;
    size->x = monitor_.x;
    size->y = monitor_.y;
    size->width = width_;
    size->height = height_;
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XSetWMProperties(display_, window_, nullptr, nullptr, nullptr, 0, size, hints, nullptr);
    XFree(size);
    XFree(hints);
    // A window manager's close button asks instead of cutting the connection.
    XSetWMProtocols(display_, window_, &atoms_.wmDeleteWindow, 1);
    const long pid = getpid();
    XChangeProperty(display_, window_, atoms_.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XGCValues values{};
    values.graphics_exposures = False;
    gc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
    copyGc_ = XCreateGC(display_, window_, GCGraphicsExposures, &values);
    if (render_)
        windowPicture_ = XRenderCreatePicture(display_, window_, format_, 0, nullptr);
    SetStateProperty();
    SetFullScreenMonitors(false);
}

// Opening the input method loads the locale's tables (milliseconds): it waits until the
// window and its first frame are out, and comes before any event is turned into input.
void X11Display::OpenInputMethod() {
    if (inputMethodTried_ || !window_)
        return;
    inputMethodTried_ = true;
    XSetLocaleModifiers("");
    inputMethod_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (inputMethod_) {
        inputContext_ = XCreateIC(inputMethod_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                  XNClientWindow, window_, XNFocusWindow, window_, nullptr);
    }
}

void X11Display::MapAndWaitForExpose() {
    EnsureWindow();
    XMapRaised(display_, window_);
    const bool managed = WindowManagerRunning();
    if (!managed)
        XMoveResizeWindow(display_, window_, monitor_.x, monitor_.y, width_, height_);
    else if (fullScreen_)
        AskFullScreen(true);
    XFlush(display_);
    const uint64_t deadline = Now() + kMapWaitMs;
    XEvent event;
    auto isExpose = [](::Display*, XEvent* e, XPointer w) -> Bool {
        return e->type == Expose && e->xexpose.window == *reinterpret_cast<Window*>(w);
    };
    for (;;) {
        if (XCheckIfEvent(display_, &event, isExpose, reinterpret_cast<XPointer>(&window_)))
            break;
        const int64_t left = int64_t(deadline) - int64_t(Now());
        if (left <= 0)
            break;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, int(left));
        XEventsQueued(display_, QueuedAfterReading);
    }
    // The whole window is presented next; the rest of this first run of Exposes adds nothing.
    while (XCheckTypedWindowEvent(display_, window_, Expose, &event)) {
    }
    mapped_ = true;
    if (!managed)
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
}

void X11Display::Present(pixman_image_t* screen, const pixman_region32_t* damage) {
    if (screen != screen_) {
        pixman_image_ref(screen);
        if (screen_)
            pixman_image_unref(screen_);
        screen_ = screen;
    }
    FitStaging();
    uint64_t bytes = 0;
    int rects = 0;
    qv::Region changed;
    if (!mapped_) {
        MapAndWaitForExpose();
        SendWaitingDraws();
        pixman_region32_t whole;
        pixman_region32_init_rect(&whole, 0, 0, unsigned(width_), unsigned(height_));
        bytes = PutRegion(&whole, false, rects, changed);
        pixman_region32_fini(&whole);
    } else {
        bytes = PutRegion(damage, false, rects, changed);  // it clips to the screen
    }
    const bool drew = drawnCount_ > 0;
    if (bytes == 0 && !drew)
        return;
    uint64_t drawn = 0;
    if (drew) {
        // What the window shows changed: counted once where sent and drawn pixels meet. A
        // move's erase and stretch alone are counted without uniting them.
        if (drawnCount_ == 2 && changed.Empty()) {
            const pixman_region32_t *a = drawnClips_[0].get(), *b = drawnClips_[1].get();
            drawn = 4 * (Pixels(drawnClips_[0]) + Pixels(drawnClips_[1]) - OverlapPixels(a, b));
            bytes = drawn;
        } else {
            FoldDrawn();
            drawn = 4 * Pixels(drawnClips_[0]);
            if (changed.Empty()) {
                bytes = drawn;
            } else {
                changed.Union(drawnClips_[0]);
                bytes = 4 * Pixels(changed);
            }
        }
        drawnCount_ = 0;
        // The server may fall behind a client that only asks it to draw: at most two frames
        // wait there, the third waits here (a round trip only then).
        if (LastKnownRequestProcessed(display_) < frameEnds_[0])
            XSync(display_, False);
        frameEnds_[0] = frameEnds_[1];
        frameEnds_[1] = NextRequest(display_) - 1;
    }
    Sent("present", bytes, rects, putInFlight_);
    ++counters_.presents;
    counters_.bytes += bytes;
    counters_.drawnBytes += drawn;
    counters_.lastBytes = bytes;
}

namespace {

int64_t Area(const pixman_box32_t& b) {
    return int64_t{b.x2 - b.x1} * (b.y2 - b.y1);
}

// The region's boxes merged, in their top-to-bottom order, into runs whose bounding box has
// at most a quarter more pixels than the boxes themselves: a curved lens damages one box a
// row, and a request a row costs more than sending the few pixels around the curve.
// No run takes in a pixel of `avoid` (the device screen's stale pixels, which the server
// holds newer).
std::vector<pixman_box32_t> MergedBoxes(const pixman_region32_t* region,
                                        const pixman_region32_t* avoid) {
    int count = 0;
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(region), &count);
    std::vector<pixman_box32_t> merged;
    pixman_box32_t run{};
    int64_t covered = 0;
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        if (b.x2 <= b.x1 || b.y2 <= b.y1)
            continue;
        if (covered == 0) {
            run = b;
            covered = Area(b);
            continue;
        }
        const pixman_box32_t grown{std::min(run.x1, b.x1), std::min(run.y1, b.y1),
                                   std::max(run.x2, b.x2), std::max(run.y2, b.y2)};
        if (4 * Area(grown) <= 5 * (covered + Area(b)) &&
            (!avoid || pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(avoid),
                                                          const_cast<pixman_box32_t*>(&grown)) ==
                           PIXMAN_REGION_OUT)) {
            run = grown;
            covered += Area(b);
        } else {
            merged.push_back(run);
            run = b;
            covered = Area(b);
        }
    }
    if (covered)
        merged.push_back(run);
    return merged;
}

}  // namespace

// Sends the rectangles of `wanted` from the device screen, but not the pixels the server
// drew itself since: with `refresh` (a repaint, where the server has lost them) the device
// screen's image is brought up to date and they are sent too. With MIT-SHM the server reads
// the pixels later (see AwaitPut); without it they travel in the requests.
uint64_t X11Display::PutRegion(const pixman_region32_t* wanted, bool refresh, int& rects,
                               qv::Region& sent) {
    rects = 0;
    if (!screen_ || !window_)
        return 0;
    AwaitPut();
    // Only what both the device screen and the staging image hold is sent; they differ in
    // size between a change of size and the platform's new screen.
    pixman_region32_t region;
    pixman_region32_init(&region);
    pixman_region32_intersect_rect(&region, const_cast<pixman_region32_t*>(wanted), 0, 0,
                                   std::min(pixman_image_get_width(screen_), staging_->width),
                                   std::min(pixman_image_get_height(screen_), staging_->height));
    const pixman_region32_t* stale = nullptr;
    if (qv::Screen* process = CurrentScreen();
        process && process->Image() == screen_ &&
        pixman_region32_not_empty(const_cast<pixman_region32_t*>(process->Stale()))) {
        if (refresh)
            process->Refresh(&region);
        else
            pixman_region32_subtract(&region, &region,
                                     const_cast<pixman_region32_t*>(process->Stale()));
        stale = process->Stale();
    }
    const auto* from = reinterpret_cast<const uint8_t*>(pixman_image_get_data(screen_));
    const int fromStride = pixman_image_get_stride(screen_);
    auto* to = reinterpret_cast<uint8_t*>(staging_->data);
    const bool opaque = depth_ == 32;
    const bool shared = Shares(screen_);
    const std::vector<pixman_box32_t> boxes = MergedBoxes(&region, stale);
    pixman_region32_fini(&region);
    uint64_t bytes = 0;
    for (const pixman_box32_t& b : boxes) {
        const int w = b.x2 - b.x1;
        const int h = b.y2 - b.y1;
        if (!shared)
            CopyRect(from, fromStride, to, staging_->bytes_per_line, b.x1, b.y1, w, h, opaque);
        if (useShm_)
            XShmPutImage(display_, window_, gc_, staging_, b.x1, b.y1, b.x1, b.y1, w, h, False);
        else
            XPutImage(display_, window_, gc_, staging_, b.x1, b.y1, b.x1, b.y1, w, h);
        bytes += uint64_t(w) * h * 4;
        sent.Union(RECT{b.x1, b.y1, b.x2, b.y2});
    }
    rects = int(boxes.size());
    if (rects && shown_.surface) {
        SettleSpans();
        ChangeSpans(sent.get());
    }
    if (bytes && useShm_) {
        putInFlight_ = true;
        putSerial_ = NextRequest(display_) - 1;
    }
    return bytes;
}

// After a present or a repaint: sent on. With the present log on, it waits for the server,
// so that each line says when the server had the pixels.
void X11Display::Sent(const char* what, uint64_t bytes, int rects, bool put) {
    if (!log_) {
        // Xlib's flush also tries to read events: not done again when a stretch sent the last
        // request already.
        if (NextRequest(display_) - 1 != flushed_)
            XFlush(display_);
        return;
    }
    XSync(display_, False);
    if (put)
        putInFlight_ = false;
    Log(what, bytes, rects);
}

// Until the server has handled the last put, the staging image must not change. An event
// read since then usually says it has (its serial is the last request handled); otherwise
// a round trip makes sure.
void X11Display::AwaitPut() {
    if (!putInFlight_)
        return;
    if (LastKnownRequestProcessed(display_) < putSerial_)
        XSync(display_, False);
    putInFlight_ = false;
}

void X11Display::Log(const char* what, uint64_t bytes, int rects) {
    if (!log_)
        return;
    std::fprintf(log_, "%s %llu %d %llu\n", what, static_cast<unsigned long long>(bytes), rects,
                 static_cast<unsigned long long>(MonotonicMicroseconds()));
    std::fflush(log_);
}

InputEvent X11Display::WaitInput(int64_t timeoutMs) {
    const uint64_t deadline = timeoutMs < 0 ? 0 : Now() + uint64_t(timeoutMs);
    OpenInputMethod();
    for (;;) {
        while (pending_.empty() && XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            Handle(event);
        }
        if (!pending_.empty()) {
            // What the event leads to draws into the staging image.
            AwaitPut();
            InputEvent next = std::move(pending_.front());
            pending_.pop_front();
            return next;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            const int64_t left = int64_t(deadline) - int64_t(Now());
            if (left <= 0) {
                AwaitPut();
                return InputEvent{};
            }
            wait = int(std::min<int64_t>(left, 1 << 30));
        }
        // A broken connection reads as readable; the next XPending then ends the program.
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, wait);
    }
}

uint64_t X11Display::Now() const {
    return MonotonicMicroseconds() / 1000;
}

// A window manager announces itself by a child window that names itself on the root.
bool X11Display::WindowManagerRunning() {
    auto checkOf = [this](Window w) -> Window {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = 0;
        ErrorTrap trap(display_);
        if (XGetWindowProperty(display_, w, atoms_.netSupportingWmCheck, 0, 1, False, XA_WINDOW,
                               &type, &format, &items, &after, &data) == Success &&
            data && type == XA_WINDOW && format == 32 && items == 1)
            found = *reinterpret_cast<Window*>(data);
        if (data)
            XFree(data);
        return trap.Ok() ? found : 0;
    };
    const Window check = checkOf(root_);
    return check != 0 && checkOf(check) == check;
}

// _NET_WM_STATE as the window carries it while unmapped or with no window manager (who
// would otherwise keep it): full screen or nothing.
void X11Display::SetStateProperty() {
    if (fullScreen_) {
        XChangeProperty(display_, window_, atoms_.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&atoms_.netWmStateFullscreen), 1);
    } else {
        XChangeProperty(display_, window_, atoms_.netWmState, XA_ATOM, 32, PropModeReplace, nullptr,
                        0);
    }
}

void X11Display::SendToRoot(Atom type, long d0, long d1, long d2, long d3, long d4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = d0;
    event.xclient.data.l[1] = d1;
    event.xclient.data.l[2] = d2;
    event.xclient.data.l[3] = d3;
    event.xclient.data.l[4] = d4;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void X11Display::SetFullScreen(bool on) {
    systemFullScreen_ = on;
    ApplyFullScreen(systemFullScreen_ || dialogFills_);
}

// A dialog that fills the screen is as full screen as the system's window: no frame of the
// window manager's around it, nothing of it off the monitor.
void X11Display::SetDialogFillsScreen(bool filled) {
    dialogFills_ = filled;
    ApplyFullScreen(systemFullScreen_ || dialogFills_);
}

void X11Display::ApplyFullScreen(bool on) {
    EnsureWindow();
    if (on == fullScreen_)
        return;
    fullScreen_ = on;
    if (mapped_ && WindowManagerRunning())
        AskFullScreen(on);
    else
        SetStateProperty();
    XFlush(display_);
}

// Once the window is mapped its _NET_WM_STATE is the window manager's, changed on request.
// The request is also made right after the map: a manager that takes the window in before it
// has read the state set beforehand (sway's XWayland one, when it is slow to see the window
// created) resets the property to its own empty state, and the window would stay framed.
void X11Display::AskFullScreen(bool on) {
    constexpr long kRemove = 0, kAdd = 1, kFromApplication = 1;
    if (on)
        SetFullScreenMonitors(true);
    SendToRoot(atoms_.netWmState, on ? kAdd : kRemove, long(atoms_.netWmStateFullscreen), 0,
               kFromApplication);
}

// Which monitor the window manager is to fill when the window is full screen: the device
// screen's. On a window the manager has not taken in the property is the client's to set;
// once it has, it is the manager's, asked for by a message.
void X11Display::SetFullScreenMonitors(bool managed) {
    if (monitor_.index < 0 || !window_)
        return;
    const long index = monitor_.index;
    if (managed) {
        constexpr long kFromApplication = 1;
        SendToRoot(atoms_.netWmFullscreenMonitors, index, index, index, index, kFromApplication);
        return;
    }
    const long edges[4] = {index, index, index, index};  // top, bottom, left, right
    XChangeProperty(display_, window_, atoms_.netWmFullscreenMonitors, XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(edges), 4);
}

// _NET_WM_ICON: width, height, then the pixels, each a CARDINAL (a long in Xlib's format 32).
void X11Display::SetIcon(int width, int height, const std::vector<uint32_t>& argb) {
    EnsureWindow();
    std::vector<unsigned long> data = {static_cast<unsigned long>(width),
                                       static_cast<unsigned long>(height)};
    data.insert(data.end(), argb.begin(), argb.end());
    XChangeProperty(display_, window_, atoms_.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    XFlush(display_);
}

// Minimised, the window leaves the started program the whole monitor; the user brings it
// back through the desktop's task list. Without a window manager nothing could, so it stays.
void X11Display::StepAside() {
    if (!window_ || !mapped_ || !WindowManagerRunning())
        return;
    XIconifyWindow(display_, window_, screenNumber_);
    XFlush(display_);
}

// Movements with no button held are asked of the server only while they are wanted.
void X11Display::TrackHover(bool on) {
    if (on == hover_)
        return;
    hover_ = on;
    EnsureWindow();
    XSelectInput(display_, window_, on ? kWindowEvents | PointerMotionMask : kWindowEvents);
    XFlush(display_);
}

// Raises the window and gives it the keyboard: through the window manager when one runs.
void X11Display::ComeToFront() {
    if (!window_)
        return;
    XRaiseWindow(display_, window_);
    if (WindowManagerRunning()) {
        constexpr long kFromPager = 2;  // a user's request: not subject to focus stealing rules
        SendToRoot(atoms_.netActiveWindow, kFromPager, CurrentTime, 0, 0);
    } else if (mapped_) {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    }
    XFlush(display_);
}

std::unique_ptr<qv::Display> OpenDisplay(const char* name, std::string& error) {
    XSetErrorHandler(OnProtocolError);
    XSetIOErrorHandler(OnConnectionLost);
    ::Display* connection = XOpenDisplay(name);
    if (!connection) {
        const char* shown = name ? name : std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (shown && *shown)
            error = std::string("cannot open the X display ") + shown;
        else if (wayland && *wayland)
            error = "no X display: Quorvex needs X11; under Wayland, run it with XWayland";
        else
            error = "no X display: $DISPLAY is not set";
        return nullptr;
    }
    auto display = std::make_unique<X11Display>(connection, DisplayString(connection));
    if (!display->CheckVisual(error))
        return nullptr;
    display->SetUpStaging();
    display->SetUpRender();
    return display;
}

bool RootReadable(qv::Display& display) {
    return static_cast<X11Display&>(display).RootUnreadable().empty();
}

ScreenPlace PlaceOf(const qv::Display& display) {
    return static_cast<const X11Display&>(display).Place();
}

PresentCounters CountersOf(const qv::Display& display) {
    return static_cast<const X11Display&>(display).Counters();
}

void AwaitPresented(qv::Display& display) {
    static_cast<X11Display&>(display).AwaitPresented();
}

uint64_t MainWindowOf(const qv::Display& display) {
    return static_cast<const X11Display&>(display).MainWindow();
}

void SyncWithServer(const qv::Display& display) {
    static_cast<const X11Display&>(display).Sync();
}

}  // namespace qv::x11
