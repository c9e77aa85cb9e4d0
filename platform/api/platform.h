// Everything the system may call of the platform.
#pragma once

#include "platform/api/base.h"
#include "platform/api/commctrl.h"
#include "platform/api/commdlg.h"
#include "platform/api/dialogs.h"
#include "platform/api/gdi.h"
#include "platform/api/registry.h"
#include "platform/api/shell.h"
#include "platform/api/types.h"
#include "platform/api/user.h"
