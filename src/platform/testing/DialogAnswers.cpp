#include "platform/testing/DialogAnswers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace testing_support {

MessageBoxAnswers::MessageBoxAnswers(std::vector<int> answers) : answers_(std::move(answers)) {
    previous_ = platform::SetMessageBoxInterceptor(
        [this](HWND, std::u16string_view text, std::u16string_view caption, UINT type) -> std::optional<int> {
            calls_.push_back({std::u16string(text), std::u16string(caption), type});
            if (calls_.size() > answers_.size()) {
                ADD_FAILURE() << "a message box more than the script answers";
                return IDCANCEL;
            }
            return answers_[calls_.size() - 1];
        });
}

MessageBoxAnswers::~MessageBoxAnswers() {
    platform::SetMessageBoxInterceptor(std::move(previous_));
}

FileDialogAnswers::FileDialogAnswers(std::vector<std::optional<std::u16string>> answers) : answers_(std::move(answers)) {
    previous_ = platform::SetFileDialogInterceptor([this](bool save, OPENFILENAMEW* ofn) -> std::optional<BOOL> {
        calls_.push_back({save, ofn->lpstrTitle ? ofn->lpstrTitle : u"",
                          ofn->lpstrInitialDir ? ofn->lpstrInitialDir : u"", ofn->Flags});
        if (calls_.size() > answers_.size()) {
            ADD_FAILURE() << "a file dialog more than the script answers";
            return FALSE;
        }
        const std::optional<std::u16string>& answer = answers_[calls_.size() - 1];
        if (!answer)
            return FALSE;
        if (answer->size() + 1 > ofn->nMaxFile) {
            if (ofn->nMaxFile >= 1)
                ofn->lpstrFile[0] = static_cast<char16_t>(std::min<std::size_t>(answer->size() + 1, 0xFFFF));
            return FALSE;
        }
        std::copy(answer->begin(), answer->end(), ofn->lpstrFile);
        ofn->lpstrFile[answer->size()] = u'\0';
        std::size_t slash = answer->rfind(u'/');
        std::size_t name = slash == std::u16string::npos ? 0 : slash + 1;
        std::size_t dot = answer->rfind(u'.');
        ofn->nFileOffset = static_cast<WORD>(std::min<std::size_t>(name, 0xFFFF));
        ofn->nFileExtension = static_cast<WORD>(
            std::min<std::size_t>(dot != std::u16string::npos && dot > name ? dot + 1 : answer->size(), 0xFFFF));
        return TRUE;
    });
}

FileDialogAnswers::~FileDialogAnswers() {
    platform::SetFileDialogInterceptor(std::move(previous_));
}

ColorDialogAnswers::ColorDialogAnswers(std::vector<std::optional<COLORREF>> answers) : answers_(std::move(answers)) {
    previous_ = platform::SetColorDialogInterceptor([this](CHOOSECOLORA* cc) -> std::optional<BOOL> {
        ++calls_;
        if (static_cast<std::size_t>(calls_) > answers_.size()) {
            ADD_FAILURE() << "a colour dialog more than the script answers";
            return FALSE;
        }
        const std::optional<COLORREF>& answer = answers_[static_cast<std::size_t>(calls_ - 1)];
        if (!answer)
            return FALSE;
        cc->rgbResult = *answer;
        return TRUE;
    });
}

ColorDialogAnswers::~ColorDialogAnswers() {
    platform::SetColorDialogInterceptor(std::move(previous_));
}

}  // namespace testing_support
