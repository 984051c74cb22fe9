// The file layer's questions answered by the program: messages, the Save As dialog, the open
// documents, the recent files, activation, progress on the status bar, templates and the
// scratch copy of a selection.
#pragma once

#include "files/FileFlow.h"

class TProgramFileFlow : public files::FileFlow {
public:
    int Message(int kind, const std::u16string& text, int buttons, bool optional) override;
    bool SaveAsDialog(model::TDoc& document, files::SaveDialogRequest& request) override;
    bool SavePictureDialog(model::TDoc& document, files::PictureDialogRequest& request) override;
    model::TDoc* FindOpenDocument(const std::u16string& path) override;
    std::uint32_t OpeningFlags() override;
    // The "LoadSave" options and the backup settings among them.
    std::uint32_t LoadSaveFlags() override;
    int DefaultZoom() override;
    // "Undo &after save" of the "Edit" options.
    bool KeepUndoAfterSave() override;
    // The writable format chosen under Document Formats & Templates.
    int DefaultSaveFormat() override;
    // The name given in the options, else the account's: the author of new documents and the
    // last one to save.
    std::u16string UserName() override;
    // The remembered folder the Open Document dialog starts in: a Save As into another folder
    // moves it there, so the next Open starts where the user last saved.
    std::u16string LastDocumentFolder() override;
    void SetLastDocumentFolder(const std::u16string& folder) override;
    // The plain-text codes and the password reuse of the "LoadSave" options.
    int TxtEncoding() override;
    int TxtLineEnd() override;
    int ReuseEncPass() override;
    void SetReuseEncPass(int value) override;
    files::BackupSettings Backups() override;
    bool SilentMode() override;
    bool AskOpenPassword(std::string& password) override;
    bool ShutDownSwitch() override;
    // The commands' and the files' events through the sound manager.
    void PlaySound(int sound) override;
    void AddRecentFile(const std::u16string& path) override;
    // Kept by the document set until the main window reports them when the user is quiet.
    void AddReadOnlyFile(const std::u16string& path) override;
    void ActivateDocumentWindow(model::TDoc& document) override;
    void DocumentRenamed(model::TDoc& document) override;
    void UserInterfaceChanged() override;
    void ShowProgress(const std::u16string& text, std::int64_t maximum) override;
    void SetProgress(std::int64_t position) override;
    void EndProgress() override;
    std::u16string TemplatesFolder() override;
    std::u16string FormatTemplatePath(int format) override;
    model::TDoc* CopySelectionToScratch(model::TDoc& document) override;
    // The clip library folder of the settings; a change in it marks the library for a rescan.
    std::u16string ClipLibraryFolder() override;
    void ClipLibraryChanged() override;
    // "Default Table.rtf" in the user's files folder.
    std::u16string DefaultTablePath() override;
    // The Document Properties dialog before a first save; false cancels the save.
    bool DocumentPropertiesDialog(model::TDoc& document) override;
    // After a save: the document's writing time and typed characters are kept by its path.
    void RecordWritingStatistics(model::TDoc& document) override;
};

// What marks the clip library changed (the side panel's, set at start-up).
void SetClipLibraryChangedHook(void (*hook)());

// The program's flow, installed by the start-up.
TProgramFileFlow& ProgramFileFlow();
