// A stand-in for the XDG desktop portal on the session bus: owns org.freedesktop.portal.Desktop
// and answers Screenshot the way it is told, for tests of the answers other than a picture.
//   qv-fake_portal LOG refuse          Response 1 (the user said no)
//   qv-fake_portal LOG fail            Response 2 (the portal failed)
//   qv-fake_portal LOG silent          no Response at all
//   qv-fake_portal LOG answer URI      Response 0 with this uri
//   qv-fake_portal LOG copy SRC DEST   copies SRC to DEST now, then Response 0 naming DEST
// Each call is logged to LOG as "screenshot interactive=N token=T", a Close of the request as
// "close PATH"; "ready" once the name is owned. Runs until killed.
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Mode {
    std::string what;
    std::string a;
    std::string b;
    std::string log;
};
Mode mode;
sd_bus_slot* closeSlot = nullptr;

void Log(const std::string& line) {
    std::ofstream(mode.log, std::ios::app) << line << "\n";
}

int OnClose(sd_bus_message* m, void*, sd_bus_error*) {
    Log(std::string("close ") + sd_bus_message_get_path(m));
    return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable kRequestTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Close", "", "", OnClose, 0),
    SD_BUS_VTABLE_END,
};

int OnScreenshot(sd_bus_message* m, void*, sd_bus_error*) {
    const char* parent = nullptr;
    if (sd_bus_message_read(m, "s", &parent) < 0)
        return -EINVAL;
    std::string token = "t";
    int interactive = -1;
    sd_bus_message_enter_container(m, 'a', "{sv}");
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        if (std::strcmp(key, "handle_token") == 0) {
            const char* value = nullptr;
            sd_bus_message_read(m, "v", "s", &value);
            token = value;
        } else if (std::strcmp(key, "interactive") == 0) {
            sd_bus_message_read(m, "v", "b", &interactive);
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    Log("screenshot interactive=" + std::to_string(interactive) + " token=" + token);
    std::string sender = sd_bus_message_get_sender(m) + 1;
    for (char& c : sender)
        if (c == '.')
            c = '_';
    const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    sd_bus* bus = sd_bus_message_get_bus(m);
    sd_bus_add_object_vtable(bus, &closeSlot, path.c_str(), "org.freedesktop.portal.Request",
                             kRequestTable, nullptr);
    int r = sd_bus_reply_method_return(m, "o", path.c_str());
    if (r < 0 || mode.what == "silent")
        return r;
    uint32_t code = 0;
    std::string uri;
    if (mode.what == "refuse") {
        code = 1;
    } else if (mode.what == "fail") {
        code = 2;
    } else if (mode.what == "answer") {
        uri = mode.a;
    } else {
        std::ifstream in(mode.a, std::ios::binary);
        std::ofstream(mode.b, std::ios::binary | std::ios::trunc) << in.rdbuf();
        uri = "file://" + mode.b;
    }
    if (uri.empty())
        return sd_bus_emit_signal(bus, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  "ua{sv}", code, 0);
    return sd_bus_emit_signal(bus, path.c_str(), "org.freedesktop.portal.Request", "Response",
                              "ua{sv}", code, 1, "uri", "s", uri.c_str());
}

const sd_bus_vtable kScreenshotTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Screenshot", "sa{sv}", "o", OnScreenshot, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: qv-fake_portal LOG refuse|fail|silent|answer URI|copy SRC DEST\n");
        return 2;
    }
    mode.log = argv[1];
    mode.what = argv[2];
    mode.a = argc > 3 ? argv[3] : "";
    mode.b = argc > 4 ? argv[4] : "";
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.Screenshot", kScreenshotTable,
                                 nullptr) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) < 0) {
        fprintf(stderr, "qv-fake_portal: cannot serve on the session bus\n");
        return 1;
    }
    Log("ready");
    for (;;) {
        int r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return 1;
        if (r == 0)
            sd_bus_wait(bus, UINT64_MAX);
    }
}
