// The end of a benchmark's run of the whole program: the main window asked to close, then the
// queue and the idle pass run until the program has ended (a bounded number of rounds).
#pragma once

#include "framework/App.h"
#include "shell/mainwindow/MainForm.h"

inline void CloseProgramNow() {
    PostMessageW(MainForm->Handle(), WM_CLOSE, 0, 0);
    for (int i = 0; i < 100 && !App->Terminated; ++i) {
        App->DrainMessages();
        if (App->IdleHandler)
            App->IdleHandler();
    }
}
