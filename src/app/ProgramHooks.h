// The hooks, sinks and lookups of the lower layers that the program answers itself; called
// from the start-up and shut-down tables.
#pragma once

namespace app {

// The ShutDown switch silences every event; a held key sounds once (the active document
// window's key-down count).
void InstallSoundManagerHooks();
void RemoveSoundManagerHooks();
// The message boxes refresh the main window and tell an editing operation that they were shown.
void InstallMessageBoxHooks();
void RemoveMessageBoxHooks();
// A save's progress on the status bar, its Retry/Cancel box for a failed write, and the archive
// writer's errors and progress.
void InstallSaveFeedback();
void RemoveSaveFeedback();
// Grow and Shrink Font step through the user's size list; the language commands take the
// spellchecker's word.
void InstallFormattingLookups();
// The questions about lexicon files that cannot be loaded or written.
void InstallLexiconFileHooks();
// New documents take the language of the user's locale.
void InstallUserLanguage();
// The interface measures follow the screen's resolution and interface font.
void InstallScreenMetrics();
// The picture layout previews take the active palette's page and text colours.
void InstallLayoutPreviewColors();
// The main window knows while Customize Toolbars is open.
void InstallCustomizingQuery();
// The main windows show the program's icon.
void InstallProgramIcon();
// A user files folder chosen in Options takes effect at this start.
void ChangeUserFilesFolder();

}  // namespace app
