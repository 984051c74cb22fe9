// Editing behind the symbol table, the page-number command, the envelope command and the
// hyphenation options: each runs inside the editing entry's open operation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/Document.h"

namespace editing {

// Built-in styles of the envelope's two addresses.
inline constexpr std::int32_t kEnvelopeAddressStyle = 36;
inline constexpr std::int32_t kEnvelopeReturnStyle = 37;

// Types one character as a paste of it: in the keyboard's code page when fromKeyboard is 1,
// else in that of the font's character set; a private-use character of a named font becomes a
// SYMBOL field. An empty font name keeps the font.
void InsertSymbol(model::TDoc& document, std::int32_t character, const std::u16string& fontName,
                  std::uint8_t fromKeyboard);

struct PageNumbering {
    std::uint8_t format = 0;  // 0 decimal, 1 a, 2 A, 3 i, 4 I
    std::int32_t start = -1;  // -1 continues from the previous section
};
// The sections of the selection (the caret's without one) take the numbering.
void SetPageNumbering(model::TDoc& document, const PageNumbering& numbering);

struct HyphenationOptions {
    std::uint8_t autoHyphenation = 0;
    std::uint8_t hyphenateCapitals = 1;
    std::int32_t hyphenationZone = 360;  // twips
    std::int32_t hyphenationLimit = 0;   // consecutive hyphenated lines, 0 no limit
};
void ChangeHyphenationOptions(model::TDoc& document, const HyphenationOptions& options);

// What the manual hyphenation dialog offers for one word at a line's end.
struct ManualHyphenationRequest {
    std::u16string word;      // without its soft hyphens
    std::vector<int> points;  // break points: characters of the word before each
    int suggested = -1;       // where the line breaks now, -1 none
    int lowest = 1;           // the break may go from here ...
    int highest = 1;          // ... up to here (what still fits on the line)
};
// The manual hyphenation dialog; the proofing subsystem installs it. Ask returns false for
// Cancel; position is where the user put the break (characters of the word without soft
// hyphens before it), -1 for no hyphen in this word.
class ManualHyphenationDialog {
public:
    virtual ~ManualHyphenationDialog() = default;
    virtual bool Ask(model::TDoc& document, const ManualHyphenationRequest& request, int& position) = 0;
};
void SetManualHyphenationDialog(ManualHyphenationDialog* dialog);  // not owned

// The hyphenation command's manual run over the selection (the current story without one):
// applies the options, then offers each word the layout could hyphenate at a line's end. Every
// word the user hyphenates is one undo step; Cancel ends the run keeping them. Paragraphs with
// the "Do not hyphenate" attribute are passed over and counted in the closing message.
void HyphenateManually(model::TDoc& document, const HyphenationOptions& options);

// The envelope dialog's settings: the envelope's size in twips, the addresses' left and top
// positions in hundredths of a percent of its width and height, and the template (RTF holding
// "Envelope Address" and "Envelope Return").
struct EnvelopeSettings {
    std::int32_t width = 13680;
    std::int32_t height = 5940;
    std::int32_t deliveryLeft = 4000;
    std::int32_t deliveryTop = 5000;
    std::int32_t returnLeft = 300;
    std::int32_t returnTop = 500;
    std::string templateText;
};

// The built-in envelope template (resource ENVADDRFNT of type DOCTEMPLATE).
std::string BuiltInEnvelopeTemplate();

// Opens RTF text into a hidden document, null when it cannot be read; the file layer installs
// it. Without one every template counts as broken.
using HiddenDocumentOpener = std::unique_ptr<model::TDoc> (*)(std::string_view rtf);
void SetHiddenDocumentOpener(HiddenDocumentOpener opener);

// The envelope address styles' template: the "AddrFont" RTF text when it reads and holds both
// address styles, else the built-in template; null when neither can be read.
std::unique_ptr<model::TDoc> OpenEnvelopeTemplate(std::string_view addrFont);

// The address texts as inserted: trailing CR LF pairs go; a return address keeps exactly one.
std::u16string TrimDeliveryAddress(std::u16string_view address);
std::u16string TrimReturnAddress(std::u16string_view address);
// The delivery address's space before: its top on the envelope less the return block's height.
std::int32_t DeliverySpaceBefore(std::int32_t height, std::int32_t deliveryTop, std::int32_t returnBlockHeight);

// The envelope at the caret: a section of its own (the empty first paragraph of the document's
// only section is reused when mayReuse), landscape without margins, with empty 1-point headers
// and footers, the two address styles from the template and the addresses. A template that is
// missing or broken is replaced in settings by the built-in one.
void CreateEnvelope(model::TDoc& document, const std::u16string& deliveryAddress,
                    const std::optional<std::u16string>& returnAddress, bool mayReuse, EnvelopeSettings& settings);

// The number of pages at the end of the laid-out document, back to the second page, that hold a
// paragraph in an envelope style; stops at the first page without one.
int CountEnvelopePages(model::TDoc& document);
// The envelope pages the Envelopes dialog offers to print, with the cursor in the main story:
// when the selection (without one, the cursor's page) holds a paragraph in an envelope style,
// the pages from its first line's to its last line's (or the cursor's page). Without a
// selection and with none on the cursor's page, a document ending in envelope pages gets the
// cursor at the end of its main story and is asked again. Empty when there are none.
std::vector<int> SelectedEnvelopePages(model::TDoc& document);

struct SetPageNumberingArguments : ActionArguments {
    PageNumbering numbering;
};
struct ChangeHyphenationOptionsArguments : ActionArguments {
    HyphenationOptions options;
};

struct CreateEnvelopeArguments : ActionArguments {
    std::u16string deliveryAddress;
    std::optional<std::u16string> returnAddress;
    bool mayReuse = false;
    EnvelopeSettings* settings = nullptr;  // the dialog's; the template may be replaced
};

// Inserts an envelope through action 48 with the given settings (the template it used comes
// back in them); continues joins the step to the one before it in the undo list. False when
// nothing was recorded.
bool InsertEnvelopeStep(model::TDoc& document, const std::u16string& delivery,
                        const std::optional<std::u16string>& returnAddress, bool mayReuse,
                        EnvelopeSettings& settings, bool continues);

// Actions 46 (InsertSymbolArguments, the font name in UTF-8), 47 (with the page-field update after
// it), 48 and 49.
void InstallSymbolsAndEnvelopes();

}  // namespace editing
