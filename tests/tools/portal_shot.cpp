// One Screenshot request through the desktop portal of this session, as Quorvex makes it at
// start-up: prints the milliseconds from the request to the decoded picture, or the error.
//   qv-portal_shot
#include <time.h>

#include <cstdio>
#include <string>

#include "platform/display/portal/portal.h"

int main() {
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    auto request = qv::portal::ScreenshotRequest::Start(60000);
    std::string error;
    pixman_image_t* picture = request->Wait(error);
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!picture) {
        fprintf(stderr, "qv-portal_shot: %s\n", error.c_str());
        return 1;
    }
    pixman_image_unref(picture);
    printf("%.3f\n", double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6);
    return 0;
}
