// The orientation-aware layout of dialogs: the screen's classification, and the relayout of
// an open dialog from a dialog template resource, with the fix-up of each control placed.
#pragma once

#include "platform/api/platform.h"
#include "settings/template_walk.h"

enum ScreenLayout : int32_t {
    Portrait = 0,
    Square = 1,
    Landscape = 2,
};

ScreenLayout ClassifyScreen();
void RelayoutDialog(HINSTANCE instance, HWND dialog, int templateNumber);
void RefreshControl(HINSTANCE instance, HWND dialog, const TemplateItem* item,
                    const BYTE* classField, const BYTE* titleField);
