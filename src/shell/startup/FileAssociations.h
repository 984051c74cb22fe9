// The services of an installed copy that reach outside the program's own folders: the desktop's
// file associations (a desktop entry and a MIME package in the user's data folder), the
// uninstaller that undoes an installation from its log, and version numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A dotted version as the one number versions are compared by: the first four parts weigh
// 10,000,000, 100,000, 1,000 and 1, every further part 1; a part that is no number counts 0.
// Computed in 64 bits and kept at most 2^31 − 1.
std::int32_t VersionTextToNumber(const std::u16string& text);

// The desktop entry and the MIME package, under a data folder.
inline constexpr char kDesktopEntryName[] = "applications/quillora.desktop";
inline constexpr char kMimePackageName[] = "mime/packages/quillora.xml";

// The XDG data home ($XDG_DATA_HOME, else ~/.local/share), without a final "/".
std::string DataHome();
// The desktop entry's text for the program at `programPath`.
std::string DesktopEntryText(const std::string& programPath);
std::string MimePackageText();
// Writes the desktop entry and the MIME package under the data folder and refreshes the
// desktop's MIME database there; the default program of a type is left alone. False when a file
// could not be written.
bool RegisterFileAssociationsIn(const std::string& dataHome, const std::string& programPath);
void RegisterFileAssociations();
// Removes the two files again (links are removed, never followed) and refreshes the database.
void RemoveFileAssociationsIn(const std::string& dataHome);

// What the uninstaller asks of the program; the default is the running program's.
class TUninstallHost {
public:
    virtual ~TUninstallHost() = default;
    virtual bool OtherInstanceRunning();
    // The question; true on Yes.
    virtual bool Confirm(const std::string& text);
    // kind 1 error, 2 information.
    virtual void Message(const std::string& text, int kind);
};

// Where the uninstaller works.
struct TUninstallPlaces {
    std::string programPath;    // the program file
    std::string programFolder;  // ends with "/"; holds "Install.log" (the prefix of an install)
    std::string prefix;         // nothing outside it is deleted from the log
    std::string dataHome;       // for the file associations
    std::string commonDataFolder;  // deleted whole; empty when it must stay
    std::string userFilesFolder;   // named in the closing message, never deleted
    // The launchers an install to the computer wrote outside the prefix (in the applications
    // menu and on the desktop): the only such paths of the log that are removed.
    std::vector<std::string> launchers;
};
TUninstallPlaces InstalledPlaces();

// Undoes the installation the log describes, last line first.
void RunUninstaller(TUninstallHost& host, const TUninstallPlaces& places);
void RunUninstaller();

// With the command line's Uninstall switch: runs the uninstaller and answers true (the program
// then ends without its main run).
bool RunUninstallerSwitch();
