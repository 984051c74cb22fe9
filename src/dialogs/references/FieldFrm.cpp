#include "dialogs/references/FieldFrm.h"

#include "dialogs/format/FormatDialog.h"

#include <algorithm>
#include <memory>

#include "editing/Bookmarks.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "framework/DateTime.h"
#include "framework/StringLists.h"
#include "framework/forms/DlgButtons.h"
#include "framework/controls/Panels.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FieldInstructions.h"
#include "model/Selection.h"
#include "model/Styles.h"
#include "shell/DateFormats.h"
#include "shell/settings/Options.h"

namespace dialogs {

const TClass TFieldFormClass{"TFieldForm", &TStdDlgFormClass, &CreateComponent<TFieldForm>, {}, {}, {}};

int LastFieldRow = 0;

namespace {

constexpr int kFieldFrmHelpContext = 8050;
constexpr std::size_t kNoteTextLimit = 24;
// Field codes the dialog treats specially.
constexpr int kStyleRef = 10, kCreateDate = 21, kSaveDate = 22, kPrintDate = 23, kFileName = 29, kPage = 33,
              kPageRef = 37, kSymbol = 57, kFileSize = 69, kNoteRef = 72;
constexpr int kNoKind = 255;

constexpr FieldCatalogueRow kCatalogue[kFieldCatalogueRows] = {
    {15, u"TITLE", 0, nullptr, u"Document Title",
     u"The document title as found in the \"File | Properties...\" dialog"},
    {16, u"SUBJECT", 0, nullptr, u"Document Subject",
     u"The document subject as found in the \"File | Properties...\" dialog"},
    {19, u"COMMENTS", 0, nullptr, u"Document Comments", u"The comments found in the \"File | Properties...\" dialog"},
    {18, u"KEYWORDS", 0, nullptr, u"Document Keywords",
     u"The keywords found in the \"File | Properties...\" dialog"},
    {17, u"AUTHOR", 0, nullptr, u"Document Author",
     u"The author's name as found in the \"File | Properties...\" dialog"},
    {20, u"LASTSAVEDBY", 0, nullptr, u"Last Saved By", u"The name of the user who last saved the document"},
    {29, u"FILENAME", 0, nullptr, u"Document Filename", u"The document filename (not including path)"},
    {29, u"FILENAME", 0, u"\\p", u"Document Filename (including path)", u"The document filename (including path)"},
    {69, u"FILESIZE", FieldRowFlag::Number, nullptr, u"Document File Size (in bytes)", u"The document size in bytes"},
    {69, u"FILESIZE", FieldRowFlag::Number, u"\\k", u"Document File Size (in kilobytes)", u"The document size in kilobytes"},
    {21, u"CREATEDATE", FieldRowFlag::Date, nullptr, u"Creation Date",
     u"The date and time when the document was first saved (\"Created\" item in the \"Tools | Word Count...\" "
     u"dialog)"},
    {22, u"SAVEDATE", FieldRowFlag::Date, nullptr, u"Last Save Date",
     u"The date and time when the document was last saved (\"Modified\" item in the \"Tools | Word Count...\" "
     u"dialog)"},
    {23, u"PRINTDATE", FieldRowFlag::Date, nullptr, u"Print Date",
     u"The date and time when the document was last printed (\"Last printed\" item in the \"Tools | Word "
     u"Count...\" dialog)"},
    {31, u"DATE", FieldRowFlag::Date, nullptr, u"Current Date", u"The system current date"},
    {32, u"TIME", FieldRowFlag::Time, nullptr, u"Current Time", u"The system current time"},
    {26, u"NUMPAGES", FieldRowFlag::Number, nullptr, u"Page Count",
     u"The document total number of pages (as found in the \"Tools | Word Count...\" dialog)"},
    {27, u"NUMWORDS", FieldRowFlag::Number, nullptr, u"Word Count",
     u"The document total number of words (as found in the \"Tools | Word Count...\" dialog)"},
    {28, u"NUMCHARS", FieldRowFlag::Number, nullptr, u"Character Count",
     u"The document total number of characters (as found in the \"Tools | Word Count...\" dialog)"},
    {33, u"PAGE", FieldRowFlag::Number, nullptr, u"Current Page Number", u"The number of the corresponding page"},
    {65, u"SECTION", FieldRowFlag::Number, nullptr, u"Number of Current Section", u"The number of the corresponding section"},
    {66, u"SECTIONPAGES", FieldRowFlag::Number, nullptr, u"Section Page Count", u"The total number of pages in the current section"},
    {37, u"PAGEREF", 0x43, nullptr, u"Page Reference", u"Number of the page containing the bookmark specified below"},
    {10, u"STYLEREF", 0x30, nullptr, u"Style Reference (without numbering)",
     u"Contents of the closest paragraph with style as specified below (without its automatic number, if any)"},
    {10, u"STYLEREF", 0x30, u"\\n", u"Style Reference (numbering only)",
     u"Number of the closest paragraph with style as specified below (without its trailing periods, if any)"},
    {72, u"NOTEREF", FieldRowFlag::NoCase, nullptr, u"Note Reference", u"Number of a footnote or endnote"},
};

constexpr const char16_t* kCaseWords[] = {nullptr, u"Upper", u"Lower", u"FirstCap", u"Caps"};
constexpr const char16_t* kNumberWords[] = {u"Arabic", u"alphabetic", u"ALPHABETIC", u"roman", u"ROMAN"};
constexpr const char* kDefaultNumbering = "Use Default Numbering";
constexpr int kNumberItems = 5;

void ShowIf(TControl* control, bool visible) {
    if (control)
        control->SetVisible(visible);
}

bool HasPart(std::u16string_view text, std::u16string_view part) { return text.find(part) != std::u16string_view::npos; }

// A field code the parsers read: the keyword, then the instruction.
std::u16string FullCode(int row, const std::u16string& instruction) {
    return std::u16string(kCatalogue[row].keyword) + u" " + instruction;
}

void AppendPart(std::u16string& instruction, std::u16string_view part) {
    if (part.empty())
        return;
    if (!instruction.empty())
        instruction += u' ';
    instruction += part;
}

std::u16string Quoted(std::u16string_view text) { return u"\"" + std::u16string(text) + u"\""; }

int FindRowWithObject(TListBox* list, std::intptr_t value) {
    for (int i = 0; i < list->Items.Count(); ++i)
        if (OfObject(list->Items.GetObject(i)) == value)
            return i;
    return -1;
}

}  // namespace

const FieldCatalogueRow& FieldCatalogue(int row) { return kCatalogue[std::clamp(row, 0, kFieldCatalogueRows - 1)]; }

void TFieldForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    FieldLstBx = FindComponentAs<TListBox>(this, "FieldLstBx");
    CaseLstBx = FindComponentAs<TListBox>(this, "CaseLstBx");
    NumFmtLstBx = FindComponentAs<TListBox>(this, "NumFmtLstBx");
    DateFmtLstBx = FindComponentAs<TListBox>(this, "DateFmtLstBx");
    TimeFmtLstBx = FindComponentAs<TListBox>(this, "TimeFmtLstBx");
    StyleLstBx = FindComponentAs<TListBox>(this, "StyleLstBx");
    BookmarkLstBx = FindComponentAs<TListBox>(this, "BookmarkLstBx");
    FootnoteLstBx = FindComponentAs<TListBox>(this, "FootnoteLstBx");
    EndnoteLstBx = FindComponentAs<TListBox>(this, "EndnoteLstBx");
    Desc2Lbl = FindComponentAs<TLabel>(this, "Desc2Lbl");
    FmtLbl = FindComponentAs<TLabel>(this, "FmtLbl");
    NumFmtLbl = FindComponentAs<TLabel>(this, "NumFmtLbl");
    DateFmtLbl = FindComponentAs<TLabel>(this, "DateFmtLbl");
    TimeFmtLbl = FindComponentAs<TLabel>(this, "TimeFmtLbl");
    StyleLbl = FindComponentAs<TLabel>(this, "StyleLbl");
    BookmarkLbl = FindComponentAs<TLabel>(this, "BookmarkLbl");
    WhichNoteLbl = FindComponentAs<TLabel>(this, "WhichNoteLbl");
    SearchPagePanel = FindComponentAs<TPanel>(this, "SearchPagePanel");
    NoteRefPanel = FindComponentAs<TPanel>(this, "NoteRefPanel");
    SearchFromBottomRadBtn = FindComponentAs<TRadioButton>(this, "SearchFromBottomRadBtn");
    HyperlinkChkBx = FindComponentAs<TCheckBox>(this, "HyperlinkChkBx");
    RelPosChkBx = FindComponentAs<TCheckBox>(this, "RelPosChkBx");
    NoteRefInsFormattedChkBx = FindComponentAs<TCheckBox>(this, "NoteRefInsFormattedChkBx");
    NoteRefInsHLinkChkBx = FindComponentAs<TCheckBox>(this, "NoteRefInsHLinkChkBx");
    NoteRefCmbBx = FindComponentAs<TComboBox>(this, "NoteRefCmbBx");
}

int TFieldForm::Row() const {
    const int row = FieldLstBx->GetItemIndex();
    return row < 0 ? 0 : row;
}

void TFieldForm::FillDateLists() {
    TDateTimeFormatInfo* info = Options().DateTimeInfo.get();
    if (!info)
        return;
    const TLangDateTimeFormatInfo& formats = info->GetLangInfo(Language);
    for (const DateTimeFormatItem& item : formats.BuildFormatList(DTF_DATES, true)) {
        DateFmtLstBx->Items.AddObject(item.format, AsObject(item.index));
        DateSlots.push_back(item.index);
    }
    const int date = FindRowWithObject(DateFmtLstBx, formats.DefaultDate());
    DateFmtLstBx->SetItemIndex(date < 0 ? 0 : date);
    const TDateTime now = Now();
    for (const DateTimeFormatItem& item : formats.BuildFormatList(DTF_TIMES, true)) {
        TimeFmtLstBx->Items.AddObjectWide(FormatDateTimeW(Utf8ToWide(item.format), Language, now), AsObject(item.index));
        TimeSlots.push_back(item.index);
    }
    const int time = FindRowWithObject(TimeFmtLstBx, formats.DefaultTime());
    TimeFmtLstBx->SetItemIndex(time < 0 ? 0 : time);
}

void TFieldForm::RefreshDateSamples() {
    TDateTimeFormatInfo* info = Options().DateTimeInfo.get();
    if (!info || !Document)
        return;
    const int kind = kCatalogue[Row()].kind;
    TDateTime sample = kind == kCreateDate ? Document->properties.created
                       : kind == kSaveDate ? Document->properties.modified
                       : kind == kPrintDate ? Document->properties.printed
                                            : 0;
    if (sample == 0)
        sample = Now();
    const TLangDateTimeFormatInfo& formats = info->GetLangInfo(Language);
    const int selected = DateFmtLstBx->GetItemIndex();
    for (int i = 0; i < DateFmtLstBx->Items.Count(); ++i) {
        const int slot = static_cast<int>(OfObject(DateFmtLstBx->Items.GetObject(i)));
        DateFmtLstBx->Items.PutWide(i, FormatDateTimeW(Utf8ToWide(formats.FormatAt(slot)), Language, sample));
    }
    DateFmtLstBx->SetItemIndex(selected);
}

std::u16string NoteListText(model::TDoc& document, model::TField& mark) {
    std::u16string text;
    model::TField* body = mark.linked;
    model::DocRange range{};
    if (body && editing::GetFieldRange(document, *body, range)) {
        const int paragraph = range.start.paragraph;
        model::DocRange first{};
        model::MakeDocRange(paragraph, range.start.offset, paragraph,
                            std::max(range.start.offset, document.Paragraph(paragraph)->Length() - 1), first);
        document.GetRangeTextW(first, 0, text);
        if (!text.empty() && editing::FindField(document, range.start, nullptr, model::FieldKind::Field, kSymbol))
            text.erase(0, 1);
        else if (mark.flags & model::FieldFlag::AutoNumber)
            text = u"[" + mark.numberText + u"]" + text;
    }
    const std::size_t first = text.find_first_not_of(u' ');
    const std::size_t last = text.find_last_not_of(u' ');
    text = first == std::u16string::npos ? std::u16string() : text.substr(first, last - first + 1);
    if (text.size() > kNoteTextLimit)
        text = text.substr(0, kNoteTextLimit) + u"...";
    if (document.viewMode == 0 && body) {
        model::DocPosition at = range.start;
        document.EnsurePositionLaidOut(at, false);
        text += u" (page " + Utf8ToWide(std::to_string(at.page + 1)) + u")";
    }
    return text;
}

std::u16string GetNoteReferenceBookmark(model::TDoc& document, model::TField& mark) {
    model::DocRange range{};
    if (!editing::GetFieldRange(document, mark, range))
        return {};
    if (model::TField* bookmark =
            editing::FindField(document, range.start, nullptr, model::FieldKind::Bookmark, editing::kAnyFieldCode))
        return bookmark->instruction;
    std::u16string name;
    for (int n = 1;; ++n) {
        name = u"_Ref" + Utf8ToWide(std::to_string(n));
        if (!editing::BookmarkExists(document, name))
            break;
    }
    model::FlagPush noScroll(document, model::DocSwitch::NoScrollToCaret);
    const bool selected = document.HasSelection();
    const model::DocRange saved = selected ? document.selection->GetRange(0) : model::DocRange{document.cursor, document.cursor};
    document.SetSelection(range.start.paragraph, range.start.offset, model::SelectFlag::Replace, range.end.offset,
                          range.end.paragraph);
    editing::AddBookmarkArguments args;
    args.name = name;
    document.PerformOperation(editing::EditAction::AddBookmark, &args);
    // The caret goes back as it was: a caret without a selection must not come back as an empty
    // selection, which the field inserted next would take as a range to replace and select.
    if (selected)
        document.SetSelection(saved.start.paragraph, saved.start.offset, model::SelectFlag::Replace, saved.end.offset,
                              saved.end.paragraph);
    else
        document.SetCursor(saved.start.paragraph, saved.start.offset, 0, 4);
    editing::RebuildFieldIndex(document);
    return name;
}

void TFieldForm::FillNoteLists() {
    Document->CompletePagination();
    for (const int story : {model::Story::Footnotes, model::Story::Endnotes})
        for (std::uint32_t handle : Document->GetNoteBodies(story)) {
            model::TField* body = model::FieldFromHandle(handle);
            model::TField* mark = body ? body->linked : nullptr;
            if (!mark)
                continue;
            const bool endnote = mark->endnote != 0;
            (endnote ? EndnoteLstBx : FootnoteLstBx)->Items.AddObjectWide(NoteListText(*Document, *mark), mark);
            (endnote ? Endnotes : Footnotes).push_back(mark);
        }
}

void TFieldForm::Start(model::TDoc& document, int codeCount) {
    Document = &document;
    CodeCount = codeCount;
    SetHelpTopic(kFieldFrmHelpContext);
    Language = static_cast<std::uint16_t>(document.GetLanguageAt(document.cursor.paragraph, document.cursor.offset));
    for (const FieldCatalogueRow& row : kCatalogue)
        FieldLstBx->Items.AddWide(row.listText);
    for (const char* text : {"Original case", "Uppercase", "Lowercase", "First capital", "Title case"})
        CaseLstBx->Items.Add(text);
    CaseLstBx->SetItemIndex(0);
    for (const char* text : {"1, 2, 3, 4, 5, ...", "a, b, c, d, e, ...", "A, B, C, D, E, ...", "i, ii, iii, iv, v, ...",
                             "I, II, III, IV, V, ..."})
        NumFmtLstBx->Items.Add(text);
    NumFmtLstBx->SetItemIndex(0);
    FillDateLists();
    // The styles by name; "Heading 1" chosen first.
    model::TStyleList& styles = *document.styleList;
    std::vector<std::pair<std::u16string, int>> names;
    for (int i = 0; i < styles.Count(); ++i)
        names.emplace_back(styles[i].displayName, i);
    // In the order a sorted list box keeps: by the locale, regardless of case.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return CompareLocaleIgnoreCaseW(a.first.c_str(), b.first.c_str()) < 0;
    });
    for (const auto& [name, index] : names)
        StyleLstBx->Items.AddObjectWide(name, AsObject(index));
    const int heading = styles.FindBuiltIn(1);
    StyleLstBx->SetItemIndex(std::max(0, FindRowWithObject(StyleLstBx, heading >= 0 ? heading : 0)));
    editing::RebuildFieldIndex(document);
    for (const auto& [name, object] : editing::FieldIndexOf(document).bookmarkNames)
        BookmarkLstBx->Items.AddWide(name);
    if (BookmarkLstBx->Items.Count() > 0)
        BookmarkLstBx->SetItemIndex(0);
    RelPosChkBx->SetEnabled(!document.IsEditingHeaderFooter());
    FillNoteLists();
    NoteRefCmbBx->Items.Add("footnote");
    NoteRefCmbBx->Items.Add("endnote");
    NoteRefCmbBx->SetItemIndex(0);
    NoteRefInsFormattedChkBx->SetChecked(true);

    FieldLstBx->OnClick = [this](TObject*) { RowChanged(); };
    NoteRefCmbBx->OnChange = [this](TObject*) { RowChanged(); };
    FootnoteLstBx->OnClick = [this](TObject*) { RowChanged(); };
    EndnoteLstBx->OnClick = [this](TObject*) { RowChanged(); };
    NumFmtLstBx->OnClick = [this](TObject*) { NumberFormatChosen = true; };
    // A double-click in a list acts as OK while OK is open.
    for (TListBox* list : {FieldLstBx, CaseLstBx, NumFmtLstBx, DateFmtLstBx, TimeFmtLstBx, StyleLstBx, BookmarkLstBx,
                           FootnoteLstBx, EndnoteLstBx})
        list->OnDblClick = [this](TObject*) {
            TDlgButton* ok = ButtonRow ? ButtonRow->Button(dbOk) : nullptr;
            if (ok && ok->Enabled)
                ModalResult = mrOk;
        };
    // The lists never scroll sideways.
    OnActivate = [this](TObject*) {
        for (TListBox* list : {FieldLstBx, CaseLstBx, NumFmtLstBx, DateFmtLstBx, TimeFmtLstBx, StyleLstBx,
                               BookmarkLstBx, FootnoteLstBx, EndnoteLstBx})
            if (list->HasWindow())
                ShowScrollBar(list->Handle(), SB_HORZ, FALSE);
    };
    FieldLstBx->SetItemIndex(std::clamp(LastFieldRow, 0, kFieldCatalogueRows - 1));
    RowChanged();
}

void TFieldForm::RowChanged() {
    const FieldCatalogueRow& row = kCatalogue[Row()];
    Desc2Lbl->SetText(WideToUtf8(row.description) + ".");
    ShowIf(FmtLbl, !(row.flags & FieldRowFlag::NoCase));
    ShowIf(CaseLstBx, !(row.flags & FieldRowFlag::NoCase));
    ShowIf(NumFmtLbl, row.flags & FieldRowFlag::Number);
    ShowIf(NumFmtLstBx, row.flags & FieldRowFlag::Number);
    ShowIf(DateFmtLbl, row.flags & FieldRowFlag::Date);
    ShowIf(DateFmtLstBx, row.flags & FieldRowFlag::Date);
    ShowIf(TimeFmtLbl, row.flags & FieldRowFlag::Time);
    ShowIf(TimeFmtLstBx, row.flags & FieldRowFlag::Time);
    ShowIf(StyleLbl, row.flags & FieldRowFlag::Style);
    ShowIf(StyleLstBx, row.flags & FieldRowFlag::Style);
    ShowIf(SearchPagePanel, row.flags & FieldRowFlag::SearchPage);
    ShowIf(BookmarkLbl, row.flags & FieldRowFlag::Bookmark);
    ShowIf(BookmarkLstBx, row.flags & FieldRowFlag::Bookmark);
    ShowIf(HyperlinkChkBx, row.kind == kPageRef);
    ShowIf(RelPosChkBx, row.kind == kPageRef);
    ShowIf(NoteRefPanel, row.kind == kNoteRef);

    // Page numbers may keep the section's own numbering.
    const bool defaultNumbering = row.kind == kPage || row.kind == kPageRef;
    if (defaultNumbering && NumFmtLstBx->Items.Count() == kNumberItems) {
        NumFmtLstBx->Items.Add(kDefaultNumbering);
        if (!NumberFormatChosen)
            NumFmtLstBx->SetItemIndex(kNumberItems);
    } else if (!defaultNumbering && NumFmtLstBx->Items.Count() > kNumberItems) {
        NumFmtLstBx->Items.Delete(kNumberItems);
    }
    if (NumFmtLstBx->GetItemIndex() < 0)
        NumFmtLstBx->SetItemIndex(0);

    const bool footnotes = NoteRefCmbBx->GetItemIndex() != 1;
    WhichNoteLbl->SetText(footnotes ? "Select foot&note:" : "Select end&note:");
    ShowIf(FootnoteLstBx, footnotes);
    ShowIf(EndnoteLstBx, !footnotes);

    bool ok = true;
    if ((row.flags & FieldRowFlag::Bookmark) && BookmarkLstBx->Items.Count() == 0)
        ok = false;
    if (row.kind == kNoteRef && CodeCount == 1 && (footnotes ? FootnoteLstBx : EndnoteLstBx)->GetItemIndex() < 0)
        ok = false;
    if (TDlgButton* button = ButtonRow ? ButtonRow->Button(dbOk) : nullptr)
        button->SetEnabled(ok);
    RefreshDateSamples();
}

void TFieldForm::LoadFieldCodes(int kind, const std::vector<std::u16string>& instructions) {
    if (kind == kNoKind || instructions.empty())
        return;
    const std::u16string& first = instructions.front();
    for (int r = 0; r < kFieldCatalogueRows; ++r) {
        const FieldCatalogueRow& row = kCatalogue[r];
        if (row.kind != kind)
            continue;
        const std::u16string code = FullCode(r, first);
        const bool fixed = row.fixedSwitch != nullptr;
        if (kind == kStyleRef) {
            std::int32_t style = -1;
            bool numberSwitch = false;
            std::u16string name;
            model::ParseStyleRefArgs(*Document->styleList, code, style, numberSwitch, name);
            if (numberSwitch != fixed)
                continue;
            bool same = true;
            for (const std::u16string& other : instructions) {
                std::int32_t otherStyle = -1;
                bool otherSwitch = false;
                std::u16string otherName;
                model::ParseStyleRefArgs(*Document->styleList, FullCode(r, other), otherStyle, otherSwitch, otherName);
                same = same && otherStyle == style;
            }
            StyleLstBx->SetItemIndex(same && style >= 0 ? FindRowWithObject(StyleLstBx, style) : -1);
        } else if (kind == kFileName || kind == kFileSize) {
            if (HasPart(first, fixed ? row.fixedSwitch : (kind == kFileName ? u"\\p" : u"\\k")) != fixed)
                continue;
        } else if (kind == kPageRef) {
            bool hyperlink = false, relative = false;
            std::u16string bookmark;
            model::ParsePageRefArgs(code, &hyperlink, &relative, bookmark);
            HyperlinkChkBx->SetChecked(hyperlink);
            RelPosChkBx->SetChecked(relative);
            bool same = true;
            for (const std::u16string& other : instructions) {
                std::u16string otherBookmark;
                model::ParsePageRefArgs(FullCode(r, other), nullptr, nullptr, otherBookmark);
                same = same && otherBookmark == bookmark;
            }
            BookmarkLstBx->SetItemIndex(same ? BookmarkLstBx->Items.IndexOfWide(bookmark) : -1);
        } else if (kind == kNoteRef) {
            bool hyperlink = false, formatted = false;
            std::u16string bookmark;
            model::ParseNoteRefArgs(code, &hyperlink, &formatted, bookmark);
            FootnoteLstBx->SetItemIndex(-1);
            EndnoteLstBx->SetItemIndex(-1);
            bool same = true;
            for (const std::u16string& other : instructions) {
                std::u16string otherBookmark;
                model::ParseNoteRefArgs(FullCode(r, other), nullptr, nullptr, otherBookmark);
                same = same && otherBookmark == bookmark;
            }
            if (same && !bookmark.empty()) {
                auto matches = [&](model::TField* mark) {
                    model::DocRange range{};
                    if (!editing::GetFieldRange(*Document, *mark, range))
                        return false;
                    model::TField* at = editing::FindField(*Document, range.start, nullptr, model::FieldKind::Bookmark,
                                                           editing::kAnyFieldCode);
                    return at && CompareLocaleIgnoreCaseW(at->instruction.c_str(), bookmark.c_str()) == 0;
                };
                int listed = -1, rowAt = -1;
                for (int list = 0; list < 2; ++list) {
                    const std::vector<model::TField*>& marks = list == 0 ? Footnotes : Endnotes;
                    for (std::size_t i = 0; i < marks.size(); ++i)
                        if (matches(marks[i])) {
                            listed = list;
                            rowAt = static_cast<int>(i);
                            break;
                        }
                }
                if (listed >= 0) {
                    (listed == 0 ? FootnoteLstBx : EndnoteLstBx)->SetItemIndex(rowAt);
                    NoteRefCmbBx->SetItemIndex(listed);
                }
            }
            NoteRefInsHLinkChkBx->SetChecked(hyperlink);
            NoteRefInsFormattedChkBx->SetChecked(formatted);
        }
        FieldLstBx->SetItemIndex(r);
        RowChanged();
        if (row.flags & (FieldRowFlag::Date | FieldRowFlag::Time)) {
            TDateTimeFormatInfo* info = Options().DateTimeInfo.get();
            const std::u16string picture = model::GetDateTimePicture(code);
            if (info && !picture.empty()) {
                const TLangDateTimeFormatInfo& formats = info->GetLangInfo(Language);
                TListBox* list = (row.flags & FieldRowFlag::Date) ? DateFmtLstBx : TimeFmtLstBx;
                for (int i = 0; i < list->Items.Count(); ++i) {
                    const int slot = static_cast<int>(OfObject(list->Items.GetObject(i)));
                    const std::u16string format = Utf8ToWide(formats.FormatAt(slot));
                    if (format == picture || ExpandDateTimePicture(format) == picture) {
                        list->SetItemIndex(i);
                        break;
                    }
                }
            }
        }
        if (row.flags & FieldRowFlag::Number) {
            int item = (row.kind == kPage || row.kind == kPageRef) ? kNumberItems : 0;
            for (int w = 1; w < kNumberItems; ++w)
                if (HasPart(first, kNumberWords[w])) {
                    item = w;
                    break;
                }
            NumFmtLstBx->SetItemIndex(std::min(item, NumFmtLstBx->Items.Count() - 1));
        }
        if (!(row.flags & FieldRowFlag::NoCase))
            for (int w = 1; w < 5; ++w)
                if (HasPart(first, kCaseWords[w])) {
                    CaseLstBx->SetItemIndex(w);
                    break;
                }
        return;
    }
}

// The style (style) or bookmark named by an old instruction.
std::u16string TFieldForm::OldArgument(const std::u16string& old, bool style) const {
    const std::u16string code = FullCode(Row(), old);
    std::u16string name;
    if (style) {
        std::int32_t index = -1;
        bool numberSwitch = false;
        model::ParseStyleRefArgs(*Document->styleList, code, index, numberSwitch, name);
    } else if (kCatalogue[Row()].kind == kNoteRef) {
        model::ParseNoteRefArgs(code, nullptr, nullptr, name);
    } else {
        model::ParsePageRefArgs(code, nullptr, nullptr, name);
    }
    return name;
}

std::u16string TFieldForm::BuildInstruction(const std::u16string& old) {
    const FieldCatalogueRow& row = kCatalogue[Row()];
    std::u16string out;
    if (row.fixedSwitch)
        AppendPart(out, row.fixedSwitch);
    if (row.flags & FieldRowFlag::Style) {
        const int at = StyleLstBx->GetItemIndex();
        const std::u16string name = at >= 0 ? StyleLstBx->Items.GetWide(at) : OldArgument(old, true);
        AppendPart(out, Quoted(model::EscapeFieldArgument(name)));
    }
    if ((row.flags & FieldRowFlag::SearchPage) && SearchFromBottomRadBtn->Checked())
        AppendPart(out, u"\\l");
    if (row.flags & FieldRowFlag::Bookmark) {
        const int at = BookmarkLstBx->GetItemIndex();
        const std::u16string name = at >= 0 ? BookmarkLstBx->Items.GetWide(at) : OldArgument(old, false);
        AppendPart(out, Quoted(model::EscapeFieldArgument(name)));
    }
    if (row.kind == kPageRef) {
        if (HyperlinkChkBx->Checked())
            AppendPart(out, u"\\h");
        if (RelPosChkBx->Checked())
            AppendPart(out, u"\\p");
    }
    if (row.flags & (FieldRowFlag::Date | FieldRowFlag::Time)) {
        TListBox* list = (row.flags & FieldRowFlag::Date) ? DateFmtLstBx : TimeFmtLstBx;
        TDateTimeFormatInfo* info = Options().DateTimeInfo.get();
        const int at = list->GetItemIndex();
        if (info && at >= 0) {
            const int slot = static_cast<int>(OfObject(list->Items.GetObject(at)));
            const std::u16string picture =
                ExpandDateTimePicture(Utf8ToWide(info->GetLangInfo(Language).FormatAt(slot)));
            AppendPart(out, u"\\@ " + Quoted(model::EscapeFieldArgument(picture)));
        }
    }
    if (!(row.flags & FieldRowFlag::NoCase)) {
        const int at = CaseLstBx->GetItemIndex();
        if (at >= 1 && at <= 4)
            AppendPart(out, std::u16string(u"\\* ") + kCaseWords[at]);
    }
    if (row.flags & FieldRowFlag::Number) {
        const int at = NumFmtLstBx->GetItemIndex();
        if (at >= 0 && at < kNumberItems)
            AppendPart(out, std::u16string(u"\\* ") + kNumberWords[at]);
    }
    if (row.kind == kNoteRef) {
        const bool footnotes = NoteRefCmbBx->GetItemIndex() != 1;
        const int at = (footnotes ? FootnoteLstBx : EndnoteLstBx)->GetItemIndex();
        const std::vector<model::TField*>& marks = footnotes ? Footnotes : Endnotes;
        const std::u16string name = at >= 0 && at < static_cast<int>(marks.size())
                                        ? GetNoteReferenceBookmark(*Document, *marks[static_cast<std::size_t>(at)])
                                        : OldArgument(old, false);
        AppendPart(out, Quoted(model::EscapeFieldArgument(name)));
        if (NoteRefInsFormattedChkBx->Checked())
            AppendPart(out, u"\\f");
        if (NoteRefInsHLinkChkBx->Checked())
            AppendPart(out, u"\\h");
    }
    AppendPart(out, u"\\* MERGEFORMAT");
    return out;
}

bool ShowFieldDialog(model::TDoc& document, int& kind, std::vector<std::u16string>& instructions) {
    RegisterFormatDialogControls();
    RegisterClass(TFieldFormClass);
    std::unique_ptr<TFieldForm> form(CreateForm<TFieldForm>(nullptr));
    for (TControl* control : std::initializer_list<TControl*>{
             form->FieldLstBx, form->CaseLstBx, form->NumFmtLstBx, form->DateFmtLstBx, form->TimeFmtLstBx,
             form->StyleLstBx, form->BookmarkLstBx, form->FootnoteLstBx, form->EndnoteLstBx, form->Desc2Lbl,
             form->WhichNoteLbl, form->SearchFromBottomRadBtn, form->HyperlinkChkBx, form->RelPosChkBx,
             form->NoteRefInsFormattedChkBx, form->NoteRefInsHLinkChkBx, form->NoteRefCmbBx})
        if (!control)
            return false;
    if (instructions.empty())
        instructions.emplace_back();
    form->Start(document, static_cast<int>(instructions.size()));
    form->LoadFieldCodes(kind, instructions);
    if (form->RunModal() != mrOk)
        return false;
    for (std::u16string& instruction : instructions)
        instruction = form->BuildInstruction(instruction);
    LastFieldRow = form->Row();
    kind = kCatalogue[LastFieldRow].kind;
    return true;
}

}  // namespace dialogs
