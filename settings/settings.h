// The settings record's store: start-up defaults, then the stored values; and the save.
#pragma once

#include "shell/app_state.h"

void LoadSettings();
void SaveSettings();

// "Invert", a value of our own beside the nine: missing or 0 = off, any other number = on.
void LoadInvert();
void SaveInvert();
