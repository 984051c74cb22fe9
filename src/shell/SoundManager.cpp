#include "shell/SoundManager.h"

TSoundManager* SoundManager = nullptr;

void PlayEventSound(int event) {
    (void)event;
    if (!SoundManager)
        return;
}
