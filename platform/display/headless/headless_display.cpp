// The headless display: the screen is an image or the pattern, presents are counted, input
// is the script, time is virtual. Start reading at HeadlessDisplay::WaitInput.
#include "platform/display/headless/headless_display.h"

#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "files.h"
#include "instances.h"
#include "platform/api/user.h"
#include "platform/core/utf.h"

namespace qv::headless {

namespace {

// Plays a parsed script as if a user sat at the device. WaitInput drives it: each call returns one
// event, from the queue pending_, from a running wait through PassTime, or from the next line of
// script_, and some lines are carried out on the way without an event. Capture sets screen_ and
// Present renews it, and frame lines write that image as it is at that moment. The clock moves
// only in PassTime. Without an instance folder instances_ stays null and the peer methods do
// nothing. Nothing is locked, so calls must not overlap.
InputEvent Key(InputKind kind, uint32_t key) {
    InputEvent event;
    event.kind = kind;
    event.key = key;
    return event;
}

}  // namespace

std::string InstanceBaseDir() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to /tmp, where the user id in the name keeps
    // users apart.
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/quorvex-headless";
    return "/tmp/quorvex-" + std::to_string(getuid()) + "/quorvex-headless";
}

// The device is the config folder: its path with the links of the part that exists
// resolved, hashed (64-bit FNV-1a) into a short name that fits any folder.
std::string DeviceName(const std::string& configDir) {
    std::error_code ignored;
    std::string path =
        std::filesystem::weakly_canonical(std::filesystem::absolute(configDir, ignored), ignored)
            .string();
    // With an error code given, weakly_canonical returns an empty path on failure instead of
    // throwing; the text as passed is hashed then.
    if (path.empty())
        path = configDir;
    uint64_t hash = 0xcbf29ce484222325u;
    // The loop variable is unsigned so that bytes from 0x80 up are not sign-extended into the
    // upper bits of the hash. The product wraps modulo 2^64, as FNV-1a requires.
    for (unsigned char c : path)
        hash = (hash ^ c) * 0x100000001b3u;
    char name[32];
    // Always 7 + 16 = 23 characters, because the hash is padded with zeros.
    snprintf(name, sizeof name, "device-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

std::string InstanceDirIn(const std::string& base, const std::string& configDir) {
    return base + "/" + DeviceName(configDir);
}

std::string DefaultInstanceDir(const std::string& configDir) {
    return InstanceDirIn(InstanceBaseDir(), configDir);
}

// The size of an image overrides the width and height in the config. The display takes over the
// caller's reference to the image and does not add one.
HeadlessDisplay::HeadlessDisplay(Config config)
    : width_(config.image ? pixman_image_get_width(config.image) : config.width),
      height_(config.image ? pixman_image_get_height(config.image) : config.height),
      dpi_(config.dpi),
      image_(config.image),
      script_(std::move(config.script)),
      framesDir_(std::move(config.framesDir)) {
    if (!config.instanceDir.empty())
        instances_ = std::make_unique<Instances>(std::move(config.instanceDir));
}

// Still set only if Capture has not run, since Capture releases the image and clears the pointer.
HeadlessDisplay::~HeadlessDisplay() {
    if (image_)
        pixman_image_unref(image_);
}

// May be called after WaitInput has returned Ended: nextLine_ is an index, so it stays valid when
// the vector reallocates, and the next call goes on with the first new line.
void HeadlessDisplay::AppendScript(const std::vector<ScriptLine>& lines) {
    script_.insert(script_.end(), lines.begin(), lines.end());
}

std::unique_ptr<HeadlessDisplay> CreateDisplay(Config config) {
    return std::make_unique<HeadlessDisplay>(std::move(config));
}

// Keeps `screen` without taking a reference, so the image must stay alive as long as frame lines
// may write it. Nothing here can fail, hence the unnamed error string.
bool HeadlessDisplay::Capture(pixman_image_t* screen, std::string&) {
    screen_ = screen;
    // The source image is not kept: the device screen is the only screen-size image here.
    if (image_) {
        pixman_image_composite32(PIXMAN_OP_SRC, image_, nullptr, screen, 0, 0, 0, 0, 0, 0, width_,
                                 height_);
        pixman_image_unref(image_);
        image_ = nullptr;
    } else {
        FillPattern(screen);
    }
    return true;
}

void HeadlessDisplay::Present(pixman_image_t* screen, const pixman_region32_t* damage) {
    int count = 0;
    // The rectangles of a pixman region do not overlap, so their areas add up without counting a
    // pixel twice: boxes of 10x20 and 5x4 add 220. An empty region adds no area but still counts
    // as a present.
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(damage), &count);
    for (int i = 0; i < count; ++i)
        presentedArea_ += static_cast<uint64_t>(boxes[i].x2 - boxes[i].x1) *
                          static_cast<uint64_t>(boxes[i].y2 - boxes[i].y1);
    ++presentCount_;
    screen_ = screen;  // a change of the screen's size gives the platform a new image
    shown_ = screen;
    // Called last, so the hook sees the counts and the image of this present.
    if (presentHook_)
        presentHook_();
}

// The next event: a waiting activation request, the rest of a key or text line, the rest of
// a wait, then the following script lines. Time passes only through wait and sleep lines.
InputEvent HeadlessDisplay::WaitInput(int64_t timeoutMs) {
    // Checked before pending_, so an activation can come between the events of one key line; those
    // stay queued for the next calls.
    if (instances_ && instances_->Answer(0, [this] { NoteActivation(); }))
        return Key(InputKind::Activate, 0);
    for (;;) {
        if (!pending_.empty()) {
            InputEvent event = pending_.front();
            pending_.pop_front();
            return event;
        }
        // Reached only with an empty queue, so the events of a line are all delivered before time
        // moves on.
        if (waitLeft_ > 0) {
            bool timedOut = false, activated = false;
            PassTime(timeoutMs, waitIsReal_, timedOut, activated);
            if (activated)
                return Key(InputKind::Activate, 0);
            // A time-out is reported as a default InputEvent; the rest of the wait stays in
            // waitLeft_.
            if (timedOut)
                return {};
            continue;
        }
        // Repeats on each call until AppendScript adds lines.
        if (nextLine_ == script_.size())
            return Key(InputKind::Ended, 0);
        const ScriptLine& line = script_[nextLine_++];
        InputEvent event;
        switch (line.op) {
            case ScriptLine::Op::Down:
                stylusDown_ = true;
                stylusX_ = line.x;
                stylusY_ = line.y;
                event.kind = InputKind::StylusDown;
                event.x = stylusX_;
                event.y = stylusY_;
                return event;
            case ScriptLine::Op::Move:
                // The position is kept even with the stylus up, because wheel events are sent at
                // it.
                stylusX_ = line.x;
                stylusY_ = line.y;
                if (!stylusDown_)
                    continue;  // a stylus does not hover
                event.kind = InputKind::StylusMove;
                event.x = stylusX_;
                event.y = stylusY_;
                return event;
            case ScriptLine::Op::Up:
                if (!stylusDown_)
                    continue;
                stylusDown_ = false;
                event.kind = InputKind::StylusUp;
                event.x = stylusX_;
                event.y = stylusY_;
                return event;
            case ScriptLine::Op::Close:
                event.kind = InputKind::Close;
                return event;
            case ScriptLine::Op::Key: {
                // The modifiers go down before the key and up after it, in reverse order.
                const std::pair<bool, uint32_t> modifiers[] = {
                    {line.ctrl, VK_CONTROL}, {line.shift, VK_SHIFT}, {line.alt, VK_MENU}};
                // Ctrl+Shift+S queues Ctrl down, Shift down, S down, S up, Shift up, Ctrl up; the
                // loop then hands them out one a call.
                for (const auto& [held, code] : modifiers)
                    if (held)
                        pending_.push_back(Key(InputKind::KeyDown, code));
                pending_.push_back(Key(InputKind::KeyDown, line.key));
                pending_.push_back(Key(InputKind::KeyUp, line.key));
                for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m)
                    if (m->first)
                        pending_.push_back(Key(InputKind::KeyUp, m->second));
                continue;
            }
            case ScriptLine::Op::Type:
                // One event for each UTF-16 unit, so a character above U+FFFF arrives as two Char
                // events. An empty text queues nothing and the script goes on.
                for (char16_t unit : ToUtf16(line.text)) {
                    event.kind = InputKind::Char;
                    event.ch = unit;
                    pending_.push_back(event);
                }
                continue;
            case ScriptLine::Op::Wait:
            case ScriptLine::Op::Sleep:
                // Nothing is lost by overwriting: a line is read only once the previous wait is
                // used up. With 0 ms the loop goes straight to the next line.
                waitLeft_ = line.ms;
                waitIsReal_ = line.op == ScriptLine::Op::Sleep;
                continue;
            case ScriptLine::Op::Frame:
                // Written at once, inside this call, so the frame shows what has been drawn before
                // the caller asked for more input.
                WriteFrame(line.text);
                continue;
            case ScriptLine::Op::Tree:
                if (framesDir_.empty())
                    continue;
                event.kind = InputKind::Tree;
                // Only the path is passed on; the tree itself is not written here.
                event.detail = framesDir_ + "/" + line.text + ".json";
                return event;
            case ScriptLine::Op::Wheel:
                // One event a notch, at the pointer, as a wheel turns.
                for (int32_t i = 0; i < (line.wheel < 0 ? -line.wheel : line.wheel); ++i) {
                    event.kind = InputKind::Wheel;
                    event.x = stylusX_;
                    event.y = stylusY_;
                    event.wheel = line.wheel < 0 ? -1 : 1;
                    pending_.push_back(event);
                }
                continue;
            case ScriptLine::Op::Screen:
                // Changed before the event is returned, so Width and Height already agree with it
                // when the caller handles it.
                width_ = line.x;
                height_ = line.y;
                event.kind = InputKind::ScreenSize;
                event.x = line.x;
                event.y = line.y;
                return event;
        }
    }
}

// Lets the rest of a wait pass, or as much of it as the time-out allows (the rest is kept).
// A sleep passes in real time while other instances' requests are answered, and ends early
// when one of them asks this instance to come to the front.
void HeadlessDisplay::PassTime(int64_t timeoutMs, bool real, bool& timedOut, bool& activated) {
    // A negative time-out means no limit. With 500 ms left and a time-out of 200, step is 200,
    // timedOut is true and 300 ms remain; with a time-out of 500 the wait just ends and timedOut
    // is false.
    int64_t step = timeoutMs >= 0 && timeoutMs < waitLeft_ ? timeoutMs : waitLeft_;
    timedOut = step < waitLeft_;
    int64_t passed = step;
    if (real) {
        using Clock = std::chrono::steady_clock;
        auto start = Clock::now();
        if (instances_)
            activated = instances_->Answer(step, [this] { NoteActivation(); });
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
        passed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // The clock takes the measured time only when an activation cut the sleep short. Otherwise
        // it advances by exactly `step`, so a late wake-up does not make the virtual time differ
        // between runs.
        if (passed > step || !activated)
            passed = step;
        // An activation wins over a time-out; what is left of the sleep goes on in a later call.
        if (activated)
            timedOut = false;
    }
    clock_ += static_cast<uint64_t>(passed);
    waitLeft_ -= passed;
}

// Before the first Capture or Present there is no image and the line is skipped. A failed write is
// only printed, and the script goes on.
void HeadlessDisplay::WriteFrame(const std::string& name) {
    if (framesDir_.empty() || !screen_)
        return;
    std::string error;
    if (!WritePng(screen_, framesDir_ + "/" + name + ".png", error))
        fprintf(stderr, "quorvex: %s\n", error.c_str());
}

// The copy is kept before any file is written, so Clipboard returns it even when the write fails,
// and the result is true either way. Of several PNG items the last one stays in the file.
bool HeadlessDisplay::SetClipboard(const std::vector<ClipboardItem>& items) {
    clipboard_ = items;
    if (framesDir_.empty())
        return true;
    for (const ClipboardItem& item : items) {
        std::string why;
        if (item.type == "image/png" &&
            !WriteWholeFile(framesDir_ + "/clipboard.png", item.bytes, why))
            fprintf(stderr, "quorvex: cannot write '%s/clipboard.png': %s\n", framesDir_.c_str(),
                    why.c_str());
    }
    return true;
}

// Passed to Instances::Answer as a callback by WaitInput and PassTime. The count goes up first, so
// ActivationCount also works without a frames folder.
void HeadlessDisplay::NoteActivation() {
    ++activations_;
    if (framesDir_.empty())
        return;
    int log = OpenForAppend(framesDir_ + "/events.log");
    if (log < 0) {
        fprintf(stderr, "quorvex: cannot write '%s/events.log': %s\n", framesDir_.c_str(),
                strerror(errno));
        return;
    }
    static const char kLine[] = "activated\n";
    // One write on an O_APPEND descriptor places the line at the current end of the log; the - 1
    // leaves out the terminating NUL.
    if (write(log, kLine, sizeof kLine - 1) != static_cast<ssize_t>(sizeof kLine - 1))
        fprintf(stderr, "quorvex: cannot write '%s/events.log': %s\n", framesDir_.c_str(),
                strerror(errno));
    close(log);
}

void HeadlessDisplay::AnnounceMainWindow(const std::string& className, const std::string& title) {
    if (instances_)
        instances_->Announce(className, title);
}

void HeadlessDisplay::WithdrawMainWindow() {
    if (instances_)
        instances_->Withdraw();
}

// Without instances_ the result is a default PeerWindow, and ActivatePeer returns false.
PeerWindow HeadlessDisplay::FindPeer(const std::string& className, const std::string& title) {
    return instances_ ? instances_->Find(className, title) : PeerWindow{};
}

bool HeadlessDisplay::ActivatePeer(PeerWindow peer) {
    return instances_ && instances_->Activate(peer);
}

}  // namespace qv::headless
