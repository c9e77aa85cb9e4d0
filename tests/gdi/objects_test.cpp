// Contexts and objects: defaults, SelectObject's previous object, stock objects, the one
// context a bitmap may be in, deleting, stale and wrong-kind handles, and live counts.
#include "tests/gdi/gdi_fixture.h"

namespace qv::gdi::test {
namespace {

using ObjectsTest = GdiTest;

// The defaults are read through SelectObject itself: the first selection of each kind gives back
// whatever the new context held, so the order of selecting matters here.
TEST_F(ObjectsTest, AContextStartsWithTheWhiteBrushTheBlackPenAndADefaultBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 5, 5);
    EXPECT_EQ(GetStockObject(BLACK_PEN), SelectObject(dc, pen));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), SelectObject(dc, brush));
    HGDIOBJ defaultBitmap = SelectObject(dc, bitmap);
    EXPECT_EQ(Kind::Bitmap, Handles().KindOf(defaultBitmap));
    EXPECT_NE(static_cast<HGDIOBJ>(bitmap), defaultBitmap);
    // Each selection gives back the object selected before it.
    EXPECT_EQ(static_cast<HGDIOBJ>(pen), SelectObject(dc, GetStockObject(BLACK_PEN)));
    EXPECT_EQ(static_cast<HGDIOBJ>(brush), SelectObject(dc, GetStockObject(NULL_BRUSH)));
    // Putting the default bitmap back is what frees `bitmap`, just as the two stock objects above
    // freed the pen and brush. Without it, deleting `bitmap` would depend on the context going
    // first.
    EXPECT_EQ(static_cast<HGDIOBJ>(bitmap), SelectObject(dc, defaultBitmap));
    // Selecting a region sets the clip and gives its complexity.
    HRGN region = CreateRectRgn(0, 0, 2, 2);
    // For a region the result is a complexity code cast to a handle, not the object selected
    // before, so it must not be selected again or deleted.
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SIMPLEREGION), SelectObject(dc, region));

    EXPECT_TRUE(DeleteDC(dc));
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(brush),
                           static_cast<HGDIOBJ>(bitmap), static_cast<HGDIOBJ>(region)})
        EXPECT_TRUE(DeleteObject(object));
    EXPECT_EQ(0u, Handles().LiveTotal()) << "stock objects and the default bitmap are not counted";
}

TEST_F(ObjectsTest, StockObjectsAreOneLastingObjectPerIndex) {
    struct Case {
        int index;
        Kind kind;
    };
    const Case cases[] = {
        {WHITE_BRUSH, Kind::Brush},  {LTGRAY_BRUSH, Kind::Brush}, {GRAY_BRUSH, Kind::Brush},
        {DKGRAY_BRUSH, Kind::Brush}, {BLACK_BRUSH, Kind::Brush},  {NULL_BRUSH, Kind::Brush},
        {WHITE_PEN, Kind::Pen},      {BLACK_PEN, Kind::Pen},      {NULL_PEN, Kind::Pen}};
    // Each index is fetched twice to show that no new object is made, then the handle is looked up
    // again after DeleteObject to show that its success left the object in place.
    for (const Case& c : cases) {
        HGDIOBJ stock = GetStockObject(c.index);
        EXPECT_EQ(c.kind, Handles().KindOf(stock)) << "index " << c.index;
        EXPECT_EQ(stock, GetStockObject(c.index)) << "index " << c.index;
        EXPECT_TRUE(DeleteObject(stock)) << "deleting a stock object is harmless";
        EXPECT_EQ(c.kind, Handles().KindOf(stock)) << "and leaves it";
    }
    // The size is asserted before the style is read, because after a failed call the zeroed struct
    // would hold style 0, which is BS_SOLID.
    LOGBRUSH hollow{};
    ASSERT_EQ(static_cast<int>(sizeof hollow),
              GetObjectW(GetStockObject(NULL_BRUSH), sizeof hollow, &hollow));
    EXPECT_EQ(static_cast<UINT>(BS_NULL), hollow.lbStyle);
    // Null covers both an index the platform defines but which yields no object here and a number
    // that is no stock index.
    EXPECT_EQ(nullptr, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(nullptr, GetStockObject(99));
    EXPECT_EQ(0u, Handles().LiveTotal());
}

TEST_F(ObjectsTest, SelectedObjectsCannotBeDeletedUntilDeselected) {
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    SelectObject(dc, bitmap);
    // A refused delete must leave the object whole: both handles are used again below, and both
    // are deleted successfully once free.
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(bitmap));
    // A bitmap is in one memory context at a time, never in a screen context.
    HDC other = CreateCompatibleDC(dc);
    EXPECT_EQ(nullptr, SelectObject(other, bitmap));
    HDC screen = CreateScreenContext(0, 0, nullptr);
    EXPECT_EQ(nullptr, SelectObject(screen, bitmap));
    EXPECT_FALSE(DeleteDC(screen)) << "screen contexts are given back, not deleted";
    EXPECT_TRUE(DestroyScreenContext(screen));

    // The two objects are released in different ways: the pen by selecting its predecessor, the
    // bitmap by deleting the context that still holds it.
    SelectObject(dc, oldPen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteDC(dc)) << "deleting a context frees its selections, not its bitmap";
    // The count is 1 for `bitmap` alone, since the default bitmap of `other` is not counted.
    EXPECT_EQ(1u, Handles().Live(Kind::Bitmap));
    // This same selection failed while `dc` held the bitmap. Its result is now the default bitmap
    // of `other`, which has to go back in before `bitmap` can be deleted.
    HGDIOBJ otherDefault = SelectObject(other, bitmap);
    EXPECT_NE(nullptr, otherDefault);
    SelectObject(other, otherDefault);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_EQ(0u, Handles().LiveTotal());
}

TEST_F(ObjectsTest, StaleAndWrongKindHandlesFailWithoutCrashing) {
    HDC dc = CreateCompatibleDC(nullptr);
    HRGN region = CreateRectRgn(0, 0, 4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HDC staleDc = CreateCompatibleDC(nullptr);
    DeleteDC(staleDc);
    HRGN staleRegion = CreateRectRgn(0, 0, 1, 1);
    DeleteObject(staleRegion);
    // The casts get past the compiler's handle types, so these values name live objects of another
    // kind. Only a check of the kind at run time can turn them down, unlike the stale handles,
    // whose objects are gone.
    auto asRegion = reinterpret_cast<HRGN>(pen);
    auto asDc = reinterpret_cast<HDC>(region);
    RECT box;

    EXPECT_FALSE(DeleteDC(staleDc));
    EXPECT_FALSE(DeleteDC(asDc));
    EXPECT_FALSE(DeleteObject(staleRegion));
    EXPECT_FALSE(DeleteObject(dc)) << "contexts are deleted with DeleteDC";
    EXPECT_EQ(nullptr, SelectObject(staleDc, pen));
    EXPECT_EQ(nullptr, SelectObject(dc, staleRegion));
    // Region calls report failure as ERROR, which differs from NULLREGION, so a failed combine
    // cannot be taken for an empty result.
    EXPECT_EQ(ERROR, CombineRgn(region, region, asRegion, RGN_OR));
    EXPECT_EQ(ERROR, CombineRgn(staleRegion, region, region, RGN_OR));
    EXPECT_EQ(ERROR, SelectClipRgn(dc, asRegion));
    EXPECT_EQ(ERROR, GetRgnBox(staleRegion, &box));
    EXPECT_FALSE(PtInRegion(asRegion, 0, 0));
    EXPECT_FALSE(EqualRgn(region, staleRegion));
    EXPECT_FALSE(SetRectRgn(asRegion, 0, 0, 1, 1));
    // With a null buffer this asks for the size needed, which for a live region includes the
    // header, so 0 can only mean failure.
    EXPECT_EQ(0u, GetRegionData(staleRegion, 0, nullptr));
    // The bad context is tried first as destination and then as source, because each must be
    // checked by itself.
    EXPECT_FALSE(BitBlt(staleDc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, asDc, 0, 0, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dc, 0, 0, 2, 2, staleDc, 0, 0, 1, 1, SRCCOPY));
    EXPECT_FALSE(Rectangle(staleDc, 0, 0, 2, 2));
    EXPECT_FALSE(Ellipse(asDc, 0, 0, 2, 2));
    POINT points[] = {{0, 0}, {1, 1}};
    EXPECT_FALSE(Polygon(staleDc, points, 2));
    EXPECT_FALSE(Polyline(asDc, points, 2));
    // CLR_INVALID is no RGB colour, whereas 0 would read as black.
    EXPECT_EQ(CLR_INVALID, GetPixel(staleDc, 0, 0));
    EXPECT_EQ(CLR_INVALID, SetTextColor(staleDc, 0));
    EXPECT_EQ(0, SetBkMode(asDc, OPAQUE));
    EXPECT_EQ(0, GetDeviceCaps(staleDc, HORZRES));
    EXPECT_EQ(0, GetObjectW(staleRegion, 0, nullptr));
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(staleDc, 4, 4));
    EXPECT_EQ(nullptr, CreateCompatibleDC(staleDc));
    EXPECT_FALSE(DestroyScreenContext(dc)) << "a memory context is not a screen context";
    DrawTarget target;
    EXPECT_FALSE(GetDrawTarget(staleDc, target));

    // The pen can be deleted because its selection into the stale context failed. The zero total
    // then also shows that the failed creations left nothing behind.
    DeleteObject(pen);
    DeleteObject(region);
    DeleteDC(dc);
    EXPECT_EQ(0u, Handles().LiveTotal());
}

// The objects of one lens step (as the lens and capture code use them) all come back.
TEST_F(ObjectsTest, LiveCountsReturnToZeroAfterADrawingStep) {
    HDC screen = CreateScreenContext(0, 0, nullptr);
    HBITMAP captureBitmap = CreateCompatibleBitmap(screen, kScreenWidth, kScreenHeight);
    HDC captureDc = CreateCompatibleDC(screen);
    // The default bitmap is not kept, because `captureDc` is deleted before `captureBitmap` and
    // that releases the selection.
    SelectObject(captureDc, captureBitmap);
    BitBlt(captureDc, 0, 0, kScreenWidth, kScreenHeight, screen, 0, 0, SRCCOPY);
    for (int step = 0; step < 3; ++step) {
        HRGN oldArea = CreateRectRgn(step, step, 20 + step, 20 + step);
        HRGN newArea = CreateRectRgn(step + 1, step, 21 + step, 20 + step);
        HRGN scratch = CreateRectRgn(0, 0, 1, 1);
        // The difference is the strip the move uncovers. At step 0 the old area has columns 0 to
        // 19 and the new one 1 to 20, so column 0 over rows 0 to 19 remains; the first rectangle
        // in `scratch` is overwritten.
        CombineRgn(scratch, oldArea, newArea, RGN_DIFF);
        // The copy below spans the whole screen, and this clip limits it to the uncovered strip.
        SelectClipRgn(screen, scratch);
        BitBlt(screen, 0, 0, kScreenWidth, kScreenHeight, captureDc, 0, 0, SRCCOPY);
        SelectClipRgn(screen, newArea);
        // The 64 x 48 capture is stretched to 128 x 96 and shifted by the step, but the clip lets
        // only the 20 x 20 new area change.
        StretchBlt(screen, -step, -step, 2 * kScreenWidth, 2 * kScreenHeight, captureDc, 0, 0,
                   kScreenWidth, kScreenHeight, SRCCOPY);
        // The outlines need the clip lifted: the first ellipse begins at column `step`, one to the
        // left of the new area.
        SelectClipRgn(screen, nullptr);
        HPEN dark = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HPEN light = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        // The null brush leaves the inside of the ellipses unpainted, so the stretched image stays
        // visible.
        HGDIOBJ oldBrush = SelectObject(screen, GetStockObject(NULL_BRUSH));
        HGDIOBJ oldPen = SelectObject(screen, dark);
        Ellipse(screen, step, step, 20 + step, 20 + step);
        // This gives back `dark`, which is not kept; `oldPen` from the first selection is the one
        // to restore.
        SelectObject(screen, light);
        Ellipse(screen, step + 1, step + 1, 19 + step, 19 + step);
        SelectObject(screen, oldPen);
        SelectObject(screen, oldBrush);
        for (HGDIOBJ object : {static_cast<HGDIOBJ>(light), static_cast<HGDIOBJ>(dark),
                               static_cast<HGDIOBJ>(oldArea), static_cast<HGDIOBJ>(newArea),
                               static_cast<HGDIOBJ>(scratch)})
            EXPECT_TRUE(DeleteObject(object));
        // The kinds are counted separately because the capture bitmap and both contexts are still
        // live inside the loop.
        EXPECT_EQ(0u, Handles().Live(Kind::Region));
        EXPECT_EQ(0u, Handles().Live(Kind::Pen));
    }
    EXPECT_TRUE(DeleteDC(captureDc));
    EXPECT_TRUE(DeleteObject(captureBitmap));
    EXPECT_TRUE(DestroyScreenContext(screen));
    EXPECT_EQ(0u, Handles().LiveTotal());
}

TEST_F(ObjectsTest, ScreenContextsReportTheScreenSizeAndResolution) {
    HDC screen = CreateScreenContext(0, 0, nullptr);
    EXPECT_EQ(kScreenWidth, GetDeviceCaps(screen, HORZRES));
    EXPECT_EQ(kScreenHeight, GetDeviceCaps(screen, VERTRES));
    EXPECT_EQ(24, GetDeviceCaps(screen, BITSPIXEL));
    EXPECT_EQ(96, GetDeviceCaps(screen, LOGPIXELSX));
    EXPECT_EQ(96, GetDeviceCaps(screen, LOGPIXELSY));
    // The context made before the change must report the new value, so the resolution cannot be
    // fixed when a context is created.
    DeviceScreen().SetDpi(192);
    EXPECT_EQ(192, GetDeviceCaps(screen, LOGPIXELSX));
    EXPECT_EQ(192, GetDeviceCaps(screen, LOGPIXELSY));
    DestroyScreenContext(screen);
}

TEST_F(ObjectsTest, GetObjectDescribesBitmapsPensAndBrushes) {
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 7, 3);
    BITMAP info{};
    // A null buffer asks for the size, while a buffer even one byte short gives 0 rather than a
    // partly filled struct.
    EXPECT_EQ(static_cast<int>(sizeof info), GetObjectW(bitmap, 0, nullptr));
    EXPECT_EQ(0, GetObjectW(bitmap, sizeof info - 1, &info));
    ASSERT_EQ(static_cast<int>(sizeof info), GetObjectW(bitmap, sizeof info, &info));
    EXPECT_EQ(7, info.bmWidth);
    EXPECT_EQ(3, info.bmHeight);
    EXPECT_EQ(32, info.bmBitsPixel);
    EXPECT_EQ(nullptr, info.bmBits);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(10, 20, 30));
    LOGPEN logPen{};
    ASSERT_EQ(static_cast<int>(sizeof logPen), GetObjectW(pen, sizeof logPen, &logPen));
    EXPECT_EQ(RGB(10, 20, 30), logPen.lopnColor);
    EXPECT_EQ(1, logPen.lopnWidth.x);
    HBRUSH brush = CreateSolidBrush(RGB(40, 50, 60));
    LOGBRUSH logBrush{};
    ASSERT_EQ(static_cast<int>(sizeof logBrush), GetObjectW(brush, sizeof logBrush, &logBrush));
    EXPECT_EQ(static_cast<UINT>(BS_SOLID), logBrush.lbStyle);
    EXPECT_EQ(RGB(40, 50, 60), logBrush.lbColor);
    for (HGDIOBJ object :
         {static_cast<HGDIOBJ>(bitmap), static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(brush)})
        DeleteObject(object);
}

TEST_F(ObjectsTest, TextStateStartsBlackOnWhiteOpaqueAndGivesBackThePreviousValue) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(nullptr, SelectedFont(dc));
    EXPECT_EQ(RGB(0, 0, 0), SetTextColor(dc, RGB(1, 2, 3)));
    EXPECT_EQ(RGB(1, 2, 3), TextColor(dc));
    EXPECT_EQ(RGB(255, 255, 255), SetBkColor(dc, RGB(4, 5, 6)));
    EXPECT_EQ(RGB(4, 5, 6), BackgroundColor(dc));
    EXPECT_EQ(OPAQUE, SetBkMode(dc, TRANSPARENT));
    EXPECT_EQ(TRANSPARENT, BackgroundMode(dc));
    // 7 is neither OPAQUE nor TRANSPARENT, and 0 marks the refusal because it is no mode either.
    EXPECT_EQ(0, SetBkMode(dc, 7));
    // A font is any object of the font kind; it is selected and deleted like the others.
    auto font = std::make_unique<FontBase>();
    font->logFont.lfHeight = -12;
    // The handle table takes over the font here and `font` is left empty, so from now on it is
    // reached and deleted through the handle.
    HFONT handle = MakeHandle<HFONT>(std::move(font));
    // Null is no failure here: the context had no font to give back, so the next line confirms the
    // selection.
    EXPECT_EQ(nullptr, SelectObject(dc, handle));
    EXPECT_EQ(handle, SelectedFont(dc));
    LOGFONTW logFont{};
    ASSERT_EQ(static_cast<int>(sizeof logFont), GetObjectW(handle, sizeof logFont, &logFont));
    EXPECT_EQ(-12, logFont.lfHeight);
    EXPECT_FALSE(DeleteObject(handle)) << "still selected";
    // Deleting the context releases the font without destroying it, which is why the same delete
    // succeeds afterwards.
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(handle));
    EXPECT_EQ(0u, Handles().LiveTotal());
}

}  // namespace
}  // namespace qv::gdi::test
