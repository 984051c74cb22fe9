// What the document object needs of the subsystems above it: the document window, the
// program's options and folders, and the main window's refresh. The owning subsystems install
// an implementation at start-up; the defaults serve hidden documents and tests.
#pragma once

#include <string>

namespace model {

class TDoc;

class DocumentServices {
public:
    virtual ~DocumentServices() = default;

    // The document window (TDocForm); null when none can be made.
    virtual void* CreateDocumentWindow(TDoc& document);
    // freeNow: free it at once; otherwise detach the document and let it go later.
    virtual void ReleaseDocumentWindow(TDoc& document, void* window, bool freeNow);
    // The main window refreshes its title and commands.
    virtual void ModifiedChanged(TDoc& document);
    // The active-document reference and the side panel's document map forget the document.
    virtual void DocumentDestroyed(TDoc& document);
    virtual bool ApplicationTerminating();

    // The user files folder new documents are named in (no trailing separator).
    virtual std::u16string UserFilesFolder();
    virtual bool IsInTemplatesFolder(const std::u16string& path);
    // The options' counter for new document names, 1-99.
    virtual int NewDocumentCounter();
    virtual void SetNewDocumentCounter(int value);
    // The options' default text encoding (negative: none) and line-break style.
    virtual int DefaultTextEncoding();
    virtual int DefaultLineBreaks();
    // The options' user name, the author of new documents.
    virtual std::u16string UserName();

private:
    int counter_ = 1;
};

// Not owned; null restores the defaults.
void SetDocumentServices(DocumentServices* services);
DocumentServices& GetDocumentServices();

}  // namespace model
