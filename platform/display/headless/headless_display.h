// The headless display: a screen from an image file or a generated pattern, input from a
// script of timed events, virtual time, frames written as PNG, and other instances found
// through a Unix socket per instance. Start reading at HeadlessDisplay; the script lines are
// ScriptLine, the image files ReadImage and WritePng.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/display.h"

namespace qv::headless {

// ---- Script -----------------------------------------------------------------------------

// One line of a script, parsed. Comments and blank lines leave no line.
struct ScriptLine {
    enum class Op : uint8_t {
        Down,
        Move,
        Up,
        Key,
        Type,
        Wait,
        Sleep,
        Frame,
        Tree,
        Screen,
        Close,
        Wheel
    };
    Op op = Op::Up;
    int32_t x = 0;       // Down, Move; Screen: the new width
    int32_t y = 0;       // Screen: the new height
    int32_t wheel = 0;   // Wheel: notches, negative towards the user
    uint32_t key = 0;    // Key: the virtual-key code
    bool ctrl = false;   // Key: with the Ctrl key held
    bool shift = false;  // Key: with the Shift key held
    bool alt = false;    // Key: with the Alt key held
    std::string text;    // Type: the text (UTF-8); Frame, Tree: the file's name
    int64_t ms = 0;      // Wait, Sleep
    int lineNumber = 0;  // 1-based, in the script's text
};

// Scripts longer than this are refused before they are read.
constexpr size_t kMaxScriptBytes = 4 * 1024 * 1024;

// Parses a whole script. On the first line that does not parse returns false with one line
// in `error`: "<name>:<line number>: <what is wrong>: <the line>".
bool ParseScript(std::string_view text, const std::string& name, std::vector<ScriptLine>& lines,
                 std::string& error);
// Reads and parses a script file; an unreadable file is an error too.
bool ReadScript(const std::string& path, std::vector<ScriptLine>& lines, std::string& error);

// ---- Images -----------------------------------------------------------------------------

// Screens larger than this in either direction are refused.
constexpr int kMaxScreenSide = 16384;
// A screen image (--screen FILE) may have at most this many pixels, 8192 x 8192 or 256 MiB
// of 32-bit pixels, since the program holds several screen-sized images; a larger one is
// refused from its header, before its pixels are read or any room is made for them.
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

// A PNG or BMP file (24- or 32-bit, or 8-bit with a palette) as an x8r8g8b8 image; nullptr
// with a one-line reason in `error`. Transparent PNG pixels are shown over black.
// The file is checked (a regular file) and its headers read first: an image they already
// show to be unusable is refused without reading the rest.
pixman_image_t* ReadImage(const std::string& path, std::string& error);
// The same over bytes in memory; `name` is for the error line.
pixman_image_t* DecodeImage(std::string_view data, const std::string& name, std::string& error);
// Writes an x8r8g8b8 image as a PNG (through a temporary file renamed over the old one).
bool WritePng(pixman_image_t* image, const std::string& path, std::string& error);

// The generated test pattern: every pixel differs from its neighbours and every 8x8 cell has
// its own colour, so a wrong magnification shows. Pixel (x, y) is
//   red   = (x * 7 + (y / 8) * 29) mod 256
//   green = (y * 5 + (x / 8) * 31) mod 256
//   blue  = ((x / 8) * 53 + (y / 8) * 97 + (x mod 8) * 16 + (y mod 8) * 2) mod 256
uint32_t PatternPixel(int x, int y);
// Fills an x8r8g8b8 image with the pattern.
void FillPattern(pixman_image_t* image);

// "WxH" with whole numbers 1..kMaxScreenSide; false for anything else.
bool ParseScreenSize(std::string_view text, int& width, int& height);

// ---- The display --------------------------------------------------------------------------

struct Config {
    // The screen: an image (taken over by the display) or, when null, the pattern of this size.
    pixman_image_t* image = nullptr;
    int width = 0;
    int height = 0;
    std::vector<ScriptLine> script;
    // Where `frame` lines write NAME.png, `tree` lines NAME.json, and where events.log
    // records activations; empty: frames and trees are not written.
    std::string framesDir;
    // The display's resolution in dots per inch.
    int dpi = 96;
    // Folder where instances find each other; empty: this display neither announces itself
    // nor sees another instance (in-process runs, so that parallel tests stay apart).
    std::string instanceDir;
};

// The folder of the instance sockets of the device whose config folder this is: headless
// instances are the same device only when they share the config folder. Below
// $XDG_RUNTIME_DIR/quorvex-headless, else /tmp/quorvex-<uid>/quorvex-headless. Only the
// path; nothing is made.
std::string InstanceBaseDir();
std::string DefaultInstanceDir(const std::string& configDir);
// The device's folder below another base folder.
std::string InstanceDirIn(const std::string& base, const std::string& configDir);

class Instances;

class HeadlessDisplay : public Display {
public:
    explicit HeadlessDisplay(Config config);
    ~HeadlessDisplay() override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Capture(pixman_image_t* screen, std::string& error) override;
    void Present(pixman_image_t* screen, const pixman_region32_t* damage) override;
    InputEvent WaitInput(int64_t timeoutMs) override;
    uint64_t Now() const override { return clock_; }
    int Dpi() const override { return dpi_; }
    void AnnounceMainWindow(const std::string& className, const std::string& title) override;
    void WithdrawMainWindow() override;
    void SetFullScreen(bool on) override { fullScreen_ = on; }
    PeerWindow FindPeer(const std::string& className, const std::string& title) override;
    bool ActivatePeer(PeerWindow peer) override;
    // Keeps the copy; its image/png form goes to DIR/clipboard.png when frames are written.
    bool SetClipboard(const std::vector<ClipboardItem>& items) override;
    const std::vector<ClipboardItem>& Clipboard() const { return clipboard_; }

    // What was presented: the number of presents and the pixels they covered in all.
    uint64_t PresentCount() const { return presentCount_; }
    uint64_t PresentedArea() const { return presentedArea_; }
    // Called after every present (benchmarks time the first).
    void SetPresentHook(std::function<void()> hook) { presentHook_ = std::move(hook); }
    // Times another instance asked this one to come to the front (each also appends a line
    // "activated" to <framesDir>/events.log).
    int ActivationCount() const { return activations_; }
    bool FullScreen() const { return fullScreen_; }
    // The screen as last presented (the device screen: frames are only taken when every
    // change has been presented); nullptr before the first present.
    pixman_image_t* Shown() const { return shown_; }

    // More script after the rest, for in-process tests that go on driving a program whose
    // script ran out.
    void AppendScript(const std::vector<ScriptLine>& lines);

    // The virtual clock at start.
    static constexpr uint64_t kClockStart = 100000;

private:
    void PassTime(int64_t timeoutMs, bool real, bool& timedOut, bool& activated);
    void WriteFrame(const std::string& name);
    void NoteActivation();

    int width_;
    int height_;
    int dpi_;
    pixman_image_t* image_;  // the screen until it is captured; released then
    std::vector<ScriptLine> script_;
    size_t nextLine_ = 0;
    std::deque<InputEvent> pending_;  // the rest of a key or text line
    int64_t waitLeft_ = 0;            // the rest of a wait or sleep line
    bool waitIsReal_ = false;
    bool stylusDown_ = false;
    int32_t stylusX_ = 0;
    int32_t stylusY_ = 0;
    uint64_t clock_ = kClockStart;
    std::string framesDir_;
    std::vector<ClipboardItem> clipboard_;
    std::unique_ptr<Instances> instances_;
    bool fullScreen_ = false;
    pixman_image_t* screen_ = nullptr;  // the device screen, from Capture on
    pixman_image_t* shown_ = nullptr;
    uint64_t presentCount_ = 0;
    uint64_t presentedArea_ = 0;
    std::function<void()> presentHook_;
    int activations_ = 0;
};

std::unique_ptr<HeadlessDisplay> CreateDisplay(Config config);

}  // namespace qv::headless
