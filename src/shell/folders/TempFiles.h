// Temporary files and folders of the program, all named "~Qil<n>…" in the private temporary
// folder (owner-only, never shared with other users), and their clean-up at exit.
#pragma once

#include <string>

// The folder with a final "/": the system's private temporary folder, else the documents folder.
std::u16string GetTempFolder();

// Claims the next free name "~Qil<n><suffix>" by creating it as an empty file, so two instances
// can never be handed the same name. The counter is process-wide and rises with every try.
// Empty when no file can be created at all.
std::u16string MakeTempFileName(const std::u16string& suffix);
// Kinds: 0 ".tmp", 1 ".qsf", 2 ".rtf", 3 ".bmp".
std::u16string MakeTempFileNameOfKind(int kind);
// The uninstaller's form without the tilde, "Qil<n><suffix>".
std::u16string MakeUninstallTempFileName(const std::u16string& suffix);
// Creates the first free folder "~Qil<n>" and returns its path with a final "/"; empty on failure.
std::u16string CreateTempFolder();
// Whether the name in the temporary folder exists or can be created (the probe is deleted).
bool CanCreateTempFile(const std::u16string& name);
// Starts the next run of names at 0.
void ResetTempNameCounter();

// At exit, unless another instance runs: deletes every "~Qil" entry of the temporary folder,
// folders with their contents, never following a symbolic link; entries that cannot be deleted
// are skipped.
void CleanUpTempFiles();

// Copies of pictures ("qpic….tmp") that no running instance holds open: what a process that was
// killed left behind. Removed at start; a copy another instance holds stays. Returns how many
// were removed.
int RemoveAbandonedPictureCopies(const std::u16string& folder);
