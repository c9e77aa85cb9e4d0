// A stand-in for the desktop's notification service on the session bus named by
// $DBUS_SESSION_BUS_ADDRESS: owns org.freedesktop.Notifications, appends the summary and
// body of each Notify call to FILE as "summary\nbody\n\n", and makes FILE.ready once the
// name is its own. Runs until it is ended.
//   qv-fake_notifications FILE
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int OnNotify(sd_bus_message* call, void* file, sd_bus_error*) {
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    uint32_t replaces = 0;
    int read = sd_bus_message_read(call, "susss", &app, &replaces, &icon, &summary, &body);
    if (read < 0)
        return read;
    if (FILE* out = fopen(static_cast<const char*>(file), "a")) {
        fprintf(out, "%s\n%s\n\n", summary, body);
        fclose(out);
    }
    return sd_bus_reply_method_return(call, "u", 1u);
}

const sd_bus_vtable kNotifications[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", OnNotify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: qv-fake_notifications FILE\n");
        return 2;
    }
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", kNotifications, argv[1]) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0) {
        fprintf(stderr, "qv-fake_notifications: cannot serve the session bus\n");
        return 1;
    }
    if (FILE* ready = fopen((std::string(argv[1]) + ".ready").c_str(), "w"))
        fclose(ready);
    for (;;) {
        int processed = sd_bus_process(bus, nullptr);
        if (processed < 0)
            return 1;
        if (processed == 0 && sd_bus_wait(bus, UINT64_MAX) < 0)
            return 1;
    }
}
