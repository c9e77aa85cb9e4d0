// The two screen captures: the frozen screen taken at start and the window with the lens
// taken at a recognised tap-and-hold.
#pragma once

#include "shell/app_state.h"

void TakeBackgroundCapture(HDC source);
void TakeForegroundCapture(HDC source);
void PaintBackground(HDC target);
void ReleaseBackgroundCapture();
void ReleaseForegroundCapture();
