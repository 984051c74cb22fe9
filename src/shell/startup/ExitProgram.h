// The user's rights and the program started at exit. Nothing here raises rights: the program
// never asks for an administrator, and the only program it starts at exit is itself (a
// restart). Newer versions are announced with a link, never installed from inside.
#pragma once

#include <string>
#include <vector>

// The login name, at most 256 characters; empty when it cannot be read.
std::u16string GetWindowsUserName();
// The program's own executable file (empty when it cannot be had).
std::u16string ProgramFilePath();
bool IsProcessElevated();
// Always false: raised rights are never requested.
bool RunElevated();

// Accepts only the program's own file; false, leaving nothing pending, for any other program.
bool SetProgramToRunAtExit(const std::u16string& path, const std::vector<std::u16string>& parameters);
const std::u16string& ProgramToRunAtExit();
const std::vector<std::u16string>& ProgramToRunAtExitParameters();
// The program itself (its file read from /proc/self/exe) is started again after exit with the
// arguments; false when its file cannot be found.
bool SetRestartAfterExit(const std::vector<std::u16string>& parameters);
// Nothing runs at exit any more.
void ClearProgramToRunAtExit();
// Starts the pending program with its parameters in the program's folder; false when nothing is
// pending or it cannot be started.
bool RunProgramAtExit();
