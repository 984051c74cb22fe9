// The sound manager: every audible reaction of the program is a program event played with
// PlayEventSound. The manager decides whether the event sounds (mute counter, disabled events),
// which sound it gets (the user's own WAV file, else the sound scheme's sample, else for the
// message boxes the system sound of their kind) and plays it through the streaming player, or
// through PlaySound when the device cannot take it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TSoundManager;
// The one manager, made by the start-up once the settings storage is open; nil before.
extern TSoundManager* SoundManager;

// Plays a program event; nothing happens while there is no manager.
void PlayEventSound(int event);
