// Envelopes: the "Envelopes" settings kept in their ranges, inserting one envelope section per
// addressee (undone together), where an envelope page goes on the printer's paper for each
// feed method, and the checks the envelope dialog makes before printing or adding.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/envelopes/ManageAddrBooks.h"
#include "framework/forms/BaseForms.h"
#include "layout/print/PrintJob.h"
#include "platform/Types.h"

class TBitmap;
class TButton;
class TCheckBox;
class TComboBox;
class TLabel;
class TMemo;
class TPaintBox;
class TPNGImage;
class TRadioButton;
class TValEdit;

namespace model {
class TDoc;
}

namespace layout {

inline constexpr int kEnvelopeDialogHelp = 37000;
inline constexpr int kEnvelopePrintHelp = 36000;
// The built-in ids of the styles "Envelope Address" and "Envelope Return".
inline constexpr int kEnvelopeAddressStyleId = 36;
inline constexpr int kEnvelopeReturnStyleId = 37;

// Every value outside its range takes its default; a flag byte outside its range likewise.
void NormalizeEnvelopeOptions(EnvelopeOptions& options);

// What envelopes need of the editing layer and the program above the layout. Start-up installs
// the program's own; the defaults insert nothing and serve tests.
class EnvelopeServices {
public:
    virtual ~EnvelopeServices() = default;
    // Leaves header and footer editing and puts the cursor at the end of the main story.
    virtual void MoveToMainStoryEnd(model::TDoc& document);
    // Inserts one envelope at the cursor (editing action 48) with the settings' size, positions
    // and address fonts; continues marks it to be undone together with the operation before it;
    // forPrinting lets it take the empty first paragraph of a new document. False when nothing
    // was inserted.
    virtual bool InsertEnvelope(model::TDoc&, const std::u16string& delivery,
                                const std::optional<std::u16string>& returnAddress, bool forPrinting,
                                bool continues) {
        return false;
    }
    // The active document; with create, command 100 makes one when none is open.
    virtual model::TDoc* ActiveDocument(bool create) { return nullptr; }
    // A new hidden document with the program's defaults, for envelopes printed at once.
    virtual std::unique_ptr<model::TDoc> NewPrivateDocument();
    // The main window (owner of the print dialog), enabling it, and re-laying out every document
    // window after a print; the snapshot shown meanwhile.
    virtual HWND MainWindow() { return nullptr; }
    virtual void EnableMainWindow(bool) {}
    virtual void TakeWindowSnapshot(model::TDoc&) {}
    virtual void DropWindowSnapshot(model::TDoc&) {}
    virtual void RelayoutAllWindows() {}
    virtual void ShowHelp(int topic) {}
    // The pages of the document's envelopes the dialog's third mode prints: those of the
    // selection, or the cursor's page, or (without a selection) the envelope pages the document
    // ends with, the cursor moved to the end of the main story. Empty when there are none.
    virtual std::vector<int> SelectedEnvelopePages(model::TDoc&) { return {}; }
    // The font dialog on the character format of address style 36 or 37 of the "AddrFont" RTF
    // (the built-in template when that is empty or lacks either style); true on OK with the
    // document written back as RTF.
    virtual bool EditAddressFont(std::string& addrFont, int style) { return false; }
    // The image preview window showing a picture (the shell's); the default shows nothing.
    virtual void ShowImagePreview(TBitmap& picture, const std::u16string& caption) {}
};
// Not owned; null restores the defaults.
void SetEnvelopeServices(EnvelopeServices* services);
EnvelopeServices& GetEnvelopeServices();

// One envelope per delivery address at the end of the main story, the return address on each
// unless omitted; every envelope after the first undoes with the one before. The count inserted.
int InsertEnvelopes(model::TDoc& document, const std::vector<std::u16string>& deliveries,
                    const std::optional<std::u16string>& returnAddress, bool forPrinting);

enum class EnvelopeMode { Single = 0, Multiple = 1, PrintSelected = 2 };

struct EnvelopeRequest {
    EnvelopeMode mode = EnvelopeMode::Single;
    std::u16string delivery;          // the single addressee
    TEnvAddressList addressees;       // the multiple addressees
    std::u16string returnAddress;
    bool omitReturn = false;
};
// The message that keeps the dialog open, or nothing when the request may go ahead.
std::optional<std::u16string> EnvelopeRequestProblem(const EnvelopeRequest& request);
// The delivery addresses of a request.
std::vector<std::u16string> EnvelopeDeliveries(const EnvelopeRequest& request);

// "&Add to Document": the envelopes go to the end of the active document (a new one when none is
// open); for a single addressee the address is offered to a book afterwards. False when the
// request was refused (the user was told) or no document could be had.
bool AddEnvelopesToDocument(const EnvelopeRequest& request);

// Feed methods 3, 4 and 5 feed the envelope sideways: the paper is landscape.
bool EnvelopeFeedIsLandscape(int feed);
// The paper (twips, upright) an envelope page of width x height asks the printer for: fed
// sideways, its long side runs along the page's long side; otherwise it holds the page as it
// stands.
SIZE EnvelopePaperRequest(int feed, int width, int height);
// Where an envelope page of size page goes on paper of size paper (both device pixels): 1
// centred across, 2 at the right, 3 at the bottom when face up, 5 at the bottom when face
// down, 4 centred down, else the top left corner.
POINT EnvelopePagePosition(int feed, bool faceUp, SIZE page, SIZE paper);

// One envelope print: the pages of a document, copies, and the feed that places them.
struct EnvelopePrintRun {
    std::vector<int> pages;
    int copies = 1;
    bool collate = true;
    int feed = 5;
    bool faceUp = false;
    std::u16string printer;  // for paper forms of sizes the printer lacks
    std::u16string output;   // the job's output file; empty lets the printer ask
};
inline constexpr char16_t kEnvelopeJobName[] = u"Quillora - Envelopes";
// Prints the pages as the job "Quillora - Envelopes": the paper of each page set up for the
// envelope and the feed (set again only when the size changes), the page placed by the feed
// method. A job that does not start prints nothing: Cancelled when the user cancelled, else
// Failed. The document's zoom and printer-drawing switch are restored.
PrintOutcome PrintEnvelopePages(model::TDoc& document, HDC dc, const EnvelopePrintRun& run);

enum class EnvelopePrintResult { Printed, Cancelled, Failed, NoPrinter };
// The whole print: the envelope print dialog (its own printer settings, kept apart from those
// of document printing), the pages (in the third mode the given pages of the document, else a
// private document made for the request), the job, and for a single addressee the offer to
// keep the address. "Cannot initialize printer." when no printer can be had.
EnvelopePrintResult PrintEnvelopes(const EnvelopeRequest& request, model::TDoc* document = nullptr,
                                   const std::vector<int>& selectedPages = {});
// Forgets the printer settings of the last envelope print.
void ForgetEnvelopePrintSettings();

extern const TClass TEnvelopeFormClass;

class TEnvelopeForm : public TFormEx {
public:
    explicit TEnvelopeForm(TComponent* owner);
    ~TEnvelopeForm() override;
    const TClass* ClassType() const override { return &TEnvelopeFormClass; }

    // Fills the dialog from the settings; the third mode is chosen when pages are given, and
    // disabled otherwise.
    void Setup(model::TDoc* document, std::vector<int> envelopePages);
    EnvelopeMode Mode() const;
    // The request the dialog's fields make.
    EnvelopeRequest Request() const;
    // The size and position edits into the settings; false (the user told) when one is invalid.
    bool StoreLayout();
    int Feed() const { return feed_; }
    // Chooses a feed method as a click on its picture does.
    void ChooseFeed(int feed);

    TRadioButton* SingleRdBtn = nullptr;
    TRadioButton* MultipleRdBtn = nullptr;
    TRadioButton* SelectedRdBtn = nullptr;
    TMemo* DeliveryMemo = nullptr;
    TButton* DeliveryBookBtn = nullptr;
    TLabel* CountLbl = nullptr;
    TButton* DeliveryFontBtn = nullptr;
    TMemo* ReturnMemo = nullptr;
    TButton* ReturnBookBtn = nullptr;
    TCheckBox* OmitChkBx = nullptr;
    TButton* ReturnFontBtn = nullptr;
    TComboBox* SizeCmbBx = nullptr;
    TValEdit* WidthEdt = nullptr;
    TValEdit* HeightEdt = nullptr;
    TValEdit* DALeftEdt = nullptr;
    TValEdit* DATopEdt = nullptr;
    TValEdit* RALeftEdt = nullptr;
    TValEdit* RATopEdt = nullptr;
    TRadioButton* FaceUpRdBtn = nullptr;
    TRadioButton* FaceDownRdBtn = nullptr;
    TPaintBox* FeedBox = nullptr;
    TButton* PrintBtn = nullptr;
    TButton* AddBtn = nullptr;
    TButton* CloseBtn = nullptr;
    TPaintBox* PreviewBox = nullptr;
    TButton* PreviewBtn = nullptr;

protected:
    void ResourcesRead() override;

private:
    void ModeChanged();
    void SizeChosen();
    void SizeEdited();
    void ShowDistances();
    void ChooseDelivery();
    void ChooseReturn();
    void EditFont(int style);
    bool Validate();
    void PrintClick();
    void AddClick();
    void PaintFeeds();
    void PaintPreview();
    void PreviewClick();

    model::TDoc* document_ = nullptr;
    std::vector<int> envelopePages_;
    TEnvAddressList addressees_;
    std::unique_ptr<TPNGImage> feedPictures_;
    int feed_ = 5;
    int fullHeight_ = 0, feedTop_ = 0, buttonTop_ = 0;
    bool filling_ = false;
};

// The first page of a private document holding the request's first envelope, painted at screen
// resolution into picture; false when no page could be made.
bool PaintEnvelopePreview(const EnvelopeRequest& request, TBitmap& picture);

// The "Envelopes" command on the active document (none: null).
void ShowEnvelopeDialog(model::TDoc* document);

}  // namespace layout
