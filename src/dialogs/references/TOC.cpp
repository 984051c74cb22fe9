/*
 * Edits the options of a table of contents beside a preview taken from a real sample document.
 * ControlChange stores a changed control in Options, then UpdateControls writes Options back to
 * the controls and rebuilds the preview. For that, BuildTocPreviewDocument runs the table-building
 * operation on a hidden document, and PaintTocPreview renders its first page into a bitmap that
 * the paint handler merely copies. Choosing a template loads it and lets its TOC styles set the
 * alignment and leader options. The form works on a copy, which reaches the caller only on OK.
 */
#include "dialogs/references/TOC.h"

#include <algorithm>

#include "dialogs/format/FormatDialog.h"
#include "dialogs/references/IndexPreview.h"
#include "framework/controls/ScrollingControls.h"
#include "docwindow/ActiveDocument.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/sections/PageSettings.h"
#include "editing/styles/StyleOperations.h"
#include "files/DocFormats.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Graphics.h"
#include "framework/controls/Panels.h"
#include "files/DocOpen.h"
#include "framework/FileUtils.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "layout/DocPreview.h"
#include "layout/PaintBoxes.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "shell/documents/DocDisp.h"

namespace dialogs {

const TClass TTOCFormClass{"TTOCForm", &TStdDlgFormClass, &CreateComponent<TTOCForm>, {}, {}, {}};

namespace {

constexpr int kTocHelpContext = 8200;
// "TOC 1" to "TOC 9".
constexpr std::int32_t kFirstTocStyle = 19, kLastTocStyle = 27;
constexpr std::int32_t kTocTitleStyle = 91;
constexpr std::int32_t kHeadingLevels = 9;
// Lies outside the list indexes 0 to 3 of LeaderCmbBx, so the box shows no selection for it.
constexpr std::uint8_t kMixedLeader = 255;

}  // namespace

bool HasTocStyles(const model::TDoc& document) {
    return document.styleList && document.styleList->FindBuiltIn(kFirstTocStyle) >= 0;
}

bool ReadTocTemplateLeader(const model::TDoc& source, model::TGenerateTOC_Options& options) {
    if (!source.styleList)
        return false;
    const model::TStyleList& styles = *source.styleList;
    // A missing stop and a found leader are tracked apart because both can occur together: if TOC
    // 1 has a stop with leader 1 and TOC 2 has no stop, rightAligned becomes 0 and leader becomes
    // 1.
    bool present = false, withoutStop = false, stopFound = false;
    std::uint8_t leader = 0;
    for (std::int32_t id = kFirstTocStyle; id <= kLastTocStyle; ++id) {
        const std::int32_t index = styles.FindBuiltIn(id);
        if (index < 0)
            continue;
        present = true;
        model::ParFormat format{};
        model::ResolveStyleFormatting(styles[index], nullptr, &format, 0);
        const model::TTabTable* tabs =
            model::TabManager().GetTabTable(model::GetParFormatAttr(format, model::ParAttr::Tabs));
        if (!tabs || tabs->Count() == 0) {
            withoutStop = true;
            continue;
        }
        // A style's earlier stops are ignored; only its last one supplies the leader.
        const auto last = static_cast<std::uint8_t>(model::UnpackTabStop(tabs->Stop(tabs->Count() - 1)).leader);
        if (!stopFound) {
            stopFound = true;
            leader = last;
        } else if (last != leader) {
            // One differing leader settles the result: last stops with leaders 1, 1 and 2 give
            // 255.
            leader = kMixedLeader;
            break;
        }
    }
    // Nothing has been written to options so far, so this return leaves the caller's values as
    // they were.
    if (!present)
        return false;
    options.rightAligned = withoutStop ? 0 : 1;
    if (stopFound)
        options.leader = leader;
    return true;
}

// The constructor and destructor are defined here because the header only forward declares
// model::TDoc and TBitmap, and the unique_ptr members need the complete types to destroy them.
TTOCForm::TTOCForm(TComponent* owner) : TStdDlgForm(owner) {}

TTOCForm::~TTOCForm() = default;

void TTOCForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    ShowTitleChkBx = dynamic_cast<TCheckBox*>(FindComponent(this, "ShowTitleChkBx"));
    TitleEdt = dynamic_cast<TEdit*>(FindComponent(this, "TitleEdt"));
    PageNumChkBx = dynamic_cast<TCheckBox*>(FindComponent(this, "PageNumChkBx"));
    RightAlignChkBx = dynamic_cast<TCheckBox*>(FindComponent(this, "RightAlignChkBx"));
    LeaderCmbBx = dynamic_cast<TComboBox*>(FindComponent(this, "LeaderCmbBx"));
    LevelUpDnEdt = dynamic_cast<TUpDownEdit*>(FindComponent(this, "LevelUpDnEdt"));
    FormatCmbBx = dynamic_cast<TComboBox*>(FindComponent(this, "FormatCmbBx"));
    if (!ShowTitleChkBx || !TitleEdt || !PageNumChkBx || !RightAlignChkBx || !LeaderCmbBx || !LevelUpDnEdt ||
        !FormatCmbBx)
        return;
    // All the controls share one handler, which tells them apart by the sender.
    auto change = [this](TObject* sender) { ControlChange(sender); };
    ShowTitleChkBx->OnClick = change;
    PageNumChkBx->OnClick = change;
    RightAlignChkBx->OnClick = change;
    TitleEdt->OnChange = change;
    LeaderCmbBx->OnChange = change;
    FormatCmbBx->OnChange = change;
    LevelUpDnEdt->OnChange = change;
    // ready_ is still false here, so ControlChange ignores any change these setup calls raise.
    LevelUpDnEdt->SetMin(1);
    LevelUpDnEdt->SetMax(9);
    // The item index is the leader value itself, 0 to 3, so the order must stay.
    for (const char16_t* leader : {u"(none)", u".......", u"-------", u"____"})
        LeaderCmbBx->Items.AddWide(leader);
    PreviewImg = dynamic_cast<TPaintBox*>(FindComponent(this, "PreviewImg"));
    if (PreviewImg) {
        // Twice the box's height: the lower levels scroll into view.
        const int clientHeight = PreviewImg->Height() - 2 * GetSystemMetrics(SM_CYBORDER);
        PreviewBox = PutPreviewInScrollBox(*PreviewImg, 0, 2 * clientHeight);
        // Painting only copies the finished bitmap, so scrolling does not rebuild the sample.
        // Until there is a bitmap, the box shows the plain window colour.
        PreviewImg->OnPaint = [this](TObject*) {
            PreviewImg->Canvas.Brush()->SetColor(clWindow);
            PreviewImg->Canvas.FillRect(PreviewImg->ClientArea());
            if (preview_)
                PreviewImg->Canvas.Draw(0, 0, preview_.get());
        };
    }
}

void TTOCForm::Start(const model::TGenerateTOC_Options& options, std::vector<std::u16string> templates,
                     const std::u16string& templatesFolder) {
    Options = options;
    Templates = std::move(templates);
    folder_ = templatesFolder;
    // The template of new RTF documents formats what neither the document nor the chosen
    // template has; it is read once for all the refreshes.
    if (DocDispatcherExists() && !normal_) {
        const std::u16string path = DocDispatcher().GetFormatTemplatePath(static_cast<int>(model::DocFormat::Rtf));
        // normalOwned_ keeps a document loaded for this form alive as long as the form. normal_
        // may instead point at a document that is open elsewhere and that the form does not own.
        // With an empty path it stays null.
        if (!path.empty())
            normal_ = DocDispatcher().LoadTemplate(path, normalOwned_);
    }
    // A template that is not on offer cannot be shown in the list, so its name is dropped and the
    // dialog falls back to the active document.
    if (!Options.templateName.empty() &&
        std::find(Templates.begin(), Templates.end(), Options.templateName) == Templates.end())
        Options.templateName.clear();
    // This entry takes item 0, so Templates[i] is item i + 1; UpdateControls and ControlChange
    // both count on that shift. The list shows bare file names, while Templates keeps the relative
    // paths that are needed for loading.
    FormatCmbBx->Items.AddWide(u"This document");
    for (const std::u16string& name : Templates)
        FormatCmbBx->Items.AddWide(ExtractFileNameW(name));
    UpdateControls();
}

void TTOCForm::UpdateControls() {
    // Setting the controls can raise their change handlers. While ready_ is off, ControlChange
    // returns at once, so the refresh does not call itself again or store half-updated values.
    ready_ = false;
    ShowTitleChkBx->SetChecked(Options.showTitle != 0);
    TitleEdt->SetTextW(Options.title);
    TitleEdt->SetEnabled(Options.showTitle != 0);
    PageNumChkBx->SetChecked(Options.pageNumbers != 0);
    RightAlignChkBx->SetChecked(Options.rightAligned != 0);
    RightAlignChkBx->SetEnabled(Options.pageNumbers != 0);
    // A value above 3, such as the mixed leader 255, selects nothing.
    LeaderCmbBx->SetItemIndex(Options.leader <= 3 ? Options.leader : -1);
    // The leader fills the gap before a right-aligned page number, so it can be chosen only when
    // both options are on.
    LeaderCmbBx->SetEnabled(Options.pageNumbers != 0 && Options.rightAligned != 0);
    // The edit is written only when its number differs or its text is blank. The limits apply to
    // what is shown: a stored 0 appears as 1 and a stored 12 as 9.
    if (LevelUpDnEdt->Value() != Options.levels || WideToUtf8(LevelUpDnEdt->GetTextW()).empty())
        LevelUpDnEdt->SetValue(std::clamp<int>(Options.levels, 1, 9));
    int format = 0;
    if (!Options.templateName.empty()) {
        const auto it = std::find(Templates.begin(), Templates.end(), Options.templateName);
        format = it == Templates.end() ? 0 : static_cast<int>(it - Templates.begin()) + 1;
    }
    FormatCmbBx->SetItemIndex(format);
    BuildPreview();
    ready_ = true;
}

void TTOCForm::BuildPreview() {
    if (!PreviewImg)
        return;
    // With no template named, the active document's styles format the sample; otherwise it is the
    // template that ChooseTemplate keeps in source_.
    model::TDoc* styles = Options.templateName.empty() ? docwindow::ActiveDocument() : source_;
    // The template the dialog keeps loaded stands for the named one: it is not read again.
    model::TGenerateTOC_Options shown = Options;
    shown.templateName.clear();
    // At least one pixel each way, so the bitmap is never created empty.
    const int width = std::max(1, PreviewImg->Width()), height = std::max(1, PreviewImg->Height());
    std::unique_ptr<model::TDoc> sample = BuildTocPreviewDocument(shown, styles, width, normal_);
    if (!sample)
        return;
    auto picture = std::make_unique<TBitmap>();
    picture->SetPixelFormat(pf24bit);
    picture->SetSize(width, height);
    // The new bitmap replaces the old one only after it was painted successfully; otherwise the
    // previous picture stays.
    if (PaintTocPreview(*sample, *picture))
        preview_ = std::move(picture);
    PreviewImg->Invalidate();
}

bool PaintTocPreview(model::TDoc& sample, TBitmap& picture) {
    TCanvas* canvas = picture.GetCanvas();
    // The page is laid out 14 pixels narrower than the picture and drawn at (7, 7). Filling
    // everything with the page colour first makes that border look like part of the page.
    canvas->Brush()->SetColor(model::ColorManager().ActivePalette().Color(model::cePageBackground));
    canvas->FillRect(RECT{0, 0, picture.GetWidth(), picture.GetHeight()});
    const POINT pageAt{7, 7};
    const layout::PreviewPainting noGuides;
    return layout::PaintDocumentFirstPage(sample, picture, false, true, &pageAt);
}

namespace {

// Text as RTF: the characters outside ASCII as \u escapes.
std::string RtfText(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        // These three characters are RTF syntax, and unescaped they would start a control word or
        // a group.
        if (c == u'\\' || c == u'{' || c == u'}')
            out += '\\';
        if (c >= 0x20 && c < 0x80)
            out += static_cast<char>(c);
        else
            out += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + "?";
    }
    return out;
}

}  // namespace

// The order of the steps matters. The heading styles and the page width have to be in place before
// the table is built from them, and the page references can be filled in only after the pages have
// been laid out.
std::unique_ptr<model::TDoc> BuildTocPreviewDocument(const model::TGenerateTOC_Options& options,
                                                     model::TDoc* styleSource, int widthPixels,
                                                     model::TDoc* formatTemplate) {
    // The sample has the program's default styles, so the headings look as in a new document.
    if (!model::StyleManager)
        return nullptr;
    const model::TStyleList& defaults = model::StyleManager->Defaults();
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\n";
    for (std::int32_t level = 1; level <= kHeadingLevels; ++level) {
        // The built-in ids of the heading styles equal their levels, 1 to 9.
        const std::int32_t style = defaults.FindBuiltIn(level);
        const std::u16string name =
            style >= 0 ? defaults[style].displayName : u"Heading " + Utf8ToWide(std::to_string(level));
        rtf += "\\pard\\plain " + RtfText(name) + "\\par\n";
    }
    rtf += "}";
    std::unique_ptr<model::TDoc> sample = files::OpenHiddenDocumentFromMemory(rtf.data(), rtf.size(), model::DocFormat::Rtf);
    // The styling loop below addresses paragraphs 0 to 8, so all nine must have been read.
    if (!sample || sample->ParagraphCount() < kHeadingLevels || !sample->styleList)
        return nullptr;
    model::TDoc& doc = *sample;
    // Without TOC styles of its own the table takes them from the format source, as a document
    // that never had a table of contents does.
    doc.styleList->AssignFrom(defaults);
    // The loop runs one step past the last TOC style, and that extra step, id 28, stands for the
    // title style. Each index is looked up just before its deletion, so earlier deletions cannot
    // make it stale.
    for (std::int32_t id = kFirstTocStyle; id <= kLastTocStyle + 1; ++id) {
        const std::int32_t index = doc.styleList->FindBuiltIn(id > kLastTocStyle ? kTocTitleStyle : id);
        if (index >= 0)
            doc.styleList->DeleteStyle(index);
    }
    for (std::int32_t level = 1; level <= kHeadingLevels; ++level) {
        editing::ApplyStyleArguments heading;
        // The paragraphs are in level order, so level 3 goes to paragraph 2. The range is empty
        // and stands at the start of that paragraph.
        model::DocRange range{model::DocPosition{level - 1, 0, 0, 0}, model::DocPosition{level - 1, 0, 0, 0}};
        heading.range = &range;
        // Searched in the sample's own list, because after the deletions its indexes need not
        // match those of the defaults.
        heading.style = doc.styleList->FindBuiltIn(level);
        if (heading.style >= 0)
            doc.PerformOperation(editing::EditAction::ApplyStyle, &heading);
    }
    const int ppi = ScreenPpi();
    editing::ChangePageSettingsArguments page;
    model::ClearPageSetup(page.settings);
    // Converts pixels to twips, 1440 to the inch, with one inch as the minimum. A box 300 pixels
    // wide at 96 pixels per inch gives 286 * 1440 / 96 = 4290 twips.
    page.settings.pageWidth = std::max(1440, MulDiv(std::max(0, widthPixels - 14), 1440, ppi));
    page.settings.pageHeight = 15840;
    page.settings.leftMargin = page.settings.rightMargin = 0;
    page.settings.topMargin = page.settings.bottomMargin = 0;
    page.range.start = model::DocPosition{0, 0};
    page.range.end = model::DocPosition{doc.GetStoryEnd(model::Story::Main), 0};
    doc.PerformOperation(editing::EditAction::ChangePageSettings, &page);
    // The table has to go in front of the headings, so the cursor is put at the very start before
    // it is built.
    doc.SetCursor(0, 0, 0, 0);
    // Works on a copy, since the caller's options are const and the two style sources have to be
    // filled in.
    model::TGenerateTOC_Options generation = options;
    generation.styleSource = styleSource;
    generation.formatTemplate = formatTemplate;
    generation.update = 0;
    editing::BuildTableOfContentsArguments toc;
    toc.options = &generation;
    doc.PerformOperation(editing::EditAction::BuildTableOfContents, &toc);
    // The entries' page references read the sample's fresh layout.
    doc.ResetPageLayout();
    doc.Paginate(0, 1);
    editing::UpdateFieldsArguments update;
    // The end of the text is read again because the table has been added since the page range was
    // set.
    update.range = model::DocRange{model::DocPosition{0, 0}, model::DocPosition{doc.GetStoryEnd(model::Story::Main), 0}};
    update.codes.set(model::FieldCode::PageRef);
    doc.PerformOperation(editing::EditAction::UpdateFields, &update);
    return sample;
}

void TTOCForm::ChooseTemplate(const std::u16string& name) {
    Options.templateName = name;
    // Going back to the active document keeps the last template loaded for a later choice, and
    // leaves the alignment and leader options as they are.
    if (name.empty())
        return;
    const std::u16string path = folder_ + name;
    // Only a template that this form owns is reused. One that came without ownership leaves
    // loaded_ empty, so it is requested again on the next choice rather than trusting an old
    // pointer.
    if (path != loadedPath_ || !loaded_) {
        loaded_.reset();
        loadedPath_ = path;
        model::TDoc* source = nullptr;
        std::unique_ptr<model::TDoc> owned;
        if (DocDispatcherExists()) {
            source = DocDispatcher().LoadTemplate(path, owned);
        } else {
            owned = files::OpenHiddenDocumentFromFile(path, 7);
            source = owned.get();
        }
        loaded_ = std::move(owned);
        // When loading fails this becomes null, and the alignment and leader options keep their
        // values.
        source_ = source;
        if (source)
            ReadTocTemplateLeader(*source, Options);
        return;
    }
    // Read again even though the template is already loaded, because the user may have changed the
    // alignment or leader since it was last chosen.
    ReadTocTemplateLeader(*loaded_, Options);
}

void TTOCForm::ControlChange(TObject* sender) {
    if (!ready_)
        return;
    if (sender == ShowTitleChkBx)
        Options.showTitle = ShowTitleChkBx->Checked() ? 1 : 0;
    else if (sender == PageNumChkBx)
        Options.pageNumbers = PageNumChkBx->Checked() ? 1 : 0;
    else if (sender == RightAlignChkBx)
        Options.rightAligned = RightAlignChkBx->Checked() ? 1 : 0;
    else if (sender == TitleEdt)
        Options.title = TitleEdt->GetTextW();
    else if (sender == LeaderCmbBx) {
        // No selection is stored as the mixed leader, the reverse of how UpdateControls shows it.
        const int index = LeaderCmbBx->GetItemIndex();
        Options.leader = index >= 0 && index <= 3 ? static_cast<std::uint8_t>(index) : kMixedLeader;
    } else if (sender == FormatCmbBx) {
        // Item 0 and no selection both give an empty name, which means the active document.
        const int index = FormatCmbBx->GetItemIndex();
        ChooseTemplate(index >= 1 && index <= static_cast<int>(Templates.size())
                           ? Templates[static_cast<std::size_t>(index - 1)]
                           : std::u16string());
    }
    // While the number of levels is not one of 1-9 nothing is refreshed.
    const std::optional<std::int32_t> levels = LevelUpDnEdt->TextToNumber(WideToUtf8(LevelUpDnEdt->GetTextW()));
    // An option changed by another control is already stored by now; only the refresh waits, until
    // a change finds a valid level.
    if (!levels || *levels < 1 || *levels > 9)
        return;
    if (sender == LevelUpDnEdt)
        Options.levels = static_cast<std::uint8_t>(*levels);
    // The refresh leaves an edit being typed in alone: its text already is the option's.
    UpdateControls();
}

bool TTOCForm::OkAccepted() {
    if (!LevelUpDnEdt->Validate())
        return false;
    // Taken from the edit once more, because ControlChange does not store a number outside 1 to 9
    // while it is being typed.
    Options.levels = static_cast<std::uint8_t>(LevelUpDnEdt->Value());
    return true;
}

std::vector<std::u16string> TocFormatTemplates() {
    std::vector<std::u16string> names;
    if (!DocDispatcherExists())
        return names;
    TDocDispatcher& dispatcher = DocDispatcher();
    const std::u16string folder = dispatcher.GetTemplatesFolder();
    for (const std::u16string& path : dispatcher.ListTemplates()) {
        // Declared inside the loop, so a template loaded only for this check is released before
        // the next one is read.
        std::unique_ptr<model::TDoc> owned;
        model::TDoc* document = dispatcher.LoadTemplate(path, owned);
        if (!document || !HasTocStyles(*document))
            continue;
        // ChooseTemplate joins the folder and the name without adding a separator, so exactly the
        // folder string is cut off here. A path that does not begin with it is kept whole.
        names.push_back(path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ShowTOCDialog(model::TGenerateTOC_Options& options) {
    return ShowTOCDialog(options, TocFormatTemplates(),
                         DocDispatcherExists() ? DocDispatcher().GetTemplatesFolder() : std::u16string());
}

bool ShowTOCDialog(model::TGenerateTOC_Options& options, std::vector<std::u16string> templates,
                   const std::u16string& templatesFolder) {
    RegisterFormatDialogControls();
    RegisterClass(TTOCFormClass);
    std::unique_ptr<TTOCForm> form(CreateForm<TTOCForm>(nullptr));
    if (!form->FormatCmbBx)
        return false;
    form->SetHelpTopic(kTocHelpContext);
    form->Start(options, std::move(templates), templatesFolder);
    if (form->RunModal() != mrOk)
        return false;
    options = form->Options;
    return true;
}

}  // namespace dialogs
