// Scripted answers for the message box and the common dialogs: each call takes the next answer
// and is recorded, with no window shown. Running out of answers fails the test (the call then
// answers Cancel). One object per kind at a time; it puts the previous stand-in back when it
// goes away. Linked only into tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/CommDlg.h"
#include "platform/Dialogs.h"

namespace testing_support {

class MessageBoxAnswers {
public:
    struct Call {
        std::u16string text;
        std::u16string caption;
        UINT type = 0;
    };
    explicit MessageBoxAnswers(std::vector<int> answers);
    ~MessageBoxAnswers();
    MessageBoxAnswers(const MessageBoxAnswers&) = delete;
    MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;

    const std::vector<Call>& Calls() const { return calls_; }

private:
    std::vector<int> answers_;
    std::vector<Call> calls_;
    platform::MessageBoxInterceptor previous_;
};

// Answers of the open and save dialogs: a path (written into the caller's buffer as the
// dialog would, bounded by nMaxFile) or nullopt for Cancel.
class FileDialogAnswers {
public:
    struct Call {
        bool save = false;
        std::u16string title;
        std::u16string initialDir;
        DWORD flags = 0;
    };
    explicit FileDialogAnswers(std::vector<std::optional<std::u16string>> answers);
    ~FileDialogAnswers();
    FileDialogAnswers(const FileDialogAnswers&) = delete;
    FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;

    const std::vector<Call>& Calls() const { return calls_; }

private:
    std::vector<std::optional<std::u16string>> answers_;
    std::vector<Call> calls_;
    platform::FileDialogInterceptor previous_;
};

// Answers of the colour dialog: a colour or nullopt for Cancel.
class ColorDialogAnswers {
public:
    explicit ColorDialogAnswers(std::vector<std::optional<COLORREF>> answers);
    ~ColorDialogAnswers();
    ColorDialogAnswers(const ColorDialogAnswers&) = delete;
    ColorDialogAnswers& operator=(const ColorDialogAnswers&) = delete;

    int CallCount() const { return calls_; }

private:
    std::vector<std::optional<COLORREF>> answers_;
    int calls_ = 0;
    platform::ColorDialogInterceptor previous_;
};

}  // namespace testing_support
