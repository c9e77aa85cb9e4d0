// The lens: MoveLensTo places the lens rectangle by the docking setting (the placement
// table), erases what is left of the previous lens, draws the background capture enlarged
// into the lens shape and, when asked, the two-tone outline. Start reading at MoveLensTo.
//
// Everything drawn comes from the background capture through clip regions; the screen is
// never read back. Stored settings are used as the lens needs them in range: the zoom factor
// is taken as 1..5 and the lens sizes as 0..the screen's size (see LensZoom and LensWidth).
#include "lens/lens.h"

#include <algorithm>

#include "lens/shape_regions.h"

namespace {

// What a placement row looks at: the stylus point, the screen and the lens sizes.
struct PlacementInput {
    int32_t x, y;
    int32_t width, height;  // screen
    int32_t across, down;   // lens width (Horizontal) and height (Vertical)
};

struct Placement {
    int32_t docking;
    bool (*applies)(const PlacementInput&);
    LensRect (*place)(const PlacementInput&);
};

// Near band unless the stylus is within its reach (strictly beyond it: y > Vertical); the
// far bottom band is Vertical + 1 rows, the far right band Horizontal + 2 columns.
const Placement kPlacements[] = {
    // docking            applies when                                  left, top, right, bottom
    {DockMode::TopBottom, [](const PlacementInput& p) { return p.y > p.down; },
     [](const PlacementInput& p) {
         return LensRect{1, 1, p.width - 1, p.down};
     }},
    {DockMode::TopBottom, [](const PlacementInput& p) { return p.y <= p.down; },
     [](const PlacementInput& p) {
         return LensRect{1, p.height - p.down - 1, p.width - 1, p.height - 1};
     }},
    {DockMode::LeftRight, [](const PlacementInput& p) { return p.x > p.across; },
     [](const PlacementInput& p) {
         return LensRect{1, 1, p.across, p.height - 1};
     }},
    {DockMode::LeftRight, [](const PlacementInput& p) { return p.x <= p.across; },
     [](const PlacementInput& p) {
         return LensRect{p.width - p.across - 2, 1, p.width - 1, p.height - 1};
     }},
    {DockMode::None, [](const PlacementInput&) { return true; },
     [](const PlacementInput& p) {
         const int32_t left = p.x - p.across / 2;
         const int32_t top = p.y - p.down / 2;
         return LensRect{left, top, left + p.across - 1, top + p.down - 1};
     }},
};

// Stored values are read without a range test. A zoom below 1 would divide by zero and a
// huge one overflow the stretch size, so the zoom is taken as 1..5, the options' range.
int32_t LensZoom() {
    return std::clamp(appState.settings.Weight, 1, 5);
}

// A negative size would turn the lens inside out and a size past the screen's only costs
// strips nobody sees (and, unbounded, overflows); sizes are taken as 0..the screen's size.
int32_t LensWidth() {
    return std::clamp(appState.settings.Horizontal, 0, std::max(appState.screenWidth, 0));
}

int32_t LensHeight() {
    return std::clamp(appState.settings.Vertical, 0, std::max(appState.screenHeight, 0));
}

bool SameRect(const LensRect& a, const LensRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsCurvedShape(int32_t shape) {
    return shape == LensShape::Ellipse || shape == LensShape::Triangle ||
           shape == LensShape::Diamond;
}

// The stretch's destination origin by docking, after the docked anchor's clamp (stored);
// false for a docking value that has no magnified image.
bool StretchOrigin(int32_t g, POINT& origin) {
    const int32_t width = appState.screenWidth;
    const int32_t height = appState.screenHeight;
    switch (appState.settings.Docking) {
        case DockMode::None:
            origin = {(1 - g) * appState.anchorX, (1 - g) * appState.anchorY};
            return true;
        case DockMode::TopBottom: {
            const int32_t q = LensHeight() / g;
            if (appState.anchorY > height - q)
                appState.anchorY = height - q;
            origin = {(1 - g) * appState.anchorX, appState.lens.top - g * appState.anchorY};
            return true;
        }
        case DockMode::LeftRight: {
            const int32_t q = LensWidth() / g;
            if (appState.anchorX > width - q)
                appState.anchorX = width - q;
            origin = {appState.lens.left - g * appState.anchorX, (1 - g) * appState.anchorY};
            return true;
        }
        default:
            return false;
    }
}

// One figure of the outline: the dark one on the lens's edges, the light one inside it.
// Deliberate difference: a figure whose box is inside out (a lens under 2 or 4 pixels, or of
// size 0) is not drawn, since the platform would draw it swapped, partly outside the lens,
// where no erase reaches it.
void DrawOutlineFigure(HDC context, int32_t shape, const LensRect& lens, bool light) {
    const int32_t L = lens.left, T = lens.top, R = lens.right, B = lens.bottom;
    const int32_t inset = !light ? 0 : IsCurvedShape(shape) ? 1 : 2;
    if (R - inset < L + inset || B - inset < T + inset)
        return;
    const int32_t mx = L + (R - L) / 2;
    const int32_t my = T + (B - T) / 2;
    switch (shape) {
        case LensShape::Ellipse:
            Ellipse(context, L + inset, T + inset, R - inset, B - inset);
            break;
        case LensShape::Triangle: {
            // The light apex is (L + R) / 2, which differs from mx for a negative odd L + R.
            const int32_t apex = light ? (L + R) / 2 : mx;
            const POINT points[] = {{apex, T + inset},
                                    {L + inset, B - inset},
                                    {R - inset, B - inset},
                                    {apex, T + inset}};
            Polygon(context, points, 4);
            break;
        }
        case LensShape::Diamond: {
            const POINT points[] = {{mx, T + inset},
                                    {L + inset, my},
                                    {mx, B - inset},
                                    {R - inset, my},
                                    {mx, T + inset}};
            Polygon(context, points, 5);
            break;
        }
        default:
            Rectangle(context, L + inset, T + inset, R - inset, B - inset);
            break;
    }
}

}  // namespace

LensRect PlaceLens(int32_t x, int32_t y) {
    const PlacementInput input{
        x, y, appState.screenWidth, appState.screenHeight, LensWidth(), LensHeight()};
    for (const Placement& row : kPlacements) {
        if (row.docking == appState.settings.Docking && row.applies(input))
            return row.place(input);
    }
    return appState.lens;
}

// MoveLensTo's steps; `redraw` draws a lens on the very same rectangle all the same.
static void PlaceAndDraw(int32_t x, int32_t y, bool skipErase, bool redraw) {
    // Once ShutDown has released the background capture there is nothing to draw from.
    if (!appState.backgroundCapture.context)
        return;
    appState.lensX = x;
    appState.lensY = y;
    appState.anchorX = x;
    appState.anchorY = y;
    appState.lens = PlaceLens(x, y);
    HDC context = GetDC(appState.mainWindow);
    if (!skipErase) {
        // A floating lens on the very same rectangle shows the very same pixels.
        if (!redraw && appState.settings.Docking == DockMode::None && !appState.lensWiped &&
            SameRect(appState.lens, appState.previousLens)) {
            ReleaseDC(appState.mainWindow, context);
            return;
        }
        EraseLens(context);
    }
    DrawMagnified(context);
    if (appState.settings.Border != 0)
        DrawLensBorder(context);
    appState.previousLens = appState.lens;
    appState.lensWiped = 0;
    ReleaseDC(appState.mainWindow, context);
}

void MoveLensTo(int32_t x, int32_t y, bool skipErase) {
    PlaceAndDraw(x, y, skipErase, false);
}

void RedrawLens() {
    PlaceAndDraw(appState.lensX, appState.lensY, false, true);
}

void NoteLensRepaint(const RECT& painted) {
    // The lens's area with the extra pixel a curved outline takes on the left and at the top.
    const LensRect& old = appState.previousLens;
    if (painted.left <= old.right && old.left - 1 < painted.right && painted.top <= old.bottom &&
        old.top - 1 < painted.bottom)
        appState.lensWiped = 1;
}

// Repaints from the background capture the previous lens area outside the new lens shape,
// so that the new lens position is not touched before it is drawn.
void EraseLens(HDC context) {
    const LensRect& old = appState.previousLens;
    const int32_t grow = IsCurvedShape(appState.settings.Shape) ? 1 : 0;
    HRGN oldArea = CreateRectRgn(old.left - grow, old.top - grow, old.right + 1, old.bottom + 1);
    HRGN newArea = BuildShapeRegion(appState.settings.Shape, appState.lens);
    HRGN scratch = CreateRectRgn(0, 0, 1, 1);
    // A shape too small to have a region covers nothing: the whole old area is repainted.
    if (newArea)
        CombineRgn(scratch, oldArea, newArea, RGN_DIFF);
    else
        CombineRgn(scratch, oldArea, nullptr, RGN_COPY);
    SelectClipRgn(context, scratch);
    BitBlt(context, 0, 0, appState.screenWidth, appState.screenHeight,
           appState.backgroundCapture.context, 0, 0, SRCCOPY);
    SelectClipRgn(context, nullptr);
    DeleteObject(oldArea);
    if (newArea)
        DeleteObject(newArea);
    DeleteObject(scratch);
}

// The whole background capture enlarged g times through a clip of the lens shape.
void DrawMagnified(HDC context) {
    const int32_t g = LensZoom();
    HRGN region = BuildShapeRegion(appState.settings.Shape, appState.lens);
    POINT origin{};
    const bool magnifies = StretchOrigin(g, origin);
    // A shape too small to have a region shows nothing; without a clip the stretch would
    // cover the whole window.
    if (!region)
        return;
    SelectClipRgn(context, region);
    // Inverted, the copy gives each pixel's complement in the same one step.
    if (magnifies)
        StretchBlt(context, origin.x, origin.y, g * appState.screenWidth, g * appState.screenHeight,
                   appState.backgroundCapture.context, 0, 0, appState.screenWidth,
                   appState.screenHeight, appState.invert ? NOTSRCCOPY : SRCCOPY);
    SelectClipRgn(context, nullptr);
    DeleteObject(region);
}

// A dark outline on the lens's edges and a light one inside it, hollow, without a clip.
void DrawLensBorder(HDC context) {
    HGDIOBJ hollow = GetStockObject(NULL_BRUSH);
    HPEN dark = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN light = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ previousBrush = SelectObject(context, hollow);
    HGDIOBJ previousPen = SelectObject(context, dark);
    DrawOutlineFigure(context, appState.settings.Shape, appState.lens, false);
    SelectObject(context, light);
    DrawOutlineFigure(context, appState.settings.Shape, appState.lens, true);
    SelectObject(context, previousPen);
    SelectObject(context, previousBrush);
    DeleteObject(light);
    DeleteObject(dark);
}
