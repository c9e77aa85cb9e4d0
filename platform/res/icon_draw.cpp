// DrawIcon: an icon from LoadIconW composited through a context's clip. Kept apart from the
// loading so that reading resources does not need the graphics layer.
#include "module.h"
#include "platform/gdi/gdi_internal.h"

// Masked pixels leave the destination as it is. Different from the platform: a masked pixel
// with a non-black colour (the AND/XOR inversion form) is left alone too, not inverted.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    qv::res::Icon* found = qv::Lookup<qv::res::Icon>(icon);
    qv::gdi::DrawTarget target;
    if (!found || !qv::gdi::GetDrawTarget(dc, target))
        return FALSE;
    int left = target.originX + x, top = target.originY + y;
    pixman_region32_t drawn;
    pixman_region32_init_rect(&drawn, left, top, found->pixels.width, found->pixels.height);
    if (target.clip)
        pixman_region32_intersect(&drawn, &drawn, target.clip);
    pixman_image_set_clip_region32(target.image, &drawn);
    pixman_image_composite32(PIXMAN_OP_OVER, found->image, nullptr, target.image, 0, 0, 0, 0, left,
                             top, found->pixels.width, found->pixels.height);
    pixman_image_set_clip_region32(target.image, nullptr);
    qv::gdi::NoteDrawn(dc, &drawn);
    pixman_region32_fini(&drawn);
    return TRUE;
}
