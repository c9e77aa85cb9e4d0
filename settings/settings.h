// The settings record's store: start-up defaults, then the stored values; and the save.
#pragma once

#include "shell/app_state.h"

void LoadSettings();
void SaveSettings();
