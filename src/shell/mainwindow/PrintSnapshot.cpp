#include "shell/mainwindow/PrintSnapshot.h"

#include "platform/Gdi.h"
#include "platform/User.h"
#include "shell/mainwindow/MainForm.h"

namespace {

struct KeptSnapshot {
    int takes = 0;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
};

KeptSnapshot& Kept() {
    static KeptSnapshot kept;
    return kept;
}

}  // namespace

void TakeMainWindowSnapshot() {
    KeptSnapshot& kept = Kept();
    if (kept.takes++ > 0)
        return;
    if (!MainForm || !MainForm->HasWindow())
        return;
    HWND window = MainForm->Handle();
    RECT client{};
    GetClientRect(window, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    HDC screen = GetDC(window);
    if (!screen)
        return;
    kept.dc = CreateCompatibleDC(screen);
    kept.bitmap = kept.dc ? CreateCompatibleBitmap(screen, client.right, client.bottom) : nullptr;
    if (kept.bitmap) {
        kept.oldBitmap = SelectObject(kept.dc, kept.bitmap);
        BitBlt(kept.dc, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
    } else if (kept.dc) {
        DeleteDC(kept.dc);
        kept.dc = nullptr;
    }
    ReleaseDC(window, screen);
}

void DropMainWindowSnapshot() {
    KeptSnapshot& kept = Kept();
    if (kept.takes == 0 || --kept.takes > 0)
        return;
    if (kept.dc) {
        SelectObject(kept.dc, kept.oldBitmap);
        DeleteObject(kept.bitmap);
        DeleteDC(kept.dc);
    }
    kept = {};
}

bool MainWindowSnapshotKept() { return Kept().dc != nullptr; }

HDC MainWindowSnapshotDC() { return Kept().dc; }
