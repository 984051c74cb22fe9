#include "dialogs/references/Index.h"

#include <algorithm>
#include <memory>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "dialogs/format/FormatDialog.h"
#include "editing/fields/FieldIndex.h"
#include "dialogs/references/IndexPreview.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "framework/controls/ScrollingControls.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/DocObjects.h"
#include "model/Section.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TIndexFormClass{"TIndexForm", &TStdDlgFormClass, &CreateComponent<TIndexForm>, {}, {}, {}};

namespace {

constexpr int kIndexHelpContext = 37655;
// The leader rows' values: "(none)", "_____", "..........", "----------".
constexpr std::uint8_t kLeaderRows[4] = {0, 3, 1, 2};
constexpr const char16_t* kLeaderCaptions[4] = {u"(none)", u"_____", u"..........", u"----------"};

std::u16string Number(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string BuildIndexInstruction(const model::TIndexOptions& options, bool columnsAllowed, bool fullForm,
                                     int previewColumns) {
    std::u16string code = u"INDEX";
    if (columnsAllowed) {
        const int columns = options.columns == 0 && !fullForm ? previewColumns : options.columns;
        if (columns > 0)
            code += u" \\c \"" + Number(columns) + u"\"";
    }
    if (options.headings)
        code += u" \\h \"A\"";
    if (options.runIn)
        code += u" \\r";
    else if (options.rightAlignPageNumbers)
        code += u" \\e \"\t\" \\y" + Number(1 + std::min<int>(options.leader, 3));
    if (fullForm) {
        if (const std::u16string id = TrimSpacesW(options.identifier); !id.empty())
            code += u" \\f \"" + model::EscapeFieldArgument(id) + u"\"";
        if (const std::u16string bookmark = TrimSpacesW(options.bookmark); !bookmark.empty())
            code += u" \\b " + model::EscapeFieldArgument(bookmark);
    }
    return code + u" \\z \"" + Number(options.language) + u"\"";
}

TIndexForm::TIndexForm(TComponent* owner) : TStdDlgForm(owner) {}

TIndexForm::~TIndexForm() = default;

void TIndexForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    IndentedBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "IndentedBtn"));
    RunInBtn = dynamic_cast<TRadioButton*>(FindComponent(this, "RunInBtn"));
    AlignNumChkBx = dynamic_cast<TCheckBox*>(FindComponent(this, "AlignNumChkBx"));
    TabLeaderCmbBx = dynamic_cast<TComboBox*>(FindComponent(this, "TabLeaderCmbBx"));
    ColUpDnEdt = dynamic_cast<TUpDownEdit*>(FindComponent(this, "ColUpDnEdt"));
    LangCmbBx = dynamic_cast<TComboBox*>(FindComponent(this, "LangCmbBx"));
    HChkBx = dynamic_cast<TCheckBox*>(FindComponent(this, "HChkBx"));
    IDCmbBx = dynamic_cast<TComboBox*>(FindComponent(this, "IDCmbBx"));
    BookmarkCmbBx = dynamic_cast<TComboBox*>(FindComponent(this, "BookmarkCmbBx"));
    PreviewImg = dynamic_cast<TPaintBox*>(FindComponent(this, "PreviewImg"));
    if (PreviewImg) {
        // The sample's page is long: the picture scrolls in a box of its place.
        PreviewBox = PutPreviewInScrollBox(*PreviewImg, 0, IndexPreviewHeight());
        PreviewImg->OnPaint = [this](TObject*) {
            const RECT client = PreviewImg->ClientArea();
            PreviewImg->Canvas.Brush()->SetColor(clWindow);
            PreviewImg->Canvas.FillRect(client);
            if (preview_)
                PreviewImg->Canvas.Draw(0, 0, preview_.get());
        };
    }
    if (!IndentedBtn || !RunInBtn || !AlignNumChkBx || !TabLeaderCmbBx || !ColUpDnEdt || !LangCmbBx || !HChkBx ||
        !IDCmbBx || !BookmarkCmbBx)
        return;
    auto change = [this](TObject* sender) { ControlChange(sender); };
    IndentedBtn->OnClick = change;
    RunInBtn->OnClick = change;
    AlignNumChkBx->OnClick = change;
    HChkBx->OnClick = change;
    TabLeaderCmbBx->OnChange = change;
    LangCmbBx->OnChange = change;
    IDCmbBx->OnChange = change;
    BookmarkCmbBx->OnChange = change;
    ColUpDnEdt->OnChange = change;
    for (int i = 0; i < 4; ++i)
        TabLeaderCmbBx->Items.AddObjectWide(kLeaderCaptions[i], AsObject(kLeaderRows[i]));
    // "Auto" stands for 0 columns: as many as the section has.
    ColUpDnEdt->OnParseText = [](TObject*, const std::string& text, std::int32_t& value) {
        if (!IsAutoText(text))
            return false;
        value = 0;
        return true;
    };
    ColUpDnEdt->SetMin(0);
    ColUpDnEdt->SetMax(4);
    LangCmbBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) {
        if (index < 0 || index >= LangCmbBx->Items.Count())
            return;
        const int id = static_cast<int>(OfObject(LangCmbBx->Items.GetObject(index)));
        GetLangManager().DrawLanguageItem(id, LangCmbBx->Canvas, index == recentCount_ - 1 && LangCmbBx->GetDroppedDown(),
                                          rect);
    };
}

void TIndexForm::Start(const std::u16string& instruction, bool columnsAllowed,
                       const std::vector<std::u16string>& identifiers, const std::vector<std::u16string>& bookmarks) {
    ColumnsAllowed = columnsAllowed;
    Bookmarks = bookmarks;
    model::TIndexOptions options;
    model::ParseIndexArgs(instruction, options);
    (options.runIn ? RunInBtn : IndentedBtn)->SetChecked(true);
    AlignNumChkBx->SetChecked(options.rightAlignPageNumbers != 0);
    for (int i = 0; i < 4; ++i)
        if (kLeaderRows[i] == options.leader)
            TabLeaderCmbBx->SetItemIndex(i);
    ColUpDnEdt->SetEnabled(columnsAllowed);
    ColUpDnEdt->SetValue(columnsAllowed ? options.columns : 0);
    if (ColUpDnEdt->Value() == 0)
        ColUpDnEdt->SetTextW(u"Auto");
    TLangManager& languages = GetLangManager();
    recentCount_ = static_cast<int>(languages.History().size());
    LangCmbBx->Items.BeginUpdate();
    for (const TLanguageItem& item : languages.FillLanguageList(false, static_cast<std::uint32_t>(options.language)))
        LangCmbBx->Items.AddObjectWide(item.name, AsObject(item.id));
    LangCmbBx->Items.EndUpdate();
    for (int i = 0; i < LangCmbBx->Items.Count(); ++i)
        if (OfObject(LangCmbBx->Items.GetObject(i)) == options.language) {
            LangCmbBx->SetItemIndex(i);
            break;
        }
    HChkBx->SetChecked(options.headings != 0);
    std::vector<std::u16string> ids;
    for (const std::u16string& id : identifiers)
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (const std::u16string& id : ids)
        IDCmbBx->Items.AddWide(id);
    // Free text goes into the combo boxes' edits, which exist once their windows do.
    IDCmbBx->EnsureWindow();
    BookmarkCmbBx->EnsureWindow();
    IDCmbBx->SetTextW(options.identifier);
    for (const std::u16string& name : bookmarks)
        BookmarkCmbBx->Items.AddWide(name);
    BookmarkCmbBx->SetTextW(options.bookmark);
    ready_ = true;
    ControlChange(nullptr);
}

model::TIndexOptions TIndexForm::Chosen() {
    model::TIndexOptions options;
    options.runIn = RunInBtn->Checked() ? 1 : 0;
    options.rightAlignPageNumbers = AlignNumChkBx->Checked() ? 1 : 0;
    const int leader = TabLeaderCmbBx->GetItemIndex();
    options.leader = leader >= 0 && leader < 4 ? kLeaderRows[leader] : 1;
    options.columns = ColumnsAllowed ? TypedColumns().value_or(0) : 0;
    const int language = LangCmbBx->GetItemIndex();
    options.language = language >= 0 ? static_cast<std::int32_t>(OfObject(LangCmbBx->Items.GetObject(language)))
                                     : 1033;
    options.headings = HChkBx->Checked() ? 1 : 0;
    options.identifier = IDCmbBx->GetTextW();
    options.bookmark = BookmarkCmbBx->GetTextW();
    return options;
}

std::optional<std::int32_t> TIndexForm::TypedColumns() {
    const std::string text = WideToUtf8(ColUpDnEdt->GetTextW());
    if (IsAutoText(text))
        return 0;
    const std::optional<std::int32_t> value = ColUpDnEdt->TextToNumber(text);
    if (!value || *value < 0 || *value > 4)
        return std::nullopt;
    return value;
}

void TIndexForm::ControlChange(TObject* sender) {
    if (!ready_)
        return;
    const bool indented = !RunInBtn->Checked();
    AlignNumChkBx->SetEnabled(indented);
    TabLeaderCmbBx->SetEnabled(indented && AlignNumChkBx->Checked());
    if (sender == ColUpDnEdt && TypedColumns() == 0 && !IsAutoText(WideToUtf8(ColUpDnEdt->GetTextW()))) {
        ready_ = false;
        ColUpDnEdt->SetTextW(u"Auto");
        ready_ = true;
    }
    if (!TypedColumns())
        return;
    BuildPreview();
}

void TIndexForm::BuildPreview() {
    if (!PreviewImg)
        return;
    // "Auto" columns show as the section at the caret has them.
    int sectionColumns = 1;
    bool lineBetween = false;
    if (Document)
        if (const model::TSection* section = Document->GetSectionOfParagraph(Document->cursor.paragraph)) {
            sectionColumns = std::max(1, section->format.columnCount);
            lineBetween = section->format.lineBetween != 0;
        }
    const std::u16string code = BuildIndexInstruction(Chosen(), ColumnsAllowed, false, sectionColumns);
    const int width = std::max(1, PreviewImg->Width()), height = std::max(1, PreviewImg->Height());
    std::unique_ptr<model::TDoc> sample = BuildIndexPreviewDocument(code, width, Document, lineBetween);
    if (!sample)
        return;
    auto picture = std::make_unique<TBitmap>();
    picture->SetPixelFormat(pf24bit);
    picture->SetSize(width, height);
    picture->GetCanvas()->Brush()->SetColor(clWindow);
    picture->GetCanvas()->FillRect(RECT{0, 0, width, height});
    if (PaintIndexPreview(*sample, *picture))
        preview_ = std::move(picture);
    if (PreviewBox) {
        PreviewBox->VertScrollBar.SetPosition(0);
        PreviewBox->HorzScrollBar.SetPosition(0);
    }
    PreviewImg->Invalidate();
}

bool TIndexForm::OkAccepted() {
    if (ColumnsAllowed && !ColUpDnEdt->Validate())
        return false;
    const std::u16string bookmark = TrimSpacesW(BookmarkCmbBx->GetTextW());
    if (!bookmark.empty() && std::find(Bookmarks.begin(), Bookmarks.end(), bookmark) == Bookmarks.end()) {
        ShowInfoMessage("The \"" + WideToUtf8(bookmark) + "\" bookmark could not be found in this document.");
        SetActiveControl(BookmarkCmbBx);
        return false;
    }
    return true;
}

bool ShowIndexDialog(model::TDoc& document, std::u16string& instruction) {
    RegisterFormatDialogControls();
    RegisterClass(TIndexFormClass);
    std::unique_ptr<TIndexForm> form(CreateForm<TIndexForm>(nullptr));
    if (!form->BookmarkCmbBx)
        return false;
    form->SetHelpTopic(kIndexHelpContext);
    std::vector<std::u16string> identifiers;
    for (model::TField* field : editing::CollectIndexEntryFields(document, false)) {
        model::TXEOptions entry;
        model::ParseXEField(field->instruction, entry);
        identifiers.push_back(entry.identifier);
    }
    editing::RebuildFieldIndex(document);
    std::vector<std::u16string> bookmarks;
    for (const auto& entry : editing::FieldIndexOf(document).bookmarkNames)
        bookmarks.push_back(entry.first);
    form->Document = &document;
    form->Start(instruction, !document.IsInTable(document.cursor.paragraph), identifiers, bookmarks);
    if (form->RunModal() != mrOk)
        return false;
    const model::TIndexOptions chosen = form->Chosen();
    instruction = BuildIndexInstruction(chosen, form->ColumnsAllowed, true);
    if (commands::CommandManager().flags & commands::CommandFlag::NewIndex)
        commands::Shell().SetIndexInstruction(BuildIndexInstruction(chosen, form->ColumnsAllowed, false));
    return true;
}

}  // namespace dialogs
