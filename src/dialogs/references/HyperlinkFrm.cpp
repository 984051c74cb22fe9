#include "dialogs/references/HyperlinkFrm.h"

#include <algorithm>
#include <memory>

#include "commands/CommandPorts.h"
#include "editing/Bookmarks.h"
#include "editing/EditingEntry.h"
#include "editing/Hyperlinks.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "files/DocOpen.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/FileUtils.h"
#include "framework/graphics/Graphics.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/Paragraph.h"
#include "model/TextExtraction.h"
#include "platform/Dialogs.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "platform/ServicePorts.h"

namespace dialogs {

const TClass THyperlinkFormClass{"THyperlinkForm", &TStdDlgFormClass, &CreateComponent<THyperlinkForm>, {}, {}, {}};

namespace {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TField;

// "General" Flags bit: file paths offered relative to the document's folder.
constexpr std::uint32_t kSuggestRelativeFilePaths = 0x80;
constexpr int kHyperlinkFrmEditHyperlinkCommand = 4541;
constexpr int kMissingBookmarkMessage = 32;
constexpr const char16_t* kSelectionPlaceholder = u"(Current document selection)";

BookmarkChooser bookmarkChooser;
// The document "Book&mark from another document..." used last, for the program run.
std::u16string lastBookmarkSource;

bool SuggestRelative() { return (Options().GeneralFlags & kSuggestRelativeFilePaths) != 0; }

std::u16string HyperlinkFrmFolderOf(const TDoc& document) { return ExtractFilePathW(document.fileName); }

// The path as the link stores it: relative to the document's folder when asked and possible.
std::u16string LinkPath(const TDoc& document, const std::u16string& path) {
    if (!SuggestRelative() || document.fileName.empty())
        return path;
    return ExtractRelativePathW(document.fileName, path);
}

std::vector<std::u16string> BookmarkNames(TDoc& document) {
    editing::RebuildFieldIndex(document);
    std::vector<std::u16string> names;
    for (const auto& entry : editing::FieldIndexOf(document).bookmarkNames)
        names.push_back(entry.first);
    return names;
}

// The selection's ranges, or the caret as one empty range.
std::vector<DocRange> Ranges(TDoc& document) {
    std::vector<DocRange> ranges;
    if (document.HasSelection())
        for (int i = 0; i < document.selection->Count(); ++i)
            ranges.push_back(document.selection->GetRange(i));
    else
        ranges.push_back(DocRange{document.cursor, document.cursor});
    return ranges;
}

void Select(TDoc& document, const DocRange& range) {
    document.SetSelection(range.start.paragraph, range.start.offset, 0, range.end.offset, range.end.paragraph);
    document.cursor = range.end;
    document.SelectionChanged();
}

// The text of a selection is shown only when it is plain text in one format.
bool PlainSelection(TDoc& document, const std::u16string& text) {
    for (char16_t c : text)
        if (c < 32 && c != 17)
            return false;
    model::CharFormat format{};
    document.GetFragmentCharAttrs(*document.selection, format);
    for (int slot = 0; slot < model::CharSlot::Count; ++slot)
        if (format[slot] == model::kMixed)
            return false;
    return true;
}

}  // namespace

void SetBookmarkChooser(BookmarkChooser chooser) { bookmarkChooser = std::move(chooser); }
QUILLORA_SERVICE_PORT(SetBookmarkChooser, bookmarkChooser != nullptr);

bool ChooseBookmark(TDoc& document, std::u16string& name) {
    if (bookmarkChooser)
        return bookmarkChooser(document, name);
    const std::vector<std::u16string> names = BookmarkNames(document);
    return !names.empty() && commands::Dialogs().BrowseStringList(names, name);
}

void THyperlinkForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    TextEdt = dynamic_cast<TEdit*>(FindComponent(this, "TextEdt"));
    TipEdt = dynamic_cast<TEdit*>(FindComponent(this, "TipEdt"));
    URLEdt = dynamic_cast<TEdit*>(FindComponent(this, "URLEdt"));
    FileBtn = dynamic_cast<TButton*>(FindComponent(this, "FileBtn"));
    BookmarkBtn = dynamic_cast<TButton*>(FindComponent(this, "BookmarkBtn"));
    OtherDocBtn = dynamic_cast<TButton*>(FindComponent(this, "OtherDocBtn"));
    RelPathChkBx = dynamic_cast<TCheckBox*>(FindComponent(this, "RelPathChkBx"));
    RmvBtn = dynamic_cast<TButton*>(FindComponent(this, "RmvBtn"));
    if (!TextEdt || !TipEdt || !URLEdt || !FileBtn || !BookmarkBtn || !OtherDocBtn || !RelPathChkBx || !RmvBtn)
        return;
    FileBtn->OnClick = [this](TObject*) { FileBtnClick(); };
    BookmarkBtn->OnClick = [this](TObject*) { BookmarkBtnClick(); };
    OtherDocBtn->OnClick = [this](TObject*) { OtherDocBtnClick(); };
    RmvBtn->OnClick = [this](TObject*) { RmvBtnClick(); };
    RelPathChkBx->OnClick = [this](TObject*) {
        if (RelPathChkBx->Checked())
            Options().GeneralFlags |= kSuggestRelativeFilePaths;
        else
            Options().GeneralFlags &= ~kSuggestRelativeFilePaths;
    };
}

void THyperlinkForm::Start(TDoc& document, int command) {
    document_ = &document;
    SetHelpTopic(8150);
    RelPathChkBx->SetChecked(SuggestRelative());
    hadSelection_ = document.HasSelection();
    editing::RebuildFieldIndex(document);
    std::vector<DocRange> ranges = Ranges(document);
    if (command == kHyperlinkFrmEditHyperlinkCommand) {
        for (const editing::IndexedObject& entry : editing::FieldIndexOf(document).objects) {
            TField* field = entry.field;
            DocRange range{};
            if (!field || field->fieldCode != model::kWordFieldHyperlink || !editing::GetFieldRange(document, *field, range))
                continue;
            const bool inside = std::any_of(ranges.begin(), ranges.end(), [&](const DocRange& r) {
                return model::ComparePositions(range.start, r.end) <= 0 && model::ComparePositions(r.start, range.end) <= 0;
            });
            if (inside) {
                Link = field;
                break;
            }
        }
    } else if (ranges.size() == 1) {
        Link = editing::FindFieldAtCaret(document, nullptr, model::kWordFieldHyperlink);
    }
    if (Link) {
        DocRange range{};
        if (editing::GetFieldRange(document, *Link, range))
            Select(document, range);
        Caption = u"Edit Hyperlink";
        std::u16string address, bookmark, tip;
        model::ParseHyperlinkArgs(Link->instruction, address, bookmark, &tip);
        TipEdt->SetTextW(tip);
        URLEdt->SetTextW(bookmark.empty() ? address : address + u"#" + bookmark);
    } else {
        Caption = u"Insert Hyperlink";
        RmvBtn->SetVisible(false);
        if (ranges.size() == 1 && document.HasSelection()) {
            // The paragraph end never becomes part of a link.
            DocRange range = ranges.front();
            if (range.end.offset >= document.ParLength(range.end.paragraph) && range.end.offset > 0) {
                --range.end.offset;
                if (model::ComparePositions(range.start, range.end) >= 0) {
                    document.SetCursor(range.start.paragraph, range.start.offset, 0, 4);
                } else {
                    Select(document, range);
                }
            }
        }
        ranges = Ranges(document);
        if (ranges.size() == 1) {
            model::TextSpan token{};
            document.GetTokenAt(ranges.front().start, token);
            if (token.length == 0)
                document.GetAddressWordAt(ranges.front().start, token);
            if (token.length > 0) {
                std::u16string tokenText;
                document.GetRangeText(token, 0, tokenText);
                const DocRange tokenRange{token.position,
                                          DocPosition{token.position.paragraph, token.position.offset + token.length}};
                if (!document.HasSelection() && model::LooksLikeWebAddress(tokenText)) {
                    Select(document, tokenRange);
                    URLEdt->SetTextW(tokenText);
                } else if (document.HasSelection() &&
                           model::ComparePositions(ranges.front().start, tokenRange.start) == 0 &&
                           model::ComparePositions(ranges.front().end, tokenRange.end) == 0) {
                    URLEdt->SetTextW(tokenText);
                }
            }
        }
    }
    if (Ranges(document).size() == 1 && document.HasSelection()) {
        std::u16string text;
        document.GetRangeTextW(document.selection->GetRange(0), 0, text);
        if (!PlainSelection(document, text)) {
            TextEdt->SetEnabled(false);
            TextEdt->SetColor(clBtnFace);
            TextEdt->SetTextW(kSelectionPlaceholder);
        } else {
            TextEdt->SetTextW(Link && text == URLEdt->GetTextW() ? std::u16string() : text);
        }
    }
    if (HasWindow())
        SetTextW(Caption);
    BookmarkBtn->SetEnabled(!editing::FieldIndexOf(document).bookmarkNames.empty());
    SetActiveControl(URLEdt);
}

void THyperlinkForm::FileBtnClick() {
    TOpenDialog dialog(this);
    dialog.Title = "Link to File";
    dialog.Filter = "All Files (*.*)|*.*";
    dialog.Options |= OpenOptionBit(ofPathMustExist) | OpenOptionBit(ofFileMustExist);
    if (!document_->fileName.empty())
        dialog.InitialDir = HyperlinkFrmFolderOf(*document_);
    if (dialog.Execute())
        URLEdt->SetTextW(LinkPath(*document_, dialog.FileName));
}

void THyperlinkForm::BookmarkBtnClick() {
    std::u16string name;
    if (ChooseBookmark(*document_, name))
        URLEdt->SetTextW(u"#" + name);
}

void THyperlinkForm::OtherDocBtnClick() {
    commands::ShellPort::OpenChoice choice;
    if (!lastBookmarkSource.empty())
        choice.files.push_back(lastBookmarkSource);
    if (!commands::Shell().ChooseDocumentsToOpen(choice) || choice.files.empty())
        return;
    const std::u16string path = choice.files.front();
    TDoc* source = nullptr;
    for (TDoc* open : commands::Shell().OpenDocuments())
        if (open && open->fileName == path)
            source = open;
    std::unique_ptr<TDoc> hidden;
    if (!source) {
        hidden = files::OpenHiddenDocumentFromFile(path, 7);
        source = hidden.get();
    }
    if (!source)
        return;
    if (BookmarkNames(*source).empty()) {
        ShowInfoMessage("This document contains no bookmarks.");
        return;
    }
    std::u16string name;
    if (!ChooseBookmark(*source, name))
        return;
    lastBookmarkSource = path;
    URLEdt->SetTextW(LinkPath(*document_, path) + u"#" + name);
}

void THyperlinkForm::RmvBtnClick() {
    if (!Link)
        return;
    editing::DeactivateHyperlinkArguments args;
    args.object = Link;
    document_->PerformOperation(editing::EditAction::DeactivateHyperlink, &args);
    Link = nullptr;
    removed_ = true;
    ModalResult = mrOk;
}

void THyperlinkForm::Cancelled() {
    if (!hadSelection_ && document_->HasSelection()) {
        const DocPosition end = document_->selection->GetRange(0).end;
        document_->SetCursor(end.paragraph, end.offset, 0, 4);
    }
}

// The checks of OK; each failure keeps the dialog open with the focus on the target.
bool THyperlinkForm::Check() {
    std::u16string a = URLEdt->GetTextW();
    if (a.empty()) {
        ShowInfoMessage("This value cannot be blank.");
        return false;
    }
    if (a[0] == u'#') {
        const std::u16string name = a.substr(1);
        if (!editing::FindBookmark(*document_, name)) {
            std::string text = "The \"" + WideToUtf8(name) +
                               "\" bookmark could not be found in this document.\r\rClick \"Yes\" if you still want "
                               "to create a hyperlink to this non-existent bookmark.\r\rClick \"No\" to choose a "
                               "target from the existing bookmarks.";
            const int answer = ShowOptionalMessage(text, 3, kMissingBookmarkMessage);
            if (answer == IDNO)
                BookmarkBtnClick();
            if (answer != IDYES)
                return false;
        }
    }
    if (TextEdt->Enabled && TextEdt->GetTextW().empty())
        TextEdt->SetTextW(a[0] == u'#' ? a.substr(1) : a);
    const std::size_t hash = a.find(u'#');
    if (hash != std::u16string::npos && hash > 0 && !model::LooksLikeWebAddress(a)) {
        const std::u16string ext = ExtractFileExtW(a);
        bool fileLike = ext.size() >= 2 && ext.size() <= 4;
        if (!fileLike && ext.size() > 1) {
            const std::u16string bare = ext.substr(1);
            for (const std::u16string& known : Options().AutoCorrectFileExts)
                fileLike = fileLike || CompareLocaleIgnoreCaseW(known.c_str(), bare.c_str()) == 0;
        }
        if (fileLike) {
            const std::string text =
                "This hyperlink targets what looks like a filename. The target name contains the character \"#\" "
                "which is reserved by hyperlinks to flag bookmarks. Accordingly, any string of text following this "
                "\"#\" will be treated by Quillora as a bookmark within a document.\r\rIs it your intention to "
                "create a hyperlink to a bookmark named \"" +
                WideToUtf8(a.substr(hash + 1)) + "\" within a document called \"" + WideToUtf8(a.substr(0, hash)) +
                "\"?";
            if (ShowMessageBox(text, 3, 1 | 2) != IDYES)
                return false;
        }
    }
    const std::u16string address = hash == std::u16string::npos ? a : a.substr(0, hash);
    if (!model::LooksLikeWebAddress(address)) {
        for (std::size_t i = address.size(); i >= 3; --i) {
            const std::size_t at = i - 3;
            if (address[at] == u'%' && DigitOf(address[at + 1], true) >= 0 && DigitOf(address[at + 2], true) >= 0) {
                const std::string text = "This hyperlink targets what looks like a filename containing characters "
                                         "encoded in a hexadecimal format (\"" +
                                         WideToUtf8(address.substr(at, 3)) +
                                         "\"). Hyperlinks to such files might not work correctly.\r\rAre you sure "
                                         "that you want to create this hyperlink?";
                if (ShowMessageBox(text, 3, 1 | 2) != IDYES)
                    return false;
                break;
            }
        }
    }
    return true;
}

void THyperlinkForm::Apply() {
    const std::u16string a = URLEdt->GetTextW();
    const std::size_t hash = a.find(u'#');
    const std::u16string address = hash == std::u16string::npos ? a : a.substr(0, hash);
    const std::u16string bookmark = hash == std::u16string::npos ? std::u16string() : a.substr(hash + 1);
    const std::u16string instruction = model::BuildFieldHyperlink(address, bookmark, TipEdt->GetTextW());
    TDoc& doc = *document_;
    const int before = editing::OperationCount(doc);
    if (Link) {
        DocRange range{};
        editing::GetFieldRange(doc, *Link, range);
        std::u16string shown;
        doc.GetRangeTextW(range, 0, shown);
        const std::u16string text = TextEdt->GetTextW();
        if (TextEdt->Enabled && !text.empty() && text != shown) {
            // New text: the link goes and a new one is made over the same range with it.
            editing::DeactivateHyperlinkArguments remove;
            remove.object = Link;
            doc.PerformOperation(editing::EditAction::DeactivateHyperlink, &remove);
            Select(doc, range);
            editing::InsertHyperlinkArguments insert;
            insert.instruction = instruction;
            insert.display = text;
            doc.PerformOperation(editing::EditAction::InsertHyperlink, &insert);
        } else {
            editing::EditFieldCodeArguments edit;
            edit.object = Link;
            edit.text = instruction;
            doc.PerformOperation(editing::EditAction::EditFieldCode, &edit);
        }
    } else {
        editing::InsertHyperlinkArguments insert;
        insert.instruction = instruction;
        if (TextEdt->Enabled && Ranges(doc).size() <= 1)
            insert.display = TextEdt->GetTextW();
        doc.PerformOperation(editing::EditAction::InsertHyperlink, &insert);
    }
    // One undo step named after hyperlinks.
    for (int i = before; i < editing::OperationCount(doc); ++i) {
        editing::TOperation* operation = editing::OperationAt(doc, i);
        operation->kind = editing::OperationKind::FormatHyperlinks;
        if (i > before)
            operation->flags |= editing::OperationFlag::Continues;
    }
}

bool THyperlinkForm::OkAccepted() {
    if (removed_)
        return true;
    if (!Check()) {
        URLEdt->TakeFocus();
        return false;
    }
    Apply();
    return true;
}

bool ShowHyperlinkDialog(TDoc& document, int command) {
    RegisterStdControls();
    RegisterClass(THyperlinkFormClass);
    std::unique_ptr<THyperlinkForm> form(CreateForm<THyperlinkForm>(nullptr));
    if (!form->TextEdt)
        return false;
    form->Start(document, command);
    if (form->RunModal() != mrOk) {
        form->Cancelled();
        return false;
    }
    return true;
}

}  // namespace dialogs
