// The undoable edits that applying section formatting is made of. The editing subsystem owns
// the undo history and the text insertion and installs an implementation at start-up.
#pragma once

#include <string_view>

#include "model/DocPosition.h"
#include "model/Section.h"

namespace model {

class TDoc;

class SectionEditing {
public:
    virtual ~SectionEditing() = default;
    virtual void BeginOperation(TDoc& document, const char* name) = 0;
    // Commits the open operation when it holds changes (a hidden document's is dropped) and
    // runs the post-edit refresh; returns whether anything changed.
    virtual bool EndOperation(TDoc& document) = 0;
    // Inserts 8-bit text with the cursor's format; returns the position after it.
    virtual DocPosition InsertPlainText(TDoc& document, std::string_view text, const DocPosition& at) = 0;
    virtual void ChangePageSettings(TDoc& document, const PageSetup& setup, const DocRange& range) = 0;
    virtual void FormatSections(TDoc& document, const DocRange& range, const SectionFormat& format) = 0;
    virtual void ChangeNoteSettings(TDoc& document, const DocRange& range, const NoteSettings& footnotes,
                                    const NoteSettings& endnotes) = 0;
    virtual void ChangeSectionBreak(TDoc& document, int paragraph, int kind) = 0;
};

// Not owned; null when no editing is available (applying then changes nothing).
void SetSectionEditing(SectionEditing* editing);
SectionEditing* GetSectionEditing();

// What ApplySectionFormatting applies.
namespace SectionFormatting {
enum : int { PageSetup = 0, Format = 1, Notes = 2 };
}  // namespace SectionFormatting

}  // namespace model
