// ClassifyScreen, RelayoutDialog and RefreshControl: an open dialog's controls placed again
// from the template that suits the screen, all moved together, each fixed up as it is
// placed (texts back to the template's, images reloaded, selections kept). The template
// walk is template_walk.cpp. Start reading at RelayoutDialog.
#include "settings/dialog_layout.h"

static const int32_t squareSide = 240;  // pixels: above it a side counts as long

ScreenLayout ClassifyScreen() {
    int32_t height = GetSystemMetrics(SM_CYSCREEN);
    int32_t width = GetSystemMetrics(SM_CXSCREEN);
    if (height > squareSide)
        return Portrait;
    if (width > squareSide)
        return Landscape;
    return Square;
}

// The image of an icon or bitmap static or button: the one the title's ordinal names
// replaces the current one, which is destroyed; if it does not load, the old one stays.
static void RefreshImage(HINSTANCE instance, HWND dialog, int id, DWORD style, WORD ordinal) {
    if ((style & 3) == 3) {
        LRESULT old = SendDlgItemMessageW(dialog, id, STM_GETIMAGE, IMAGE_ICON, 0);
        HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(ordinal));
        if (!icon)
            return;
        SendDlgItemMessageW(dialog, id, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
        DestroyIcon(reinterpret_cast<HICON>(old));
    } else if ((style & 0xE) == 0xE) {
        LRESULT old = SendDlgItemMessageW(dialog, id, STM_GETIMAGE, IMAGE_BITMAP, 0);
        HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(ordinal));
        if (!bitmap)
            return;
        SendDlgItemMessageW(dialog, id, STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(bitmap));
        DeleteObject(reinterpret_cast<HGDIOBJ>(old));
    }
}

void RefreshControl(HINSTANCE instance, HWND dialog, const TemplateItem* item,
                    const BYTE* classField, const BYTE* titleField) {
    if (ReadTemplateWord(classField) != 0xFFFF)
        return;
    WORD classOrdinal = ReadTemplateWord(classField + 2);
    int id = item->fixed.id;
    switch (classOrdinal) {
        case QV_CLASS_ORDINAL_BUTTON:
        case QV_CLASS_ORDINAL_STATIC:
            if (ReadTemplateWord(titleField) == 0xFFFF)
                RefreshImage(instance, dialog, id, item->fixed.style,
                             ReadTemplateWord(titleField + 2));
            else
                SetDlgItemTextW(dialog, id, reinterpret_cast<LPCWSTR>(titleField));
            return;
        case QV_CLASS_ORDINAL_LISTBOX: {
            LRESULT selection = SendDlgItemMessageW(dialog, id, LB_GETCURSEL, 0, 0);
            if (selection != LB_ERR)
                SendDlgItemMessageW(dialog, id, LB_SETCURSEL, selection, 0);
            return;
        }
        case QV_CLASS_ORDINAL_COMBOBOX: {
            LRESULT selection = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
            if (selection != CB_ERR)
                SendDlgItemMessageW(dialog, id, CB_SETCURSEL, selection, 0);
            return;
        }
        default:
            return;
    }
}

void RelayoutDialog(HINSTANCE instance, HWND dialog, int templateNumber) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(templateNumber), RT_DIALOG);
    if (!found)
        return;
    const BYTE* bytes = static_cast<const BYTE*>(LoadResource(instance, found));
    if (!bytes)
        return;
    TemplateWalk walk;
    if (!BeginTemplateWalk(bytes, SizeofResource(instance, found), &walk))
        return;
    HDWP deferral = BeginDeferWindowPos(walk.itemsLeft);
    if (!deferral)
        return;
    TemplateItem item;
    while (NextTemplateItem(&walk, &item)) {
        HWND control = GetDlgItem(dialog, item.fixed.id);
        if (!control)
            continue;
        RECT rect = {item.fixed.x, item.fixed.y, item.fixed.x + item.fixed.cx,
                     item.fixed.y + item.fixed.cy};
        if (!MapDialogRect(dialog, &rect))
            continue;
        deferral = DeferWindowPos(deferral, control, nullptr, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER);
        RefreshControl(instance, dialog, &item, item.classField, item.titleField);
    }
    EndDeferWindowPos(deferral);
}
