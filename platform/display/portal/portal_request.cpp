// The Screenshot request on the session bus, through sd-bus, on a thread of its own: connect,
// call org.freedesktop.portal.Screenshot.Screenshot (interactive false, a handle_token of its
// own), wait for the request's Response signal, then take the file it names and decode it.
// Start reading at Request::Run.
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/display/headless/headless_display.h"
#include "platform/display/portal/portal.h"
#include "portal_file.h"

namespace qv::portal {

namespace {

// Asks the desktop portal for one screenshot and turns its answer into an image. The constructor
// starts a thread whose Run connects, subscribes, calls, waits, reads and decodes, stopping at the
// first step that fails with the reason in error_. The worker and the caller share the object's
// fields without a lock, which holds because Wait and the destructor join the thread before they
// touch the outcome. One deadline, set as Run begins, bounds the call and the wait for the answer
// together, and an eventfd lets the destructor cut that wait short.
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Steps of the wall clock do not move a deadline counted on this clock, and sd-bus gives its own
// wake-up times on it too, so the two can be compared.
uint64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

// The connection, the match and the messages, freed in reverse order.
struct Bus {
    sd_bus* bus = nullptr;
    sd_bus_slot* match = nullptr;
    ~Bus() {
        sd_bus_slot_unref(match);
        sd_bus_flush_close_unref(bus);
    }
};

struct Message {
    sd_bus_message* m = nullptr;
    ~Message() { sd_bus_message_unref(m); }
};

struct Error {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~Error() { sd_bus_error_free(&e); }
};

// The request path the portal makes from our unique name and token (":1.42" -> "1_42").
std::string RequestPath(const char* unique, const std::string& token) {
    std::string sender = unique[0] == ':' ? unique + 1 : unique;
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

class Request final : public ScreenshotRequest {
public:
    explicit Request(int64_t timeoutMs)
        : timeoutMs_(timeoutMs), cancel_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // Started in the body, not in the initialiser list: the fields declared after thread_ are
        // initialised by then, and Run uses them.
        thread_ = std::thread([this] { Run(); });
    }
    // The join comes before the image is released and the descriptor closed, since the thread may
    // still be using both. Only AwaitResponse's poll notices the wake-up; a bus call under way in
    // Call first runs to its own end or timeout.
    ~Request() override {
        if (thread_.joinable()) {
            // Wakes the thread's wait; were the write to fail, it ends at its deadline.
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t woken = write(cancel_, &one, sizeof one);
            thread_.join();
        }
        if (image_)
            pixman_image_unref(image_);
        if (cancel_ >= 0)
            close(cancel_);
    }

    // Blocks until the thread has ended, then hands its image reference to the caller, so the
    // destructor no longer releases it. On success `error` comes back empty; a second call returns
    // nullptr.
    pixman_image_t* Wait(std::string& error) override {
        if (thread_.joinable())
            thread_.join();
        error = error_;
        pixman_image_t* image = image_;
        image_ = nullptr;
        return image;
    }

private:
    void Run();
    bool Call(Bus& bus, std::string& handle, std::string& portal);
    bool AwaitResponse(Bus& bus, const std::string& handle, const std::string& portal,
                       std::string& uri);
    static int OnResponse(sd_bus_message* m, void* self, sd_bus_error*);
    // The milliseconds are rounded up to whole seconds: 1500 gives (1500 + 999) / 1000 = 2, and
    // 1000 stays 1.
    std::string NoAnswer() const {
        return "no answer from the desktop portal within " +
               std::to_string((timeoutMs_ + 999) / 1000) +
               " s; answer the desktop's screenshot dialog sooner, or allow more time with "
               "--portal-timeout SECONDS";
    }

    int64_t timeoutMs_;
    // If eventfd failed this is -1, which poll ignores, so the wait then ends only by an answer,
    // an error or the deadline.
    int cancel_;
    std::thread thread_;
    // An absolute time in MonotonicMs milliseconds, not a duration.
    uint64_t deadline_ = 0;
    std::string token_;
    // Set by OnResponse for the request's own Response.
    std::string expectedPath_;
    std::string expectedSender_;
    bool answered_ = false;
    uint32_t code_ = 0;
    std::string uri_;
    // The outcome, read by Wait after the thread has ended.
    pixman_image_t* image_ = nullptr;
    std::string error_;
};

// Called from within sd_bus_process, hence on the request's own thread, so it may set the fields
// without a lock. It returns 0 throughout and leaves it to AwaitResponse to look at answered_.
int Request::OnResponse(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* request = static_cast<Request*>(self);
    const char* path = sd_bus_message_get_path(m);
    const char* sender = sd_bus_message_get_sender(m);
    // The match names neither sender nor path, so Responses to other requests arrive here as well
    // and are passed over. After the first accepted answer, later ones change nothing.
    if (request->answered_ || !path || request->expectedPath_ != path || !sender ||
        (!request->expectedSender_.empty() && request->expectedSender_ != sender))
        return 0;
    uint32_t code = 0;
    if (sd_bus_message_read(m, "u", &code) < 0)
        return 0;
    // Set before the results are parsed: an answer with code 0 and malformed results still ends
    // the wait, and is then reported as naming no file.
    request->answered_ = true;
    request->code_ = code;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0)
        return 0;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0)
            break;
        // An entry can be left only once its value has been consumed. A "uri" that is not a string
        // fails to open here and falls through to the skip, like the value of any other key.
        if (std::strcmp(key, "uri") == 0 && sd_bus_message_enter_container(m, 'v', "s") > 0) {
            const char* uri = nullptr;
            if (sd_bus_message_read(m, "s", &uri) >= 0 && uri)
                request->uri_ = uri;
            sd_bus_message_exit_container(m);
        } else if (sd_bus_message_skip(m, "v") < 0) {
            break;
        }
        sd_bus_message_exit_container(m);
    }
    return 0;
}

// Sends the call; `handle` is the request object the portal answers on, `portal` its
// unique name.
bool Request::Call(Bus& bus, std::string& handle, std::string& portal) {
    Message call, reply;
    Error error;
    // The first negative r skips the remaining steps, so one block below turns a failure to build
    // the message and a failed call alike into a message.
    int r = sd_bus_message_new_method_call(bus.bus, &call.m, kPortalName, kPortalPath,
                                           "org.freedesktop.portal.Screenshot", "Screenshot");
    if (r >= 0)
        r = sd_bus_message_append(call.m, "s", "");
    if (r >= 0)
        r = sd_bus_message_append(call.m, "a{sv}", 2, "handle_token", "s", token_.c_str(),
                                  "interactive", "b", 0);
    // Signed, because a passed deadline would wrap round as unsigned. At least 1 ms is left, as
    // sd_bus_call takes a timeout of 0 for its default: 250 ms left become 250000 µs, and -20
    // become 1000 µs.
    const int64_t left = int64_t(deadline_) - int64_t(MonotonicMs());
    if (r >= 0)
        r = sd_bus_call(bus.bus, call.m, uint64_t(std::max<int64_t>(left, 1)) * 1000, &error.e,
                        &reply.m);
    if (r < 0) {
        // The name may be null, which strcmp cannot take.
        const char* name = error.e.name ? error.e.name : "";
        if (std::strcmp(name, SD_BUS_ERROR_SERVICE_UNKNOWN) == 0 ||
            std::strcmp(name, SD_BUS_ERROR_NAME_HAS_NO_OWNER) == 0)
            error_ = "no desktop portal on the session bus (" + std::string(kPortalName) +
                     "); install xdg-desktop-portal and the portal of this desktop";
        else if (std::strcmp(name, SD_BUS_ERROR_UNKNOWN_METHOD) == 0 ||
                 std::strcmp(name, SD_BUS_ERROR_UNKNOWN_INTERFACE) == 0 ||
                 std::strcmp(name, SD_BUS_ERROR_UNKNOWN_OBJECT) == 0)
            error_ =
                "the desktop portal offers no Screenshot; install the portal of this "
                "desktop (xdg-desktop-portal-gnome, -kde or -wlr)";
        else if (r == -ETIMEDOUT)
            error_ = NoAnswer();
        else
            error_ = std::string("the desktop portal's Screenshot call failed: ") +
                     (error.e.message ? error.e.message : strerror(-r));
        return false;
    }
    const char* path = nullptr;
    if (sd_bus_message_read(reply.m, "o", &path) < 0 || !path) {
        error_ = "the desktop portal's answer to Screenshot is not a request";
        return false;
    }
    // The text belongs to the reply, which is freed when this method returns, so it is copied out.
    handle = path;
    const char* sender = sd_bus_message_get_sender(reply.m);
    portal = sender ? sender : "";
    return true;
}

bool Request::AwaitResponse(Bus& bus, const std::string& handle, const std::string& portal,
                            std::string& uri) {
    // The handle the portal returned replaces the path Run worked out from the token, so the wait
    // follows the object the portal really named.
    expectedPath_ = handle;
    expectedSender_ = portal;
    for (;;) {
        int r;
        // Drained before polling: a Response that came in during the call may already sit in
        // sd-bus's own queue, where the socket would show nothing to read and poll would sleep on.
        while ((r = sd_bus_process(bus.bus, nullptr)) > 0) {
            if (answered_)
                break;
        }
        if (answered_)
            break;
        // Returns directly, unlike the breaks below, since without the bus no Close can be sent.
        if (r < 0) {
            error_ = std::string("the session bus went away: ") + strerror(-r);
            return false;
        }
        const int64_t left = int64_t(deadline_) - int64_t(MonotonicMs());
        if (left <= 0) {
            error_ = NoAnswer();
            break;
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus.bus), short(sd_bus_get_events(bus.bus)), 0},
                         {cancel_, POLLIN, 0}};
        // sd-bus may itself want to wake by a time of its own (CLOCK_MONOTONIC, in µs).
        uint64_t busTimeout = 0;
        // Capped at 2^30 ms, about twelve days, so that it fits poll's int; a longer wait just
        // goes round the loop again.
        int64_t wait = std::min<int64_t>(left, 1 << 30);
        // The 1 makes up for the division rounding down, so poll does not wake just too early and
        // spin. A bus time of 5000400 µs at 4990 ms gives 5000 - 4990 + 1 = 11 ms; a time already
        // past gives 0.
        if (sd_bus_get_timeout(bus.bus, &busTimeout) > 0 && busTimeout != UINT64_MAX)
            wait = std::min(wait, std::max<int64_t>(
                                      int64_t(busTimeout / 1000) - int64_t(MonotonicMs()) + 1, 0));
        if (poll(fds, 2, int(wait)) < 0 && errno != EINTR) {
            error_ = std::string("waiting for the desktop portal failed: ") + strerror(errno);
            break;
        }
        if (fds[1].revents & POLLIN) {
            error_ = "the request was given up";
            break;
        }
    }
    if (!answered_) {
        // Closing the request dismisses any dialog the portal shows for it.
        // No reply is awaited: the connection's close flushes the call.
        sd_bus_call_method_async(bus.bus, nullptr, kPortalName, handle.c_str(), kRequestInterface,
                                 "Close", nullptr, nullptr, "");
        return false;
    }
    switch (code_) {
        case 0:
            if (uri_.empty()) {
                error_ = "the desktop portal's screenshot answer names no file";
                return false;
            }
            uri = uri_;
            return true;
        case 1:
            error_ =
                "the desktop refused the screenshot (the request was cancelled or not "
                "allowed); allow Quorvex to take screenshots when the desktop asks, then "
                "start it again";
            return false;
        default:
            error_ = "the desktop portal could not take the screenshot (answer " +
                     std::to_string(code_) +
                     "); see the portal's messages (journalctl --user), then start Quorvex again";
            return false;
    }
}

// Ends with either image_ or error_ set: each early return comes after error_ was filled, here or
// in Call or AwaitResponse.
void Request::Run() {
    // A negative timeout counts as 0, which makes the deadline now.
    deadline_ = MonotonicMs() + uint64_t(std::max<int64_t>(timeoutMs_, 0));
    Bus bus;
    int r = sd_bus_open_user(&bus.bus);
    const char* unique = nullptr;
    if (r >= 0)
        r = sd_bus_get_unique_name(bus.bus, &unique);
    if (r < 0) {
        error_ = std::string("no session bus (") + strerror(-r) +
                 "); on Wayland Quorvex asks the desktop portal on the session bus for the "
                 "screen, so DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus must lead to it";
        return;
    }
    // Unpredictable, so that no other client's request can be mistaken for ours.
    token_ = "quorvex" + std::to_string(getpid()) + "_" + std::to_string(arc4random());
    expectedPath_ = RequestPath(unique, token_);
    // The match before the call, so that an early Response is not missed.
    r = sd_bus_match_signal(bus.bus, &bus.match, nullptr, nullptr, kRequestInterface, "Response",
                            OnResponse, this);
    if (r < 0) {
        error_ =
            std::string("the session bus refused to pass on the portal's answer: ") + strerror(-r);
        return;
    }
    FileRules rules;
    rules.user = getuid();
    rules.portal = rules.user;
    // Read before the call, so the portal's file cannot carry an earlier time. A precise clock
    // could run ahead of file times by part of a tick: a request at 10.003 s and a file stamped
    // 10.000 s would look like an old file.
    clock_gettime(CLOCK_REALTIME_COARSE, &rules.requested);
    std::string handle, portal, uri;
    if (!Call(bus, handle, portal) || !AwaitResponse(bus, handle, portal, uri))
        return;
    // The file may belong to the portal's user instead of ours. If the lookup fails, rules.portal
    // keeps our own uid and only our files are accepted.
    sd_bus_creds* creds = nullptr;
    uid_t portalUid = 0;
    if (sd_bus_get_name_creds(bus.bus, portal.c_str(), SD_BUS_CREDS_EUID, &creds) >= 0 &&
        sd_bus_creds_get_euid(creds, &portalUid) >= 0)
        rules.portal = portalUid;
    sd_bus_creds_unref(creds);
    const std::string path = PathOfUri(uri);
    if (path.empty() || path[0] != '/') {
        error_ = "the desktop portal's screenshot is not a local file (" + uri + ")";
        return;
    }
    std::string data, why;
    if (!TakeFile(path, rules, data, why)) {
        error_ = "the desktop portal's screenshot '" + path + "' was not read: " + why;
        return;
    }
    image_ = headless::DecodeImage(data, path, why);
    if (!image_)
        error_ = "the desktop portal's screenshot is not a usable picture: " + why;
}

}  // namespace

std::unique_ptr<ScreenshotRequest> ScreenshotRequest::Start(int64_t timeoutMs) {
    return std::make_unique<Request>(timeoutMs);
}

}  // namespace qv::portal
