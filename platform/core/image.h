// Screen-format images: the device screen, compatible bitmaps, the desktop copy. Large
// images are mapped with transparent huge pages advised, since the lens walks them row by
// row with a stride of a whole screen line, where 4 KiB pages cost a TLB miss per row.
#pragma once

#include <pixman.h>

namespace qv {

// A zero-filled x8r8g8b8 image, or nullptr when it cannot be made.
pixman_image_t* CreateScreenFormatImage(int width, int height);

}  // namespace qv
