// Desktop notifications through the session bus, the way desktops show a program's word to
// the user (see launcher.h).
#include <systemd/sd-bus.h>

#include "platform/keys/launcher.h"

namespace qv::keys {

namespace {

// A notification service that does not answer must not stall the key launcher.
constexpr uint64_t kCallTimeoutUs = 2'000'000;

}  // namespace

bool NotifyDesktop(const std::string& summary, const std::string& body) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return false;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
    // no actions, no hints, the server's own timeout.
    bool shown = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.Notifications",
                                                "/org/freedesktop/Notifications",
                                                "org.freedesktop.Notifications", "Notify") >= 0 &&
                 sd_bus_message_append(call, "susssasa{sv}i", "Quorvex", 0u, "quorvex",
                                       summary.c_str(), body.c_str(), 0, 0, -1) >= 0 &&
                 sd_bus_call(bus, call, kCallTimeoutUs, &error, &reply) >= 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return shown;
}

}  // namespace qv::keys
