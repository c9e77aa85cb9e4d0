// The host: the program's options, the display they choose (checked whole before anything
// starts, so that bad input writes nothing), the platform's set-up, the call of the system's entry
// point, the exit status, and the tear-down. Start reading at Run.
#include "platform/host/host.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/exits.h"
#include "platform/core/handles.h"
#include "platform/core/screen.h"
#include "platform/display/headless/headless_display.h"
#include "platform/display/x11/x11_display.h"
#include "platform/display/x11/x11_probe.h"
#ifdef QV_WAYLAND
#include "platform/display/portal/portal.h"
#endif
#include "platform/gdi/gdi_internal.h"
#include "platform/registry/registry_internal.h"
#include "platform/res/res_internal.h"
#include "platform/shell/shell_internal.h"
#include "platform/text/text_internal.h"
#include "platform/user/user_internal.h"

namespace qv::host {

namespace {

// ParseOptions hands this text back for --help. Its limits are typed by hand, so a change to
// kMinDpi, kMaxDpi, kMaxPortalSeconds or an exit code needs the same change here.
const char kUsage[] =
    "usage: quorvex                         on the X11 desktop named by $DISPLAY\n"
    "       quorvex --headless --screen FILE|WxH [--script FILE] [--frames DIR]\n"
    "               [--config-dir DIR] [--dpi N]\n"
    "  --headless         run without a desktop, over an image or a generated pattern\n"
    "  --screen FILE      the screen: a PNG or BMP image (its size is the screen's), at\n"
    "                     most 67108864 pixels (8192x8192) and 16384 on a side\n"
    "  --screen WxH       the screen: a generated test pattern of that size\n"
    "  --script FILE      scripted input (down X Y, move X Y, up, key NAME, type TEXT,\n"
    "                     wait MS, sleep MS, frame NAME, tree NAME, screen W H, close,\n"
    "                     wheel N;\n"
    "                     '#' starts a comment)\n"
    "  --frames DIR       where frame lines write NAME.png, and last.png at the end;\n"
    "                     a copy (Ctrl+C) goes to clipboard.png\n"
    "  --config-dir DIR   folder of user.reg and machine.reg\n"
    "                     (else $XDG_CONFIG_HOME/quorvex, or ~/.config/quorvex)\n"
    "  --dpi N            the headless display's resolution, 24..960 (default 96)\n"
    "  --portal-timeout SECONDS\n"
    "                     on Wayland: how long to wait for the desktop portal's\n"
    "                     screenshot, 1..3600 (default 60)\n"
    "  --help, --version\n"
    "\n"
    "Desktops: X11; Wayland through XWayland, where the screen comes from the XDG desktop\n"
    "portal's Screenshot (GNOME asks once whether to allow it). The portal writes the\n"
    "picture to a file of its choosing (GNOME: Screenshot.png in Pictures or home; the\n"
    "wlr portal: /tmp/out.png); Quorvex reads it and removes it when the portal made it.\n"
    "\n"
    "Quorvex freezes the screen and shows it full screen. Press and drag (the left button\n"
    "or a touch) to look through the lens; lift to end. With TapNHold on, the lens stays\n"
    "where it is lifted: the arrow keys move it, Enter ends, and holding still opens a menu.\n"
    "Ctrl+Q or Esc quits at any time.\n"
    "While the lens is shown: the wheel, + and - zoom it (1 to 5), I inverts its colours;\n"
    "Ctrl+C copies the screen as shown to the clipboard (PNG, BMP; kept after the end).\n"
    "A snapshot named *.png is saved as PNG.\n"
    "\n"
    "Settings: REG_DWORD values in user.reg, under\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Quorvex] (start-up default in brackets):\n"
    "  Horizontal, Vertical  lens width and height in pixels [half the screen's]\n"
    "  Weight                zoom, 1 to 5 [2]\n"
    "  Shape                 0 rectangle, 1 ellipse, 2 triangle, 3 diamond [1]\n"
    "  Border                1 draws a two-tone outline [0]\n"
    "  Docking               9 floating, 0 a band at the top or bottom, 1 at the left\n"
    "                        or right [9]\n"
    "  TapNHold              1 keeps the lens after lifting (see above) [0]\n"
    "  Bits                  colour depth of saved snapshots: 1, 4, 8 or 24 [24]\n"
    "  Button                hardware button 1 to 5 that starts Quorvex, 0 none [0]\n"
    "  Invert                1 inverts the colours inside the lens (the I key) [0]\n"
    "\n"
    "exit status: 0 when Quorvex ended, 1 when the X display went away, 2 for bad options,\n"
    "an unreadable image, no usable display or a last.png that could not be written,\n"
    "3 when a headless run's input ran out first\n";

const char kVersion[] = "quorvex 2.0 (build 2065)\n";

// Both ends are allowed: --dpi 24 and --dpi 960 pass, 23 and 961 do not.
constexpr int kMinDpi = 24;
constexpr int kMaxDpi = 960;

constexpr int kMaxPortalSeconds = 3600;

// A whole number min..max in plain digits (no sign, no spaces).
bool ParseWholeNumber(const std::string& text, int min, int max, int& value) {
    // The length test comes before std::stoi so that a long run of digits cannot make it throw:
    // with max 960, "1000" and "0960" are refused by length alone, while "024" passes as 24. This
    // holds for a max of up to nine digits; a ten-digit max would let through numbers that an int
    // cannot hold.
    if (text.empty() || text.size() > std::to_string(max).size() ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // `value` is written even when the range test then fails: "5000" with max 3600 leaves 5000
    // there and returns false. Callers must not use it after a false.
    value = std::stoi(text);
    return value >= min && value <= max;
}

// Options that take a value, and where it goes.
struct ValueOption {
    const char* name;
    // A pointer to member, so one loop in ParseOptions can store any of these values with
    // options.*field.
    std::string Options::*field;
};
// ParseOptions walks this table twice: to find an option, and on a run without --headless to
// refuse those that need it. A new row is therefore headless-only unless that second loop exempts
// it. --dpi and --portal-timeout are parsed apart because their values are numbers.
constexpr ValueOption kValueOptions[] = {
    {"--screen", &Options::screenFile},
    {"--script", &Options::scriptFile},
    {"--frames", &Options::framesDir},
    {"--config-dir", &Options::configDir},
};

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// False also when stat fails for another reason than absence, such as a parent folder that may not
// be searched, or a link whose target is gone.
bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Makes a folder and the folders above it.
bool MakeFolders(const std::string& path) {
    // An empty path fails and a folder already there succeeds, which also ends the recursion at
    // the first existing ancestor.
    if (path.empty() || IsFolder(path))
        return !path.empty();
    // The part before the last slash is made first. Without a slash the parent is the current
    // folder, and a slash at position 0 means the root; neither needs making.
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    // EEXIST counts as success when a folder is there. It happens when another process made it in
    // the meantime, and with a trailing slash: for "a/b/" the recursion makes "a/b", then mkdir on
    // "a/b/" finds it present. The mode 0777 is narrowed by the umask.
    return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(path));
}

// The check in OpenPlatform, the instance folder and the registry all take the folder from here,
// so they agree on which one is in use.
std::string ConfigDirOf(const Options& options) {
    return options.configDir.empty() ? registry::DefaultConfigDir() : options.configDir;
}

// The folder where headless instances of this device find each other, or "" (with one line
// on stderr) when $XDG_RUNTIME_DIR is not this user's own private folder: then this instance
// runs alone rather than trust a folder that others may control.
std::string InstanceDirFor(const Options& options) {
    // An unset, empty or relative value skips the check below and goes straight to the default
    // instance folder.
    if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat info {};
        // lstat does not follow links, so a symbolic link is refused even when it leads to a
        // private folder. The mask 077 covers the group's and others' permissions: mode 0700
        // passes, mode 0750 leaves 050 and is refused.
        if (lstat(runtime, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
            (info.st_mode & 077) != 0) {
            fprintf(stderr,
                    "quorvex: XDG_RUNTIME_DIR '%s' is not a private folder of this user; "
                    "running as the only instance\n",
                    runtime);
            return {};
        }
    }
    return headless::DefaultInstanceDir(ConfigDirOf(options));
}

// True in a Wayland session: $WAYLAND_DISPLAY set, or $XDG_SESSION_TYPE "wayland".
bool WaylandSession() {
    // A WAYLAND_DISPLAY that is set but empty counts as unset.
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* type = getenv("XDG_SESSION_TYPE");
    return (wayland && *wayland) || (type && strcmp(type, "wayland") == 0);
}

// Everything one run holds: the display, the device screen, the program's module, and on a
// Wayland desktop the screenshot under way.
struct Platform {
    std::unique_ptr<Display> display;
#ifdef QV_WAYLAND
    // Set by OpenPlatform when the X root cannot be read in a Wayland session, and used up by
    // CaptureScreen. Null means that the display takes its own picture.
    std::unique_ptr<portal::ScreenshotRequest> screenshot;
#endif
    // Not owned: the same object as `display`, seen as its headless type. Null on an X11 run.
    headless::HeadlessDisplay* headless = nullptr;
    // Declared after `display` so that implicit destruction, which runs in reverse order, also
    // frees the screen before the display whose memory it may use.
    std::unique_ptr<Screen> screen;
    HINSTANCE instance = nullptr;
};

// No frames folder asked for is a success, and nothing is created.
bool MakeFramesFolder(const Options& options, std::string& error) {
    if (options.framesDir.empty() || MakeFolders(options.framesDir))
        return true;
    error = "cannot make the frames folder '" + options.framesDir + "': " + strerror(errno);
    return false;
}

// Checks every input and opens the display; nothing of the platform runs yet.
bool OpenPlatform(const Options& options, Platform& platform, std::string& error) {
    // A config folder that does not exist is accepted; an existing path that is something else,
    // such as a plain file, is refused.
    std::string configDir = ConfigDirOf(options);
    if (Exists(configDir) && !IsFolder(configDir)) {
        error = "config folder '" + configDir + "' is not a folder";
        return false;
    }
    // The frames folder is made on a desktop run too, since WriteLastScreen puts last.png there
    // whatever the display.
    if (!options.headless) {
        if (!MakeFramesFolder(options, error))
            return false;
        platform.display = x11::OpenDisplay(nullptr, error);
        if (!platform.display)
            return false;
#ifdef QV_WAYLAND
        // XWayland has no picture of a Wayland desktop: the portal is asked at once, and
        // takes its picture while the rest of the program starts.
        if (WaylandSession() && !x11::RootReadable(*platform.display))
            platform.screenshot =
                portal::ScreenshotRequest::Start(int64_t(options.portalTimeoutSeconds) * 1000);
#endif
        return true;
    }
    headless::Config config;
    // A script file takes precedence over scriptText. The text is parsed even when empty, and its
    // errors are reported under the name "script".
    if (!options.scriptFile.empty()) {
        if (!headless::ReadScript(options.scriptFile, config.script, error))
            return false;
    } else if (!headless::ParseScript(options.scriptText, "script", config.script, error)) {
        return false;
    }
    // An image takes precedence over a width and height. ParseOptions clears screenFile once it
    // has read a WxH value, so a size from the command line reaches the branches below.
    if (!options.screenFile.empty()) {
        config.image = headless::ReadImage(options.screenFile, error);
        if (!config.image)
            return false;
    } else if (options.screenWidth < 1 || options.screenHeight < 1 ||
               options.screenWidth > headless::kMaxScreenSide ||
               options.screenHeight > headless::kMaxScreenSide) {
        // The size is tested again here because options given to HeadlessSession need not have
        // passed through ParseOptions.
        error = "bad screen size " + std::to_string(options.screenWidth) + "x" +
                std::to_string(options.screenHeight);
        return false;
    } else {
        config.width = options.screenWidth;
        config.height = options.screenHeight;
    }
    // Made after the script and the screen have been accepted, so that a bad one leaves no new
    // folder behind. The image read above still belongs to this function at this point, hence the
    // release on failure.
    if (!MakeFramesFolder(options, error)) {
        if (config.image)
            pixman_image_unref(config.image);
        return false;
    }
    config.framesDir = options.framesDir;
    config.dpi = options.dpi;
    config.instanceDir = options.instanceDir;
    auto display = headless::CreateDisplay(std::move(config));
    // Taken before the move, which empties `display` and leaves the owner with the base type only.
    platform.headless = display.get();
    platform.display = std::move(display);
    // Runs before the first capture and before the program's entry, so the caller gets hold of the
    // display ahead of both.
    if (options.onHeadlessDisplay)
        options.onHeadlessDisplay(*platform.headless);
    return true;
}

// The frozen screen: the display's own picture, or on a Wayland desktop the monitor's part
// of the portal's screenshot.
bool CaptureScreen(Platform& platform, std::string& error) {
    Display& display = *platform.display;
    // The capture is drawn into the Screen's own image, so platform.screen must have been made
    // before this call.
    pixman_image_t* screen = platform.screen->Image();
#ifdef QV_WAYLAND
    // "WAYLAND_DISPLAY wayland-0, X display :0", for the line that says a capture failed.
    const auto desktopName = [] {
        const char* wayland = getenv("WAYLAND_DISPLAY");
        const char* x = getenv("DISPLAY");
        return std::string("WAYLAND_DISPLAY ") + (wayland && *wayland ? wayland : "unset") +
               ", X display " + (x && *x ? x : "unset");
    };
    // With a screenshot under way, the display's own Capture is not tried, not even when the
    // portal fails.
    if (platform.screenshot) {
        std::string why;
        // The image returned is this function's to release; the request itself is finished either
        // way and is dropped at once.
        pixman_image_t* desktop = platform.screenshot->Wait(why);
        platform.screenshot.reset();
        if (!desktop) {
            error = "cannot capture the Wayland desktop (" + desktopName() + "): " + why;
            return false;
        }
        // The screenshot can cover more than one monitor, so the part at the display's place is
        // copied into the screen before the whole is released.
        portal::CropToMonitor(desktop, x11::PlaceOf(display), screen);
        pixman_image_unref(desktop);
        return true;
    }
#endif
    if (display.Capture(screen, error))
        return true;
#ifndef QV_WAYLAND
    // Added to the display's own error, since in a Wayland session the likely remedy is another
    // build and not another setting.
    if (WaylandSession())
        error += "; this build of Quorvex has no Wayland support (build it with -DQV_WAYLAND=ON)";
#endif
    return false;
}

// False, with the line in `error`, when the display's picture could not be had: then
// nothing of the platform has started and no window was made.
bool StartPlatform(const Options& options, Platform& platform, std::string& error) {
    Display& display = *platform.display;
    // The Screen comes before the capture because the capture needs its image to draw into. The
    // display's ScreenImage goes along because the two may share pixels.
    platform.screen =
        std::make_unique<Screen>(display.Width(), display.Height(), display.ScreenImage());
    // Done before any global state is set, so a failure has just these two objects to undo and the
    // caller must not call StopPlatform.
    if (!CaptureScreen(platform, error)) {
        // The screen first: its pixels may be the display's shared memory.
        platform.screen.reset();
        platform.display.reset();
        return false;
    }
    // From here on the globals point into `platform`, which must stay alive and in place until
    // StopPlatform clears them.
    SetCurrentScreen(platform.screen.get());
    SetCurrentDisplay(&display);
    // The registry learns its folder and where its notices go before user::Startup runs.
    registry::SetConfigDir(ConfigDirOf(options));
    registry::SetNoticeHandler(
        [](const std::string& text) { fprintf(stderr, "quorvex: %s\n", text.c_str()); });
    // The handle for the program's built-in resources; CallEntry passes it to the entry point as
    // its instance.
    platform.instance = res::RegisterModule(qv_resource_data, qv_resource_size);
    user::Startup();
    return true;
}

// Back to the state before StartPlatform; every platform object is destroyed.
void StopPlatform(Platform& platform) {
    // The order matters: the modules are reset and the handles cleared while the display and
    // screen are still current, then the two global pointers are cleared, and last the objects
    // they pointed at are freed.
    user::ResetState();
    res::ResetState();
    registry::ResetState();
    registry::SetNoticeHandler(nullptr);
    shell::ResetState();
    gdi::ResetState();
    Handles().Clear();
    SetCurrentDisplay(nullptr);
    SetCurrentScreen(nullptr);
    // The screen first: its pixels may be the display's shared memory.
    platform.screen.reset();
    platform.display.reset();
    // This pointer does not own the display just destroyed, so it has to be cleared by hand.
    platform.headless = nullptr;
    platform.instance = nullptr;
}

// The entry point under the exits that the message loop throws; `returned` says whether it
// returned by itself.
int CallEntry(EntryPoint entry, HINSTANCE instance, bool& returned) {
    // An empty, writable command line: the program's options were already read by ParseOptions and
    // are not passed on.
    WCHAR commandLine[1] = {0};
    try {
        int code = entry(instance, nullptr, commandLine, SW_SHOW);
        // Reached on a normal return only. An exit by exception leaves `returned` as the caller
        // set it, so callers start it at false.
        returned = true;
        return code;
    } catch (const InputEnded&) {
        // Scripted input ran out while the program was still waiting for more: exit status 3 in
        // the usage text.
        return kExitScriptEnded;
    } catch (const DisplayLost& lost) {
        fprintf(stderr, "quorvex: the display went away: %s\n", lost.why.c_str());
        return kExitDisplayLost;
    }
}

// False (with the line on stderr) when last.png was asked for and could not be written.
bool WriteLastScreen(const Options& options, const Platform& platform) {
    // Without a frames folder there is nothing to write, which counts as success.
    if (options.framesDir.empty())
        return true;
    std::string error;
    // Reads the live screen, so it has to run before StopPlatform. The folder exists because
    // OpenPlatform made it.
    if (headless::WritePng(platform.screen->Image(), options.framesDir + "/last.png", error))
        return true;
    fprintf(stderr, "quorvex: %s\n", error.c_str());
    return false;
}

}  // namespace

// Three outcomes: false with `error` set; true with exitNow and the text to print in `output`; or
// true with `options` ready for Run. On false, `options` may be partly filled in.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error, bool& exitNow,
                  std::string& output) {
    exitNow = false;
    bool dpiGiven = false;
    bool portalTimeoutGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // Acts as soon as it is reached, before the checks that compare options: "--dpi 96 --help"
        // prints the help although --dpi lacks --headless, while "--bogus --help" stops at the
        // unknown option.
        if (argument == "--help" || argument == "--version") {
            exitNow = true;
            output = argument == "--help" ? kUsage : kVersion;
            return true;
        }
        if (argument == "--headless") {
            options.headless = true;
            continue;
        }
        if (argument == "--portal-timeout") {
            if (i + 1 >= argc || !ParseWholeNumber(argv[i + 1], 1, kMaxPortalSeconds,
                                                   options.portalTimeoutSeconds)) {
                error = "--portal-timeout needs a whole number of seconds 1.." +
                        std::to_string(kMaxPortalSeconds);
                return false;
            }
            // Steps over the value, which would otherwise be read as the next argument.
            ++i;
            portalTimeoutGiven = true;
            continue;
        }
        if (argument == "--dpi") {
            if (i + 1 >= argc || !ParseWholeNumber(argv[i + 1], kMinDpi, kMaxDpi, options.dpi)) {
                error = "--dpi needs a whole number " + std::to_string(kMinDpi) + ".." +
                        std::to_string(kMaxDpi);
                return false;
            }
            ++i;
            // Remembered apart because options.dpi has a default: an explicit "--dpi 96" could not
            // be told from none.
            dpiGiven = true;
            continue;
        }
        const ValueOption* option = nullptr;
        // Names must match whole, so "--screen=FILE" is reported as an unknown option.
        for (const ValueOption& o : kValueOptions)
            if (argument == o.name)
                option = &o;
        if (!option) {
            // rfind with position 0 tests the start of the text: a leading dash makes it an
            // unknown option, anything else a stray argument.
            error = argument.rfind("-", 0) == 0
                        ? "unknown option '" + argument + "' (see --help)"
                        : "unexpected argument '" + argument + "' (see --help)";
            return false;
        }
        // A following option is not taken as the value: "--screen --script x" lacks one.
        if (i + 1 >= argc || argv[i + 1][0] == '\0' ||
            std::string(argv[i + 1]).rfind("--", 0) == 0) {
            error = argument + " needs a value (see --help)";
            return false;
        }
        // A repeated option replaces the earlier value. A value with a single dash, as in
        // "--screen -5x10", gets this far and is judged as a size later.
        options.*(option->field) = argv[++i];
    }
    if (!options.headless) {
        // --config-dir and --frames also apply on a desktop; the table's other rows describe a
        // made-up screen or input and are refused.
        for (const ValueOption& o : kValueOptions)
            if (o.field != &Options::configDir && o.field != &Options::framesDir &&
                !(options.*(o.field)).empty()) {
                error = std::string(o.name) + " needs --headless";
                return false;
            }
        if (dpiGiven) {
            error = "--dpi needs --headless (on X11 the Xft.dpi resource says it)";
            return false;
        }
        return true;
    }
    if (portalTimeoutGiven) {
        error = "--portal-timeout is for a Wayland desktop, not --headless";
        return false;
    }
    // At this point screenFile holds the raw --screen value, be it a file or a size.
    if (options.screenFile.empty()) {
        error = "--headless needs --screen FILE or --screen WxH";
        return false;
    }
    // A value of the form number x number (signs allowed, so that "-5x10" is a bad size and
    // not a missing file) is a size, anything else a file.
    const std::string& value = options.screenFile;
    // "640x480" has its first character other than a sign or digit at the x, position 3, and none
    // after it, so it is a size. "max.png" has one at 0 and "800x600.png" has a dot after the x,
    // so both are files. A file really named "640x480" can be given as "./640x480".
    size_t cross = value.find('x');
    bool sizeForm = cross != std::string::npos && cross > 0 && cross + 1 < value.size() &&
                    value.find_first_not_of("+-0123456789") == cross &&
                    value.find_first_not_of("+-0123456789", cross + 1) == std::string::npos &&
                    value.find_first_of("0123456789") < cross &&
                    value.find_first_of("0123456789", cross) != std::string::npos;
    if (sizeForm) {
        if (!headless::ParseScreenSize(value, options.screenWidth, options.screenHeight)) {
            error = "bad screen size '" + value + "' (want WxH, each 1.." +
                    std::to_string(headless::kMaxScreenSide) + ")";
            return false;
        }
        // Tells OpenPlatform to use the size. `value` refers to this same string and is empty from
        // here on.
        options.screenFile.clear();
    }
    // Left to the end because it depends on the final --config-dir, and because it may print a
    // line that a refused command line should not cause.
    options.instanceDir = InstanceDirFor(options);
    return true;
}

int Run(const Options& options, EntryPoint entry) {
    Platform platform;
    std::string error;
    if (!OpenPlatform(options, platform, error)) {
        fprintf(stderr, "quorvex: %s\n", error.c_str());
        return kExitUsage;
    }
    // After the display: a Wayland screenshot is then already under way.
    text::PrepareFonts();
    // No StopPlatform on this path: StartPlatform has already released what it made.
    if (!StartPlatform(options, platform, error)) {
        fprintf(stderr, "quorvex: %s\n", error.c_str());
        return kExitUsage;
    }
    bool returned = false;
    int code = CallEntry(entry, platform.instance, returned);
    // A last.png that could not be written replaces the program's own exit code, even a 0. It is
    // written before any window is ended, so it shows the screen as the program left it.
    if (!WriteLastScreen(options, platform))
        code = kExitUsage;
    // Skipped when the message loop was left by an exception; StopPlatform then resets the window
    // state by itself.
    if (returned)
        user::EndProgramWindows();
    // The caller's last chance to look at the platform while the display, screen and handles still
    // exist.
    if (options.beforeTeardown)
        options.beforeTeardown();
    StopPlatform(platform);
    return code;
}

// ---- HeadlessSession ------------------------------------------------------------------------

struct HeadlessSession::State {
    Platform platform;
    // True when both OpenPlatform and StartPlatform succeeded; the destructor and RunEntry depend
    // on it.
    bool ok = false;
    std::string error;
};

HeadlessSession::HeadlessSession(const Options& options) : state_(std::make_unique<State>()) {
    // A copy, because a session runs headless whatever the caller's options say.
    Options headless = options;
    headless.headless = true;
    // The && keeps StartPlatform from running without a display. Whichever step fails leaves its
    // reason in `error`.
    state_->ok = OpenPlatform(headless, state_->platform, state_->error) &&
                 StartPlatform(headless, state_->platform, state_->error);
}

HeadlessSession::~HeadlessSession() {
    // After a failed start no global state was set, so the members' own destructors are enough.
    if (state_->ok)
        StopPlatform(state_->platform);
}

bool HeadlessSession::ok() const {
    return state_->ok;
}

const std::string& HeadlessSession::error() const {
    return state_->error;
}

pixman_image_t* HeadlessSession::Screen() const {
    // The session keeps ownership: the image is valid until the session is destroyed, and null
    // when it failed to start.
    return state_->ok ? state_->platform.screen->Image() : nullptr;
}

headless::HeadlessDisplay* HeadlessSession::Display() const {
    return state_->platform.headless;
}

HINSTANCE HeadlessSession::Instance() const {
    return state_->platform.instance;
}

int HeadlessSession::RunEntry(EntryPoint entry) {
    // Needed by CallEntry but not used here: unlike Run, a session writes no last.png and ends no
    // windows after the entry, so the state can be examined until the destructor. A session that
    // failed to start gives kExitUsage without calling the entry.
    bool returned = false;
    return state_->ok ? CallEntry(entry, state_->platform.instance, returned) : kExitUsage;
}

}  // namespace qv::host
