// The lens: placement by docking, erasing the previous lens, the magnified image and the
// two-tone outline.
#pragma once

#include "shell/app_state.h"

void MoveLensTo(int32_t x, int32_t y, bool skipErase);
void EraseLens(HDC context);
void DrawMagnified(HDC context);
void DrawLensBorder(HDC context);
