// The lens: placement by docking, erasing the previous lens, the magnified image and the
// two-tone outline.
#pragma once

#include "shell/app_state.h"

void MoveLensTo(int32_t x, int32_t y, bool skipErase);
// Draws the lens again where it was last placed, after its zoom or its inversion changed.
void RedrawLens();
void EraseLens(HDC context);
void DrawMagnified(HDC context);
void DrawLensBorder(HDC context);
// The main window repainted `painted` (window pixels) from the frozen screen: if that met the
// lens last drawn, the lens is gone from the screen.
void NoteLensRepaint(const RECT& painted);

// Step 2 of MoveLensTo: the lens rectangle for a stylus point by the docking setting, from
// the screen size and the lens sizes in appState; the current lens for an unknown docking.
LensRect PlaceLens(int32_t x, int32_t y);
