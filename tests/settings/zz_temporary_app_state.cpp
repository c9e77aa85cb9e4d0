/*
 * Defines the shared global appState; a program can link only one such definition.
 */
#include "shell/app_state.h"
AppState appState;
