// Opening a file as an encrypted document the way the program does, with the password of the
// seed files given once and every other question answered No.
#pragma once

#include <string>

#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "framework/Utf8.h"
#include "model/Document.h"

inline constexpr char kFuzzPassword[] = "fixture password";

inline void OpenAsEncryptedDocument(const std::string& path) {
    class FuzzFlow : public files::FileFlow {
    public:
        bool AskOpenPassword(std::string& password) override {
            if (asked++)
                return false;
            password = kFuzzPassword;
            return true;
        }
        int asked = 0;
    };
    FuzzFlow flow;
    files::SetFileFlow(&flow);
    {
        model::TDoc document(true);
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(path);
        options.format = model::DocFormat::Encrypted;
        files::OpenDocument(document, options);
        files::CloseFileHandle(document);
    }
    files::SetFileFlow(nullptr);
}
