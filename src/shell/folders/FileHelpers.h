// Small file services: whole-file saves, sizes and their texts, the stack of current folders,
// file-name clean-up and the command-line switch look-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/DateTime.h"
#include "platform/Types.h"

// Replaces the file with the bytes in one whole-file replace; false, with the old file left
// whole, when it cannot be written.
bool SaveStringToFile(const std::u16string& path, const std::string& bytes);
// The low 32 bits of the size; 0 for a file that cannot be opened.
std::uint32_t GetFileSizeByName(const std::u16string& path);
// Equal sizes and equal bytes; false when either file cannot be read.
bool SameFileContents(const std::u16string& a, const std::u16string& b);

// The last-write or creation time as a local date-time in the DOS form (2-second steps); now
// for a file that cannot be read. Where the file system keeps no birth time, the last-write
// time stands in for the creation time.
TDateTime GetFileModifiedTime(const std::u16string& path);
TDateTime GetFileCreatedTime(const std::u16string& path);
// Whole seconds of the time-stamp form: days since 0001-01-01 (counting from 1) × 86400 plus
// the seconds of the day.
std::int64_t DateTimeToSeconds(TDateTime value);
// The absolute form of the path, cleaned of "." and ".."; unchanged when empty.
std::u16string NormalizePath(const std::u16string& path);
bool RewindFile(HANDLE file);

// The path without its final "/" marks; the root "/" stays whole.
std::u16string WithoutFinalSlash(std::u16string path);

// The current folder with a final "/".
std::u16string GetCurrentFolder();
void PushCurrentDirectory();
// Makes the folder saved last current again; nothing when none is saved.
void PopCurrentDirectory();

// The system's drive type of the mount that holds the path.
unsigned GetPathDriveType(const std::u16string& path);
// Whether the mount holding the path is removable media; asked once per mount point.
bool IsRemovableDrive(const std::u16string& path);

// Removes " * / : < > ? \ and |.
std::u16string RemoveInvalidFileNameChars(const std::u16string& text);

// The width of a text in pixels, from the canvas it will be drawn on.
using TextWidthFunction = std::function<int(const std::u16string&)>;
// A path shortened to fit `maxWidth`: the file name alone unless `wholePath` is set or the path
// is a folder; then folders after the first are left out for one "...", the first folder too
// when needed, and at last the middle of a long file name.
std::u16string ShortenPathForDisplay(const std::u16string& path, const TextWidthFunction& width, int maxWidth,
                                     bool wholePath);

// "1 000 bytes" below 65535; whole "MB" or "KB" up to 16777215; beyond, MB with two decimals
// and the locale's decimal separator. Thousands are always separated by a blank.
std::string FileSizeText(std::int64_t size);
std::string FileSizeTextOfFile(const std::u16string& path);
std::string FileSizeTextOfFolder(const std::u16string& folder);

// The 1-based position of the first parameter that is "-" followed by the name (ignoring case);
// 0 when absent. parameters[0] is the program. A "/" does not start a switch here: it starts
// every absolute path.
int FindSwitchPosition(const std::vector<std::u16string>& parameters, const std::u16string& name);
