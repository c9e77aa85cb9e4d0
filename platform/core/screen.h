// The device screen: one x8r8g8b8 surface of the display's size into which every window
// of the process draws, and the damage, the part of it changed since the last present.
// Where the display drew a copy or a stretch itself (an X server compositing from its own
// copy of a bitmap), the image lags behind what is shown: those pixels are stale until a
// reader asks for them (Refresh), which redraws them in the image in the order drawn.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

// Spans [x1, x2) of one row of the screen, apart and in increasing order.
struct RowSpans {
    static constexpr int kMost = 4;
    int count = 0;
    int32_t x1[kMost];
    int32_t x2[kMost];

    // [a, b) inserted as span k (the row has room), the spans from k on after it.
    void Insert(int k, int32_t a, int32_t b) {
        for (int m = count; m > k; --m) {
            x1[m] = x1[m - 1];
            x2[m] = x2[m - 1];
        }
        x1[k] = a;
        x2[k] = b;
        ++count;
    }
    // Spans k to k + n - 1 removed.
    void Remove(int k, int n = 1) {
        for (int m = k; m + n < count; ++m) {
            x1[m] = x1[m + n];
            x2[m] = x2[m + n];
        }
        count -= n;
    }
};

class Screen {
public:
    // Over `pixels` (a reference the screen takes over) when given, else its own image.
    Screen(int width, int height, pixman_image_t* pixels = nullptr);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // A new size (the display rotated): a new image, over `pixels` (taken over) when given,
    // black at first; all of it counts as damage. False, with nothing changed, when no
    // image of that size can be made.
    bool Resize(int width, int height, pixman_image_t* pixels = nullptr);

    int Width() const { return width_; }
    int Height() const { return height_; }
    pixman_image_t* Image() const { return image_; }

    // Dots per inch, as the display reports them (96 until the window manager starts): the
    // platform's own sizes and every font follow it.
    int Dpi() const { return dpi_; }
    void SetDpi(int dpi) { dpi_ = dpi > 0 ? dpi : kHandheldDpi; }
    static constexpr int kHandheldDpi = 96;

    // Marks pixels as changed; the queue presents them when it next runs empty.
    void AddDamage(const pixman_region32_t* region);
    void AddDamage(int left, int top, int right, int bottom);
    const pixman_region32_t* Damage() const { return &damage_; }
    bool HasDamage() const;
    void ClearDamage();

    // Where the image holds an unscaled copy of another image: pixels (x, y) equal to those
    // of `source` at (x + shiftX, y + shiftY). A copy of the same source at the same shift
    // need write only the rest (a lens's erase rewrites the old lens's rectangle, of which
    // only the old shape changed). Kept as a few spans a row, drawing over pixels (damage)
    // or refreshing them cuts them out, and one source is remembered at a time; a row that
    // would need more spans forgets some, which only costs copying them again.
    bool Shows(const pixman_image_t* source, int64_t shiftX, int64_t shiftY) const;
    // Row y's spans that show the remembered source (valid while Shows is true).
    const RowSpans& ShownRow(int y) const { return shown_[static_cast<size_t>(y)]; }
    // After a copy of `source` into `copied` (inside the image): its damage, and the pixels
    // that now show that source.
    void AddCopyDamage(const pixman_region32_t* copied, pixman_image_t* source, int64_t shiftX,
                       int64_t shiftY);
    // The pixels of `source` are about to change: no part of the image shows them any more.
    void ForgetShowing(const pixman_image_t* source);
    // Remembering costs span work in every copy and every draw over it, which pays only when
    // later copies meet what earlier ones wrote (a curved lens's corners), never for a
    // rectangle lens, whose next erase is inside what the stretch drew over. A copy that
    // met what the screen showed and skipped nothing rests the remembering for the next
    // kRestingCopies copies (RemembersNextCopy is false), after which it is tried again.
    static constexpr int kRestingCopies = 16;
    bool RemembersNextCopy();
    // After a copy of the remembered source and shift: the pixels it did not write.
    void NoteCopySkipped(int64_t pixels);

    // Marks pixels that the display drew itself: shown, but not yet in the image. They are
    // not damage; the next present still runs (DrawnByDisplay) so the display sends them.
    void AddDrawnByDisplay(const pixman_region32_t* region);
    bool DrawnByDisplay() const { return drawnByDisplay_; }
    const pixman_region32_t* Stale() const { return &stale_; }
    // Counts the times stale pixels became current (drawn here or refreshed): a record of
    // stale pixels need be narrowed to Stale() again only when it changed.
    uint64_t StaleCuts() const { return staleCuts_; }
    // Brings the image up to date over `region` before it is read: the function set by the
    // graphics layer redraws the stale part of it.
    void Refresh(const pixman_region32_t* region);
    void SetRefresher(std::function<void(const pixman_region32_t*)> refresher);
    // False until anything was drawn into the screen: its image is still the capture.
    bool Touched() const { return touched_; }
    // A copy of the image (a new reference, or nullptr when out of memory). While the screen
    // is untouched it is the capture's copy, kept and shared (CaptureCopy), which nobody
    // writes; it is dropped at a change of size.
    pixman_image_t* KeepCapture();
    pixman_image_t* CaptureCopy() const { return captureCopy_; }

private:
    void JoinDamage(pixman_region32_t* added);
    void NoteDrawn(const pixman_region32_t* region);
    void CutShown(const pixman_region32_t* region);
    void DropShowing();

    int dpi_ = kHandheldDpi;
    int width_;
    int height_;
    pixman_image_t* image_;
    pixman_image_t* captureCopy_ = nullptr;
    pixman_region32_t damage_;
    // Storage for the damage's unions: regions whose blocks the next unions reuse (what
    // they hold is earlier damage, never read).
    pixman_region32_t spare_;
    pixman_region32_t reserve_;
    pixman_region32_t stale_;
    // What Shows() and ShownRow() report: the source is referenced, so that its address is
    // not reused; rows shownTop_..shownBottom_ - 1 may hold spans.
    pixman_image_t* shownSource_ = nullptr;
    int64_t shownX_ = 0;
    int64_t shownY_ = 0;
    std::vector<RowSpans> shown_;
    int shownTop_ = 0;
    int shownBottom_ = 0;
    int restingCopies_ = 0;
    uint64_t staleCuts_ = 0;
    bool drawnByDisplay_ = false;
    bool touched_ = false;
    std::function<void(const pixman_region32_t*)> refresher_;
};

// The screen of the process, or nullptr before the host made it.
Screen* CurrentScreen();
void SetCurrentScreen(Screen* screen);

// The resolution of the screen of the process (96 without one).
int ScreenDpi();
// A length in pixels of the handheld's 96-dpi screen, in pixels of the screen of the
// process: the platform's strips, menus and fonts keep their size to the eye.
int ScaleToScreen(int handheldPixels);

}  // namespace qv
