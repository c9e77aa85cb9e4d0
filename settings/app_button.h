// The hardware button assignment: listing the application buttons by name, and making the
// chosen button (Button in the settings) start this program.
#pragma once

#include "shell/app_state.h"

// Adds the display name of one button key as the next item of `combo`.
void ListAppButton(LPCWSTR keyPath, HWND combo);
void AssignAppButton();
void RestoreButtonCommand(LPCWSTR keyPath);
void WriteButtonCommand(LPCWSTR keyPath, LPCWSTR text);
// UnregisterFunc1 of the core library, or null when it could not be found.
using UnregisterFunc1Proc = BOOL (*)(UINT modifiers, UINT key);
void RebindAppKeys(UnregisterFunc1Proc unregisterFunc1);

// The button keys, by Button number (index 0 is unused: Button 0 means none).
extern const LPCWSTR appButtonKeys[6];
