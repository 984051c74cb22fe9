// TClippyBank: a private document holding copied material. Without a source document it is the
// Vodedi Daru, the collecting document kept as "Vodedi Daru.rtf" in the user files folder; with
// one it is the scratch copy of that document's selection that copying, printing and saving a
// selection write from.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/DocPosition.h"

namespace model {
class TDoc;
}
namespace editing {
struct ActionArguments;
}

inline constexpr char16_t kVodediDaruTitle[] = u"Vodedi Daru";

// The user files folder + "Vodedi Daru.rtf".
std::u16string GetClippyBankPath();

// Fills a new document from the template "Vodedi Daru.rtf" of the Templates folder; false when
// there is none. The document dispatcher installs it; without it the bank starts empty.
using ClippyTemplateLoader = std::function<bool(model::TDoc& document)>;
void SetClippyTemplateLoader(ClippyTemplateLoader loader);

class TClippyBank {
public:
    // source null: the Vodedi Daru.
    explicit TClippyBank(model::TDoc* source);
    ~TClippyBank();
    TClippyBank(const TClippyBank&) = delete;
    TClippyBank& operator=(const TClippyBank&) = delete;

    model::TDoc& Document() { return *document_; }
    model::TDoc* Source() const { return source_; }

    // One paragraph holding only its paragraph mark.
    bool IsEmpty() const;
    // Not empty, or the empty paragraph carries an object, a field or a shape.
    bool HasContent() const;
    // The main text less its closing paragraph mark; a range ending at the start of the last
    // paragraph ends at the end of the paragraph before.
    model::DocRange ContentRange() const;

    // Adds a copy of the document's selection at the end: range by range, a line break
    // between ranges. The copy is one undoable paste.
    void CopySelectionFrom(model::TDoc& source);
    // Pastes the whole bank over each range of the target's selection, last range first, in
    // the operation running in the target (action 15). False when there was nothing to paste
    // or the target is the bank itself.
    bool PasteInto(model::TDoc& target);
    // Empties the bank in one undoable step; nothing (no undo step) when it has no content.
    void Clear();

    // Hands the document over to the caller; the bank is left without one.
    std::unique_ptr<model::TDoc> TakeDocument() { return std::move(document_); }

    // Replaces the document by the RTF file; false (the document unchanged) when it does not
    // exist or cannot be read.
    bool LoadFromFile(const std::u16string& path);
    // Writes the Vodedi Daru to its file as RTF (false while a save is already running).
    bool Save();

private:
    void MakeDocument();

    model::TDoc* source_ = nullptr;
    std::unique_ptr<model::TDoc> document_;
    bool saving_ = false;
};

// The font text inserted into the document takes whatever its source's fonts: a plain-text
// document shows all its text in the font of its Normal style; −1 (no such font) for others.
std::int32_t InsertedTextFont(const model::TDoc& document);
// The RTF with every character in the font and every other attribute as it was; the RTF as
// given for a negative font or when it cannot be read.
std::string RtfInFont(const std::string& rtf, std::int32_t font);

// Action 15: the Vodedi Daru pasted into the document's selection (nothing before the Vodedi
// Daru was loaded). The clipboard manager's installation makes it the action's routine.
void PasteVodediDaruAction(model::TDoc& document, editing::ActionArguments* arguments);

// A hidden scratch document holding a copy of the document's selection (the file layer's
// FileFlow::CopySelectionToScratch); null when the selection is empty.
std::unique_ptr<model::TDoc> ScratchCopyOfSelection(model::TDoc& source);
