/*
 * Supplies the fallback answers the open and save flows get when no other FileFlow is installed,
 * along with helpers that claim temporary names, explain system errors and fill message patterns.
 * GetFileFlow returns the installed object if there is one, otherwise the default. The methods
 * here call one another virtually, so overriding TemporaryFolder also moves MakeTemporaryFile and
 * CreateTemporaryFolder, and overriding SilentMode decides whether the inherited password and
 * conversion dialogs can appear. File and folder names draw on one shared counter, and a lent
 * password is held by the encryption manager rather than here.
 */
#include "files/FileFlow.h"

#include <string>

#include "files/EncPswdForOpening.h"
#include "files/EncPswdForSaving.h"
#include "files/Encrypt.h"
#include "files/PlainText.h"
#include "files/TextConv.h"
#include "framework/App.h"
#include "framework/Utf8.h"
#include "platform/Kernel.h"
#include "platform/PrivateFiles.h"
#include "platform/ServicePorts.h"

namespace files {

namespace {

FileFlow defaultFlow;
FileFlow* installedFlow = nullptr;

std::u16string PrivateTemporaryFolder() {
    char16_t buffer[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    // On success GetTempPathW returns the length without the terminator, but for a buffer that is
    // too small it returns the size needed. Zero and anything from MAX_PATH up therefore become an
    // empty path, which callers treat as having no folder.
    return length > 0 && length < MAX_PATH ? std::u16string(buffer, length) : std::u16string();
}

int reuseEncPass = 0;

// Names are claimed by creating them, so that two instances never share one.
unsigned nameCounter = 0;

}  // namespace

int FileFlow::Message(int, const std::u16string&, int buttons, bool) {
    switch (buttons) {
    case FlowButtons::YesNo: case FlowButtons::YesNoCancel: return FlowAnswer::No;
    case FlowButtons::RetryCancel: return FlowAnswer::Cancel;
    default: return FlowAnswer::Ok;
    }
}
bool FileFlow::SaveAsDialog(model::TDoc&, SaveDialogRequest&) { return false; }
bool FileFlow::DocumentPropertiesDialog(model::TDoc&) { return true; }
bool FileFlow::SavePictureDialog(model::TDoc&, PictureDialogRequest&) { return false; }
model::TDoc* FileFlow::FindOpenDocument(const std::u16string&) { return nullptr; }
std::uint32_t FileFlow::OpeningFlags() { return 0; }
bool FileFlow::SilentMode() { return true; }
bool FileFlow::ShutDownSwitch() { return false; }
// The password is cleared together with the path, so withdrawing the loan leaves no scrambled
// password behind, whatever the second argument holds.
void FileFlow::LendPassword(const std::u16string& path, const std::string& scrambled) {
    EncryptionManager().lentPath = path;
    EncryptionManager().lentPassword = path.empty() ? std::string() : scrambled;
}
void FileFlow::AddRecentFile(const std::u16string&) {}
void FileFlow::AddReadOnlyFile(const std::u16string&) {}
void FileFlow::RecordWritingStatistics(model::TDoc&) {}
void FileFlow::DocumentRenamed(model::TDoc&) {}
void FileFlow::ActivateDocumentWindow(model::TDoc&) {}
void FileFlow::UserInterfaceChanged() {}
void FileFlow::ShowProgress(const std::u16string&, std::int64_t) {}
void FileFlow::SetProgress(std::int64_t) {}
void FileFlow::EndProgress() {}
void FileFlow::DocumentLoaded(model::TDoc&) {}
void FileFlow::PlaySound(int) {}
std::uint32_t FileFlow::LoadSaveFlags() { return 0; }
int FileFlow::DefaultZoom() { return 0; }
int FileFlow::DefaultSaveFormat() { return 0; }
bool FileFlow::KeepUndoAfterSave() { return false; }
std::u16string FileFlow::UserName() { return {}; }
std::u16string FileFlow::LastDocumentFolder() { return {}; }
void FileFlow::SetLastDocumentFolder(const std::u16string&) {}

std::u16string FileFlow::TemporaryFolder() { return PrivateTemporaryFolder(); }

std::u16string FileFlow::MakeTemporaryFile(const std::u16string& extension) {
    const std::u16string folder = TemporaryFolder();
    // Without the test for an empty folder the claimed name would be relative and the file would
    // land in the current directory.
    return folder.empty() ? std::u16string() : ClaimPrivateFile(folder, extension);
}

std::u16string FileFlow::CreateTemporaryFolder() {
    const std::u16string folder = TemporaryFolder();
    if (folder.empty())
        return {};
    // The counter advances on every try, so a name that was taken is not tried again: with the
    // counter at 7 and "~Qil7" present, the next candidate is "~Qil8".
    for (int tries = 0; tries < 10000; ++tries) {
        std::u16string path = folder + u"~Qil" + Utf8ToWide(std::to_string(nameCounter++));
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (CreateDirectoryW(path.c_str(), nullptr))
            return platform::CreatePrivateFolderW(path.c_str()) ? path + u"/" : std::u16string();
        // The name may have been taken between the attribute check and the creation, which only
        // calls for the next number. Other errors, such as a missing parent folder, end the search
        // at once.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

std::u16string FileFlow::SafeCopyFolder() { return platform::PrivateCacheFolderW(u"safe-copies"); }
std::u16string FileFlow::TemplatesFolder() { return {}; }
std::u16string FileFlow::FormatTemplatePath(int) { return {}; }
bool FileFlow::IsOnRemovableDrive(const std::u16string&) { return false; }
std::u16string FileFlow::DefaultTablePath() { return {}; }
std::u16string FileFlow::ClipLibraryFolder() { return {}; }
void FileFlow::ClipLibraryChanged() {}
model::TDoc* FileFlow::CopySelectionToScratch(model::TDoc&) { return nullptr; }
// Backups are the next part of the subsystem; until it installs them a backup counts as made.
BackupSettings FileFlow::Backups() { return {}; }
bool FileFlow::AskSavePassword(model::TDoc& document) { return AskDocumentSavePassword(document); }
int FileFlow::TxtEncoding() { return -1; }
int FileFlow::TxtLineEnd() { return 2; }
int FileFlow::ReuseEncPass() { return reuseEncPass; }
// Only the two defined bits are kept: 7 is stored as 3, and 4 as 0.
void FileFlow::SetReuseEncPass(int value) { reuseEncPass = value & 3; }
// The order matters: the dialog runs only after both the silent and the application tests have
// passed. Otherwise the result is false, which callers read as cancelled, and the password is left
// untouched.
bool FileFlow::AskOpenPassword(std::string& password) { return !SilentMode() && App && RunOpenPasswordDialog(password); }
bool FileFlow::AskNewPassword(std::string& password) { return !SilentMode() && App && RunSavePasswordDialog(password); }
bool FileFlow::ConfirmTextConversion(model::TDoc& document) { return ChooseTextEncoding(document, nullptr); }
// A run without a user (silent, or no application to show a dialog in) keeps the proposal.
bool FileFlow::TextConversionDialog(model::TDoc&, TextConversionRecord& record) {
    return SilentMode() || !App || RunTextConversionDialog(record);
}

std::u16string ClaimPrivateFile(const std::u16string& folder, const std::u16string& extension) {
    for (int tries = 0; tries < 10000; ++tries) {
        std::u16string path = folder + u"~Qil" + Utf8ToWide(std::to_string(nameCounter++)) + extension;
        // Creation itself is the test for a free name, with no separate check beforehand that
        // another instance could slip past. The extension is appended as given, so it must bring
        // its own dot: 12 and ".tmp" give "~Qil12.tmp".
        if (platform::CreatePrivateFileW(path.c_str()))
            return path;
        if (GetLastError() != ERROR_FILE_EXISTS)
            return {};
    }
    return {};
}

void SetFileFlow(FileFlow* flow) { installedFlow = flow; }
QUILLORA_SERVICE_PORT(SetFileFlow, installedFlow != nullptr);
FileFlow& GetFileFlow() { return installedFlow ? *installedFlow : defaultFlow; }

std::u16string FileErrorReason(const std::u16string& path, std::uint32_t error, bool writing) {
    // The path is examined before the error code because Windows reports opening a folder as a
    // file as access denied, which would otherwise be explained as missing permission.
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return u"It is a folder, not a file.";
    switch (error) {
    case ERROR_DISK_FULL: return u"The disk is full.";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return writing ? u"You have no permission to write there." : u"You have no permission to read it.";
    case ERROR_PATH_NOT_FOUND: return u"The folder does not exist.";
    // A file about to be written need not exist yet, so when writing, this code is put down to the
    // folder.
    case ERROR_FILE_NOT_FOUND: return writing ? u"The folder does not exist." : u"The file does not exist.";
    case ERROR_FILENAME_EXCED_RANGE: return u"The name is too long.";
    default: return {};
    }
}

// The pattern is scanned once and inserted text is not scanned again, so a file name containing
// "%s" appears literally. A percent sign that starts no known placeholder is copied unchanged.
std::u16string FormatFlowText(std::u16string_view pattern, std::u16string_view first, std::u16string_view second) {
    std::u16string out;
    int next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // "%s" takes the next argument, "%0:s" and "%1:s" name one.
        int argument = -1;
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's') {
            argument = next++;
            i += 1;
        } else if (pattern[i] == u'%' && i + 3 < pattern.size() && (pattern[i + 1] == u'0' || pattern[i + 1] == u'1') &&
                   pattern[i + 2] == u':' && pattern[i + 3] == u's') {
            argument = pattern[i + 1] - u'0';
            // A numbered placeholder also moves the running position: in "%0:s, %s" the second
            // placeholder takes the second argument.
            next = argument + 1;
            i += 3;
        }
        if (argument < 0)
            out += pattern[i];
        else
            out += argument == 0 ? first : second;
    }
    return out;
}

}  // namespace files
