// The document object TDoc: its paragraphs in four stories, sections, switches and the stack
// of temporarily pushed switches, view state, the post-edit record, the conversions between
// twips and screen pixels, and the names of new documents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/Classes.h"
#include "framework/Memory.h"
#include "model/CompoundFragment.h"
#include "model/DocAnalysis.h"
#include "model/DocPosition.h"
#include "model/DocumentServices.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/ViewState.h"
#include "model/SectionEditing.h"

namespace editing {
class TOperation;
class TSubOperation;
struct ActionArguments;
}  // namespace editing

namespace model {

class TStyleList;
class TField;
class TShape;
struct ZoomAnchor;
class TTableRow;
struct TableRowRecord;

inline constexpr int kSwitchCount = 188;

// Switch numbers shared across the program; other switches belong to the units that use them.
namespace DocSwitch {
enum : int {
    Constructing = 0,
    PrinterDrawing = 3,
    RefreshRulers = 6,
    UpdateCaretOnScroll = 11,
    NoRepaint = 13,
    NoSelectionRepaint = 17,
    KeepSelectedShapes = 18,
    ScrollUnclamped = 19,
    NoWindowUpdates = 21,
    PaginatedToEnd = 24,
    SectionRangesStale = 29,
    SectionColumnsStale = 30,
    KeyboardLanguage = 37,
    NoScrollToCaret = 39,
    KeepInsertFormat = 47,
    NeverSaved = 50,
    SuggestTitle = 51,
    PropertiesOnly = 54,    // a read fills the document's properties only (file preview)
    FragmentLoad = 55,      // the read is a fragment for another document (paste, insert file)
    ShapesInlineOnly = 57,  // pictures and shapes are read inline
    TargetInTable = 58,     // the fragment goes into a table
    NoTables = 59,          // the target takes no tables: they are flattened
    SectionEndsBeforeLast = 62,
    Hidden = 65,
    WindowExists = 67,
    OpenedAsCopy = 72,
    HasSafeCopy = 73,
    RawCharAttrs = 89,
    FieldIndexStale = 90,
    VodediDaru = 104,
    StatisticsWithoutStructure = 125,
    QuickStatistics = 126,
    KeepFindState = 128,  // a selection change leaves the find state (a find is selecting)
    FreeWindowAtOnce = 129,
    TemporaryViewMode = 156,
    PositionedShapesKnown = 172,
    MeasureAtScreenZoom = 176,
};
}  // namespace DocSwitch

namespace Story {
enum : int { Main = 0, Footnotes = 1, Endnotes = 2, HeadersFooters = 3, Count = 4, None = 255 };
}  // namespace Story

namespace DocFormat {
enum : int { Rtf = 0, Doc, Docx, Odt, Encrypted, Write, PlainText };
}  // namespace DocFormat

inline constexpr std::int32_t kNoPage = static_cast<std::int32_t>(0x80000000u);

// What to refresh after an edit.
class TPostActions {
public:
    TPostActions();
    ~TPostActions();
    TPostActions(const TPostActions&) = delete;
    TPostActions& operator=(const TPostActions&) = delete;

    void Reset();

    std::int32_t firstPage = kNoPage;  // repaginate from here, kNoPage for none
    DocRange repaint{};                // all zero: the whole view
    DocPosition cursor{};
    TCompoundFragment* selection;      // from the pool, owned
    std::int32_t scrollX = kNoPage;    // twips inside a line's box; kNoPage: scroll to the caret
    std::int32_t scrollY = 0;
    std::int32_t scrollParagraph = 0;
    std::int32_t scrollOffset = 0;
};

struct DocumentProperties {
    std::u16string title, subject, author, manager, company, category, keywords, comments;
    std::u16string lastSavedBy;
    double created = 0, modified = 0, printed = 0;
    std::int64_t fileSize = 0;
    std::int32_t characters = 0, charactersWithSpaces = 0, words = 0, pages = 0;
    std::int32_t revision = 0;
    std::u16string version;  // the document's own version text, as Word files keep it
};

struct SectionFormattingRecord {
    int kind = SectionFormatting::PageSetup;
    PageSetup setup{};
    SectionFormat format{};
    NoteSettings footnotes{};
    NoteSettings endnotes{};
};

// What pagination keeps about a document's pages beside the page list.
struct PaginationState {
    std::int32_t completePageCount = 0;     // the page count when pagination last reached the end
    std::int32_t printLayoutPageCount = 0;  // the same, of the last complete Print Layout run
    std::uint8_t startedLate = 0;           // the run that reached the end did not start at page 0
    std::uint8_t balancingColumns = 0;      // a column-balancing search is running
    std::uint8_t backgroundCapped = 0;      // background pagination stopped at its page cap
    std::uint8_t repaginationPending = 0;   // all layout was discarded; the old count still shows
    std::uint8_t withoutHeadersFooters = 0; // previews lay pages out without headers and footers
};

struct MaxPageMetrics {
    std::int32_t pageWidth = 0, pageHeight = 0;   // twips
    std::int32_t textWidth = 0, textHeight = 0;   // twips
    std::int32_t pixelPageWidth = 0, pixelPageHeight = 0;  // pixels at the zoom
    std::int32_t pixelTextWidth = 0, pixelTextHeight = 0;
};

// Paragraph ranges hidden under collapsed headings (layout engine, CollapsedHeadings.cpp).
struct CollapsedHeadingState {
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;  // (first, last) main paragraphs, ascending
    bool dirty = true;            // outline levels, collapsed bytes or paragraphs changed
    std::int32_t builtFor = -1;   // paragraph count at the last rebuild
    std::int32_t outlineState = static_cast<std::int32_t>(0x80000000u);  // cached by outline views
};

// The find panel's results as this document highlights them.
struct FindResultsState {
    bool current = false;       // the results belong to the text as it is now
    TCompoundFragment fragment;
    double stamp = 0;           // the find panel's time stamp
};

// The thirteen counters of the document statistics, in their record order.
struct DocStatistics {
    std::int32_t pages = 0, words = 0, sentences = 0, charactersWithoutSpaces = 0, characters = 0;
    std::int32_t paragraphs = 0, lines = 0, footnotes = 0, endnotes = 0, pictures = 0, tables = 0;
    std::int32_t fileSize = 0, format = 0;
};

// How a formatted-text block takes the objects its tags name from the document it came from.
// The writing target of an open document: an amount of text (characters without or with
// spaces, or words) to add, and what was added since it was set. No target while the amount is
// 0; the baseline is the document's count of the kind when the target was set (-1 while not
// known, for a target read from a file that gave none).
struct TWritingTarget {
    static constexpr std::int32_t kReached = 0x7FFFFFFF;
    std::int32_t amount = 0;
    std::uint8_t kind = 2;  // 0 characters without spaces, 1 with spaces, 2 words
    std::int32_t baseline = -1;
    std::int32_t progress = 0;  // negative when more was removed than added
    bool Set() const { return amount != 0; }
    bool Reached() const { return progress == kReached; }
};

namespace BlockObjects {
enum : int {
    Move = 0,  // the source hands its objects over (it is discarded afterwards); handles stay
    Copy = 1,  // the source keeps them; this document gets copies under new handles
};
}  // namespace BlockObjects

// Table rows, shapes and fields belong to their own units, which install a transfer for their
// kind. Both calls return the handle the object has in the target, 0 when none can be made.
class ModelObjectTransfer {
public:
    virtual ~ModelObjectTransfer() = default;
    virtual std::uint32_t MoveObject(TDoc& source, TDoc& target, std::uint32_t handle) = 0;
    virtual std::uint32_t CopyObject(TDoc& source, TDoc& target, std::uint32_t handle) = 0;
};
// Not owned; null removes the transfer of that kind (its references then stay as they are).
void SetModelObjectTransfer(ModelObjectKind kind, ModelObjectTransfer* transfer);

// The undo history of a document; the editing layer defines what it holds.
class TDocHistory {
public:
    virtual ~TDocHistory() = default;
};

// What the file layer keeps about a document's file beside its name and handle.
class TDocFileState {
public:
    virtual ~TDocFileState() = default;
};

class TDoc {
public:
    explicit TDoc(bool hidden);
    ~TDoc();
    TDoc(const TDoc&) = delete;
    TDoc& operator=(const TDoc&) = delete;

    // --- paragraphs and stories -------------------------------------------------------------
    int ParagraphCount() const { return paragraphs_.Count(); }
    TPar* Paragraph(int index) const { return paragraphs_.GetAs<TPar>(index); }
    int StoryCount(int story) const { return storyCounts_[story]; }
    int GetStoryOfParagraph(int index) const;
    int GetStoryStart(int story) const;
    int GetStoryEnd(int story) const;
    bool IsParagraphInactive(int index) const;
    int ParLength(int index) const;
    // Lets go of every paragraph's plain text that its stream gives back exactly (a freshly
    // read document): each comes back when it is next asked for.
    void ReleasePlainTexts();
    // Takes ownership of the paragraph and puts it at index inside story's block (index between
    // the story's start and end + 1); later paragraphs are renumbered.
    void InsertParagraph(int index, int story, TPar* paragraph);
    // Appends a new paragraph carrying the default format to the end of a story.
    TPar* AppendParagraph(int story);
    void DeleteParagraphs(int index, int count);
    void RenumberParagraphs(int from);

    // --- formatted-text blocks ---------------------------------------------------------------
    // Appends count paragraphs from first: each stream, the paragraph end byte and, when the
    // format differs from that of the paragraph written before (always for the first), 30 and
    // the format.
    void AppendParagraphsToBlock(int first, int count, TMemory& block) const;
    // Makes the object references of a block written from source valid in this document (see
    // BlockObjects); an object of a third document is always copied, and a source's only
    // section is copied rather than taken. Table rows are always copied: the paragraphs that
    // take the block own them. False for a damaged block, which stays as it was.
    bool TakeBlockObjects(TDoc& source, TMemory& block, int mode);

    // --- switches ----------------------------------------------------------------------------
    bool Switch(int n) const { return n >= 0 && n < kSwitchCount && switches_[n] != 0; }
    void SetSwitch(int n, bool value);
    void PushFlag(int n);
    void PushFlagCleared(int n);
    void PopFlag();
    void PopFlags(int count);
    int SwitchStackCapacity() const { return stackCapacity_; }
    int SwitchStackDepth() const { return stackTop_ / 2; }

    static void BeginEdit(TDoc* document);
    static void EndEdit();
    static TDoc* EditedDocument();
    // The document whose edit an exception ended (the innermost one), taken once; null when
    // none failed since the last edit started.
    static TDoc* TakeFailedEditDocument();
    static int EditNesting();

    void SetModified(bool value);
    bool Modified() const { return modified_ != 0; }
    bool IsModifiedOrUntitled() const { return modified_ || Switch(DocSwitch::NeverSaved); }
    bool IsTemplate() const;
    bool IsHidden() const { return Switch(DocSwitch::Hidden); }

    // --- editing entry and undo history (defined by the editing layer) ----------------------
    void PerformOperation(int action, editing::ActionArguments* arguments);
    void BeginOperation(editing::TOperation* operation);
    void EndOperation();
    void AddSubOperation(editing::TSubOperation* subOperation);
    void CommitOperation(editing::TOperation* operation);
    void Undo(bool applyPostActions);
    void Redo();
    void UndoAll();
    void RedoAll();
    void ClearUndo();
    void ClearRedo();
    std::int32_t GetLastOperationSerial();
    TPostActions& GetPostActions();
    void ApplyPostActions();
    void MarkChangedFromParagraph(int paragraph);
    std::unique_ptr<TDocHistory> history;  // created by the editing layer on first use
    std::unique_ptr<TDocFileState> fileState;  // created by the file layer on first use

    // --- zoom and conversions ----------------------------------------------------------------
    // The zoom of Print Layout and the pixel scale derived from it; the zoom commands and page
    // layout modes build on this.
    void SetZoomPercent(int percent);
    int Zoom() const { return zoom_; }
    int EffectiveZoom() const { return effectiveZoom_; }
    int ZoomedPpiX() const { return zoomedPpiX_; }
    int ZoomedPpiY() const { return zoomedPpiY_; }
    int TwipsToPixelsX(int twips) const;
    int TwipsToPixelsY(int twips) const;
    RECT TwipsRectToPixels(const RECT& twips) const;
    int ScaledTwipsToPixelsX(int twips, int percent) const;
    int ScaledTwipsToPixelsY(int twips, int percent) const;
    int PixelsToTwipsX(int pixels) const;
    int PixelsToTwipsY(int pixels) const;
    int ApplyZoom(int value) const;
    int ApplyEffectiveZoom(int value) const;
    int HalfPointsToFontHeight(int halfPoints) const;

    // --- view state (DocView.cpp) ------------------------------------------------------------
    // Sets the zoom (10-500) keeping the anchored point under its screen position; without an
    // anchor the view keeps its place at 100 %.
    void SetZoom(int percent, const ZoomAnchor* anchor);
    // Zoom (clamped to 10-500) and page layout mode stored without further action.
    void SetZoomAndLayoutMode(int percent, int mode);
    // Keeps zoom and layout mode in the saved values and applies the print-preview ones.
    void SaveZoom(int previewZoom, int previewMode);
    void RestoreSavedZoom();
    // Entering saves view mode, scroll and zoom and shows Print Layout; leaving restores them.
    void SetPrintPreview(bool on, int previewZoom, int previewMode);
    bool IsSpotlightActive() const;
    // Stores the view mode and discards every paragraph's lines and the pages.
    void SetViewMode(int mode);
    // Another layout for a while (switch 156 while it lasts); leaving with restore brings back
    // the earlier view mode and scroll position.
    void EnterTemporaryViewMode(int mode);
    void LeaveTemporaryViewMode(bool restore);
    // Every paragraph's lines discarded, then every page given back to the layout engine.
    void DiscardLayout();
    void ClearPages(bool terminating = false);

    // --- pagination (defined by the layout engine, Pagination.cpp) ----------------------------
    // Discards the pages from firstPage on and builds pages until there are more than needed
    // or the document ends.
    void Paginate(int firstPage, int neededCount);
    void CompletePagination();
    bool PaginatedToEnd() const { return Switch(DocSwitch::PaginatedToEnd); }
    // Page metrics recomputed for the zoom, then every page discarded.
    void ResetPageLayout();
    // The gap beside Draft View pages and the widest text, both in twips.
    void GetLayoutExtent(std::int32_t& gap, std::int32_t& widest);

    // --- the view: arranging pages (ViewArrange.cpp), painting (PaintView.cpp), repaints ------
    // Places the pages on the canvas, sizes the scroll bars and clamps the scroll position.
    void ArrangePages();
    // Mode 0-4 with the zoom it implies (clamped to 10-500).
    void SetPageLayoutMode(int mode);
    // Low-level scroll steps: short distances move the window's pixels, long ones repaint.
    void ScrollViewY(int y);
    void ScrollViewX(int x);
    // Paints the visible part of the view; dc null takes the window's own. fragment: repaint
    // only what it touches.
    void PaintView(HDC dc, const TCompoundFragment* fragment);
    void Repaint();
    // The scroll position kept inside the canvas.
    POINT ClampScrollPos(POINT point) const;
    void ScrollTo(int x, int y);
    void SetScrollY(int y) { ScrollTo(scroll.x, y); }
    PageArrangement arrangement;
    TemporaryHighlight highlight;
    WordOccurrences occurrences;
    SplitViewState split;

    // --- caret, scrolling and layout on demand (CaretScrolling.cpp) ------------------------
    // Fills the position's line and page, paginating on demand; false (line and page -1) for a
    // position that no page shows, such as an unused header.
    bool EnsurePositionLaidOut(DocPosition& position, bool preferNextLine);
    // One character back; false at the document's start.
    bool StepPositionBack(DocPosition& position) const;
    void ScheduleRepaint(int delayMs);
    // The idle handler's part: performs a due repaint; true when it painted.
    bool RunScheduledRepaint();
    void ReformatAll();
    void ComputeCaretPosition();
    RECT GetCaretRect() const;
    bool IsCaretVisible();
    void ScrollToCaret(int mode);
    POINT ComputeScrollOrigin(const RECT& rect, int mode);
    void UpdateCaretShape();
    // The drop caret of a text drag, at the caret's present place; the view paints it last, so
    // showing, moving and hiding it repaint the old and the new place.
    void ShowDropCaret();
    void HideDropCaret();
    // The caret of a window another window has the keyboard from (the Go To window's), at the
    // caret's present place, painted by the view the same way.
    void ShowInactiveCaret();
    void HideInactiveCaret();
    void SetSystemCaretPos();
    // The story being edited (a header or footer, else the main text with the notes), ending at
    // the last paragraph no collapsed heading hides.
    void GetCursorStoryRange(DocRange& out);
    void PlaceCursor(const DocPosition& position, int flags);
    void SetCursor(int paragraph, int offset, int lineHint, int flags);
    // selectionMode: 0 extends the selection, 1 collapses it, 2 keeps it.
    void MoveCursorTo(const DocPosition& position, int selectionMode, int reason);
    CaretState caret;

    // Some of the range is on screen (paginating up to the last visible page first).
    bool IsRangeVisible(const DocRange& range);
    // With pagination completed: every selected range and shape shows (partly) in the window /
    // none does.
    bool IsSelectionFullyVisible();
    bool IsSelectionOffScreen();
    // Show more selections: a selected range or shape in view that goes on below the window
    // scrolls the view down by 90 % of its height; else the view goes to the hidden one whose top
    // is nearest below the window, or nearest anywhere. The cursor stays where it is.
    void ScrollToNextSelected();

    // --- temporary highlight, spotlight range, word occurrences (TemporaryHighlight.cpp) --------
    void BeginTemporaryHighlight(const TCompoundFragment& fragment, bool showSpecialSymbols);
    // The idle handler calls it every 500 ms while the highlight is on.
    void StepTemporaryHighlight();
    // Ends the highlight and restores the saved view; Accept keeps the current one.
    void EndTemporaryHighlight();
    void AcceptTemporaryHighlight(bool collapse);
    void GetSpotlightRange(DocRange& out);
    void FindSelectedWordOccurrences();
    // The idle handler's part: one batch of the background search; true while it goes on.
    bool SearchWordOccurrences();
    void SelectAllOccurrences();
    void ClearOccurrenceHighlight();
    bool AreOccurrencesShown() const;
    // Around painting the occurrence overlay: they become the selection, the selected word aside.
    void SwapOccurrencesForPainting(bool before);

    // --- split view (SplitView.cpp) ------------------------------------------------------------
    void ToggleSplitView();
    void SwapSplitPanes();
    void RenderInactivePane();
    void SwitchSplitPane(bool keepSelection);
    // Before a jump: into the other pane when the settings ask for it.
    void FollowIntoNextPane();

    // --- collapsed headings and find-result hooks (CollapsedHeadings.cpp) -------------------
    // Rebuilds the hidden ranges when stale; their count.
    int UpdateCollapsedRanges() const;
    void MarkCollapsedRangesDirty();
    // The hidden range holding the paragraph; first = -1 when none does.
    void FindCollapsedRange(int paragraph, int& first, int& last) const;
    int GetVisibleParagraphBefore(int paragraph) const;
    // A hidden position moves to the end of the nearest visible paragraph before it.
    void GetVisiblePositionBefore(DocPosition& position) const;
    bool IsNoteReferenceHidden(int paragraph) const;
    // Under a collapsed heading, a note whose reference is hidden, or in a covered merged cell.
    bool IsHiddenParagraph(int paragraph) const;
    bool CanCollapseHeading(int paragraph) const;
    void ToggleCollapsedHeading(const DocPosition& heading, int page);
    bool ExpandCollapsedInRanges(const TCompoundFragment& fragment);
    bool AreFindResultsHighlighted() const;
    void SwapFindResultsForPainting();
    void ClearFindResultsHighlight();
    mutable CollapsedHeadingState collapsedHeadings;
    FindResultsState findResults;

    // --- statistics (Statistics.cpp in the layout engine) --------------------------------------
    // Switches 125 and 126 choose the reduced modes; the selection, or else the text stories,
    // is counted.
    void ComputeStatistics(bool showProgress, DocStatistics& out);
    void ShowStatistics();

    // --- creation (DocCreation.cpp) ---------------------------------------------------------
    // Turns a freshly constructed document into a valid empty, never-saved document.
    void InitNewDocument();

    // --- header and footer mode (HeadersFooters.cpp) --------------------------------------
    bool IsEditingHeaderFooter() const;
    // Leaves the mode while editing (the cursor returns to returnTo, or where it was when the
    // mode was entered when returnTo is null or has paragraph kNoPage); else creates the
    // missing stories and enters the mode.
    void ToggleHeaderFooterMode(std::uint32_t object, int page, const DocPosition* returnTo);
    // object 0: the first section's header.
    void EnterHeaderFooter(std::uint32_t object, int page);
    // After repagination: ends the editing when its page is gone or shows another header and
    // footer; else keeps the cursor inside the edited story.
    void RefreshEditedHeaderFooter();
    // While the footer of the edited page is edited and has content: how far its text's top
    // lies below the bottom of the page's text area (twips; negative when the footer reaches
    // above it); else 0. The footer's guide line is drawn there. (layout/HeaderFooterView.cpp)
    int GetFooterTextOffset() const;
    // The paragraphs of a header or footer object's story; false when the text holds none.
    bool GetHeaderFooterRange(std::uint32_t object, int& first, int& last) const;
    // The header and footer objects a laid-out page shows (0 for none); false when unknown.
    bool GetPageHeaderFooter(int page, std::uint32_t& header, std::uint32_t& footer);

    // --- names -------------------------------------------------------------------------------
    std::u16string MakeNewDocName() const;
    // A file name from the first sentence of the main text, placed like defaultName (its folder
    // and extension); with keepWhole the cleaned text alone. defaultName when no text yields one.
    std::u16string SuggestFileName(const std::u16string& defaultName, bool keepWhole);
    static const char16_t* FormatExtension(int format);

    // --- sections ----------------------------------------------------------------------------
    int SectionCount() const { return sections_.Count(); }
    TSection* Section(int index) const { return sections_.GetAs<TSection>(index); }
    // Takes ownership; the section goes at index in document order.
    void InsertSection(int index, TSection* section);
    // Takes ownership of another document's section (already detached there); it goes before
    // the last section until the next rebuild puts it where its break stands.
    void AdoptSection(TSection* section);
    // Takes a section out of the lists without freeing it; the only section is refused.
    bool DetachSection(TSection* section);
    void RebuildSectionRanges();

    // --- document objects --------------------------------------------------------------------
    // The document owns the objects its text refers to; they are freed with it.
    void AdoptObject(std::unique_ptr<TField> object);
    // Hands an owned object back (to the undo step that removed it); null when not owned here.
    std::unique_ptr<TField> ReleaseObject(TField* object);

    // --- shapes (defined with the shape operations) ------------------------------------------
    // Takes ownership and appends the shape to the shape list; its picture stays unloaded when
    // picture memory is over its limit. The shape is freed with the document.
    TShape* AddShape(std::unique_ptr<TShape> shape);
    // Takes the shape out of the list and frees it; false when this document does not own it.
    bool RemoveShape(TShape* shape);

    TSection* GetSectionOfParagraph(int index);
    TSection* GetPageSetupSection(int index);
    TSection* GetSectionOfPage(int page);
    void GetCursorPageSetup(PageSetup& out);
    void GetMaxPageMetrics(MaxPageMetrics& out);
    void RecomputePageMetrics();
    std::vector<TSection*> GetSectionsOfRange(const DocRange& range);
    std::vector<TSection*> GetSectionsOfFragment(const TCompoundFragment& fragment);
    void ExpandRangeToPageGroups(const DocRange& range, DocRange& out);
    // Without a selection the cursor's section; with one, column settings that differ between
    // the touched sections are mixed.
    void GetSelectedSectionFormat(SectionFormat& out);
    // Fills choices (when given) and returns the default choice; allowed is a bit set of choice
    // numbers.
    int GetApplyToChoices(std::vector<ApplyToChoice>* choices, unsigned allowed);
    bool HasSelection() const;
    // Applies record (kind SectionFormatting::PageSetup, Format or Notes) to the target of
    // applyTo, or to range when given, as one undoable operation; returns whether anything
    // changed.
    bool ApplySectionFormatting(int applyTo, const DocRange* range, const SectionFormattingRecord& record);

    // --- tables (Tables.cpp) -----------------------------------------------------------------
    bool IsInTable(int par) const;
    bool IsRowEndParagraph(int par) const;
    int GetCellIndex(int par) const;
    // (kNoCellEdge, kNoCellEdge) when the cell index is not below the row's cell count.
    void GetCellExtent(int par, std::int32_t& left, std::int32_t& right) const;
    void GetCellRange(int par, DocRange& out) const;
    void GetNthCellRange(int par, int n, DocRange& out) const;
    TTableRow* GetRowProps(int par) const;
    void GetRowRange(int par, DocRange& out) const;
    void GetTableRange(int par, DocRange& out);
    void GetTableRows(int par, std::vector<TTableRow*>& rows, DocRange& range);
    // For the selection's start, or the cursor without a selection.
    void GetCurrentTableRows(std::vector<TTableRow*>& rows, DocRange& range);
    std::vector<std::int32_t> GetTableColumnEdges(int par, bool merge);
    // The cells of the range's rows that overlap the band [left, right]; with a level filter
    // other than kNoLevelFilter, rows whose layout value lies outside [filter, bound] are skipped.
    void GetColumnBandCells(const DocRange& range, std::int32_t levelFilter, std::int32_t left,
                            std::int32_t right, std::int32_t levelBound, TCompoundFragment& out) const;
    // A rectangular block of whole cells, extended over vertical merges; empty when the
    // selection is not one.
    void GetMergeableCellBlock(const TCompoundFragment& selection, TCompoundFragment& out) const;
    void GetBorderGroup(int par, int& first, int& last) const;
    // Whether par starts and ends its border group, at the cost of its two neighbours.
    void GetBorderGroupEdges(int par, bool& startsGroup, bool& endsGroup) const;
    void GetShadingGroup(int par, int& first, int& last) const;
    // A cell that another cell above covers by a vertical merge.
    bool IsInCoveredMergedCell(int par) const;
    // At the cursor; given rows (when not null) replace the built-in formatting. Returns the
    // first paragraph of the new table.
    int InsertTable(int rows, int columns, bool join, const std::vector<TableRowRecord>* given);
    bool NormalizeTable(int par);
    void ClearTableCache();
    // The owner paragraph the last Tab or Shift+Tab reached through a covered cell, and that
    // covered cell's paragraph: the next jump from the owner goes on along the covered row.
    std::int32_t cellNavigationOwner = -1;
    std::int32_t cellNavigationCovered = -1;
    // Where the document window's table insert mark points: a row (kind 1) copying copyRow
    // before beforeRow (none: after the last row), or a column (kind 2) at edge x.
    struct TableInsertionPoint {
        std::int32_t kind = 0;
        std::int32_t tableParagraph = -1;
        TTableRow* copyRow = nullptr;    // not owned
        TTableRow* beforeRow = nullptr;  // not owned
        std::int32_t x = 0;
    } tableInsertionPoint;

    // --- selection (Selection.cpp) -------------------------------------------------------------
    void SetSelection(int startParagraph, int startOffset, int flags, int endOffset, int endParagraph);
    void CollapseSelection(int flags);
    void SelectAll();
    void InvertSelection();
    void NormalizeRangeEnds(int& startParagraph, int& startOffset, bool keepTableEnd, int& endOffset,
                            int& endParagraph) const;
    void ConstrainFragment(TCompoundFragment& fragment) const;
    void ValidateSelection();
    bool FragmentsEquivalent(const TCompoundFragment& a, const TCompoundFragment& b) const;
    bool ExtendOverCollapsedText(TCompoundFragment& fragment) const;
    void RemoveHiddenRanges(TCompoundFragment& fragment) const;
    void AdjustSelectionAnchor();
    void SelectionChanged();
    // Clears the mark that the selection was made by a find (unless switch 128 is set).
    void ForgetSelectionFindState();
    // Without a selection: the paragraph format and, unless the typing format is held, the
    // character format at the cursor become the formats the bars and dialogs show.
    void TakeFormatsAtCursor();
    bool IsInSelection(const DocPosition& position) const;
    bool HasSingleSelection() const;
    bool IsSelectionOneRange() const;
    bool IsCellSelection(const TCompoundFragment& fragment) const;
    int GetSelectionStory() const;
    bool IsParagraphFullySelected(int par) const;
    bool RangeSplitsTableRow(const DocRange& range) const;
    bool RangeContainsSpecialChar(const DocRange& range) const;
    void SaveSelectionForAdd();
    void MoveCursorToSelectionStart();
    bool IsSelectionInOneTable();
    bool IsSelectionOnlyRowEnds() const;
    bool IsAtRowEnd() const;
    // The positioned shapes anchored in paragraphs that the fragment covers whole.
    void CollectAnchoredShapes(const TCompoundFragment& fragment, std::vector<std::uint32_t>& shapes);
    // Floating shapes (not marked excluded) in the document's shape list; cached until
    // ShapesChanged.
    bool HasPositionedShapes();
    void ShapesChanged() { WriteSwitch(DocSwitch::PositionedShapesKnown, false); }
    // Counts the selected shape characters matching flags (SelectedShapeKind), recording each
    // shape's paragraph; lists their handles and one-character ranges when these are given.
    int CollectSelectedShapes(std::vector<std::uint32_t>* shapes, TCompoundFragment* ranges, int flags);
    bool IsSelectionInNotes() const;
    bool IsSingleShapeRange(const DocRange& range) const;
    bool IsSingleShapeSelected() const;
    // The shape handle of the character at position when it is a picture or shape, else 0.
    std::uint32_t GetShapeAt(const DocPosition& position) const;
    // A document object spanning paragraphs has one end inside the range and the other outside.
    bool RangeCrossesObjectBoundary(const DocRange& range) const;
    bool SelectionHasHeading() const;
    // Note bodies are the objects of kind NoteBody in the footnote and endnote stories.
    std::vector<std::uint32_t> GetNoteBodies(int story) const;
    bool RangeTouchesNoteEnd(const DocRange& range) const;
    bool SelectionTouchesNoteEnd() const;
    bool IsAtNoteBodyEnd(const DocPosition& position) const;

    // --- formatting at the cursor (CursorFormat.cpp) ------------------------------------------
    void GetCharAttrsInParagraph(int par, int offset, CharFormat& out);
    void GetCharAttrsAt(const DocPosition& position, CharFormat& out);
    LANGID GetLanguageAt(int par, int offset);
    void GetFragmentCharAttrs(const TCompoundFragment& fragment, CharFormat& out);
    void GetFragmentCharAttrs(const DocRange& range, CharFormat& out);
    void GetFragmentParFormat(const TCompoundFragment& fragment, ParFormat& out);
    void GetFragmentParFormat(const DocRange& range, ParFormat& out);
    void UpdateCursorFormat(const DocPosition& position, bool force);
    void GetBoundaryFormats(const DocRange& range);
    void GetWholeDocumentRange(DocRange& out) const;
    void GetMainStoryRange(DocRange& out) const;
    void GetCurrentStoryRange(DocRange& out) const;
    void GetEditableRange(DocRange& out) const;
    // A pooled fragment (the caller releases it) with the selection or the cursor's paragraph.
    TCompoundFragment* GetSelectionOrParagraph() const;
    int GetSelectionStartParagraph() const;
    // The non-empty stories among main text, footnotes and endnotes, one range each.
    void GetTextStoriesFragment(TCompoundFragment& out) const;

    // --- text, words and sentences (TextExtraction.cpp) ----------------------------------------
    void GetRangeText(const TextSpan& span, int flags, std::u16string& out);
    void GetRangeTextW(const DocRange& range, int flags, std::u16string& out);
    void GetMultiParagraphText(const DocRange& range, int flags, std::u16string& out);
    void GetSpanAnsiText(const TextSpan& span, std::string& out) const;
    void GetRangeAnsiText(const DocRange& range, std::string& out) const;
    void GetWordAt(const DocPosition& position, TextSpan& out);
    void GetTokenAt(const DocPosition& position, TextSpan& out);
    // The run of address characters (ASCII letters, digits and URL marks) around the position,
    // less the quotes, brackets and punctuation at its ends; empty unless it looks like a web or
    // mail address and holds the position. It finds what the token misses when the address is
    // glued to letters of other scripts or wrapped in apostrophes, stars or underscores.
    void GetAddressWordAt(const DocPosition& position, TextSpan& out);
    void GetFileTokenAt(const DocPosition& position, TextSpan& out);
    void GetTokenOrWordAt(const DocPosition& position, TextSpan& out);
    void GetAnyWordAt(const DocPosition& position, TextSpan& out);
    void GetParagraphDisplayText(int par, std::u16string& out);
    bool IsWordSeparatorAt(int par, std::uint8_t byte, const DocPosition& position);
    void PrevWordStart(const DocPosition& position, DocPosition& out);
    void NextWordStart(const DocPosition& position, DocPosition& out);
    bool IsSentenceStart(const DocPosition& position);
    bool IsListLabel(const TextSpan& span);
    void GetSentenceRange(const DocPosition& position, DocRange& out);

    // --- formatting analysis (proofing, FormattingAnalysis.cpp) --------------------------------
    // Records every value of the character and paragraph attributes and the special characters
    // of the fragment's ranges; nothing is done for the ranges analysed last.
    void BuildRevealedFormatting(const TCompoundFragment& fragment);
    FormattingAnalysis revealedFormatting;

    // --- word frequencies and editing statistics (proofing, WordFrequencies.cpp) ---------------
    // Brings the frequency table up to date; false when Esc ended the counting.
    bool CountWordFrequencies();
    // The language most paragraphs of the main text and the notes begin with.
    LANGID GetMainLanguage();
    void AccumulateEditingTime();
    WordFrequencyTable frequencies;
    double editingTime = 0;            // milliseconds
    std::int32_t typedChars = 0;       // counted by the document window
    std::uint64_t lastTypingTick = 0;  // 0 before the first accumulation
    TWritingTarget writingTarget;      // kept and counted by the shell (WritingTarget.cpp)

    // --- state read and written across the program --------------------------------------------
    std::u16string fileName;
    HANDLE fileHandle = nullptr;
    std::u16string safeCopyName;
    HANDLE safeCopyHandle = nullptr;
    DocumentProperties properties;
    std::int32_t documentFormat = DocFormat::Rtf;
    std::int32_t textEncoding = 1;
    std::uint8_t lineBreaks = 0;
    bool textEndsWithLineEnd = false;  // a text file read ended with a line end
    std::uint8_t viewMode = 0;        // 0 Print Layout, 1 Draft View, 2 Draft View wrapped
    std::uint8_t printPreview = 0;
    std::uint8_t spotlight = 0;
    std::uint8_t pageLayoutMode = 0;  // 0 none, 1 page width, 2 text width, 3 whole pages, 4 two pages
    std::int32_t savedZoom = 100;
    std::uint8_t savedPageLayoutMode = 0;
    POINT savedScroll{};
    std::uint8_t savedViewMode = 0;
    POINT savedViewScroll{};
    std::uint32_t serialNumber = 0;
    double lastSafeCopyTime = 0;
    TStyleList* styleList;  // owned, with a back reference to the document
    std::vector<std::unique_ptr<TAutoList>> lists;  // the list definitions paragraphs name
    CharFormat defaultCharFormat{};
    std::uint8_t autoHyphenation = 0;
    std::uint8_t hyphenateCapitals = 1;
    std::int32_t hyphenationZone = 360;
    std::int32_t hyphenationLimit = 0;  // consecutive hyphenated lines, 0 no limit
    POINT scroll{};
    std::int32_t syncScrollY = 0;
    DocPosition cursor{};
    TCompoundFragment* selection;          // owned, from the pool
    TCompoundFragment* selectionStates[4];  // owned, from the pool
    std::int32_t defaultTabWidth = 720;
    CharFormat footnoteReferenceFormat{};
    CharFormat endnoteReferenceFormat{};
    std::uint16_t defaultLanguage = 0;        // full language id, 1024 no proofing, 0 none set
    // What was selected of a table when the text read into this (transfer) document was copied:
    // 0 cells, 1 whole columns, 2 whole rows, 3 the whole table; -1 nothing said.
    std::int32_t copiedTableSelection = -1;
    std::uint8_t noteSeparators = 3;          // bit 0 above footnotes, bit 1 above endnotes
    std::uint8_t multiSelectionOvertype = 0;  // overtype mode of a multiple selection
    std::uint8_t operationKindOverride = 255;
    std::uint32_t editedHeaderFooter = 0;  // TField handle, 0 while the main text is edited
    std::int32_t editedHeaderFooterPage = -1;
    DocPosition headerFooterReturn{};
    TList pages;               // laid-out pages (layout engine)
    TList shapes;              // shape handles (shape unit); call ShapesChanged after a change
    TMemory attributeStates;   // interned CharFormat records (layout engine)
    void* window = nullptr;    // the TDocForm, null for a hidden document
    // The window's state bits, mirrored by the window, and whether one of its rulers drags.
    std::uint32_t windowFlags = 0;
    bool rulerDragging = false;
    // A mouse drag of the window (selecting, dragging text, tables, pictures or shapes, panning,
    // wheel scrolling) or of a ruler; IsMouseModeActive leaves out selecting and wheel scrolling.
    bool IsMouseDragActive() const { return (windowFlags & 0x1E0A0D42u) != 0 || rulerDragging; }
    bool IsMouseModeActive() const { return (windowFlags & 0x1E020D02u) != 0 || rulerDragging; }
    // A page's rectangle in document pixels, built or only arranged; empty beyond the last.
    RECT GetPageRect(int page) const;
    TPostActions postActions[2];
    MaxPageMetrics maxPageMetrics;
    PaginationState pagination;

    // Selection state beside `selection`.
    std::vector<std::uint32_t> selectedShapes;  // floating shapes selected as objects (handles)
    std::vector<std::uint32_t> anchoredShapes;  // positioned shapes anchored in the selection
    DocPosition anchor{};
    TCompoundFragment* previousSelection;  // owned, from the pool
    // Find and replace: what a search may touch (0 the whole document, 1 the selection, 2 the
    // rest of the document after a selection was searched) and its ranges, the last whole match
    // with its contexts, and whether the selection was made by a find.
    std::uint8_t searchScopeMode = 0;
    TCompoundFragment searchScope;
    DocRange lastMatchRange{};
    std::uint8_t selectionFromFind = 0;
    // Where the current series of find operations began; paragraph 0x80000000 when unset.
    DocPosition searchOrigin{static_cast<std::int32_t>(0x80000000u), 0, 0, 0};
    TCompoundFragment* savedSelection;     // owned, from the pool
    // Spelling as you type: the background check's state (1 not started, 5 running; after a
    // whole pass 2 nothing found, 3 language problems, 4 misspellings), what the running pass
    // has found, where its next step starts, and the word being typed that waits to be checked
    // (noted at a 64-bit tick), with the marks of its check and of finding it.
    std::uint8_t backgroundSpellState = 1;
    std::uint8_t hasMisspellings = 0;
    std::uint8_t hasLanguageProblems = 0;
    std::uint8_t pendingWord = 0;
    DocPosition spellResumePos{};
    TextSpan pendingWordSpan{};
    std::uint64_t pendingWordTime = 0;
    std::uint8_t checkingPendingWord = 0;
    std::uint8_t findingPendingWord = 0;
    std::uint8_t restartedFromNotStarted = 0;
    ParFormat selectionParFormat{};
    CharFormat selectionCharFormat{};
    // Cursor-format records.
    CharFormat typingFormat{};
    // Where the typing format was set: it applies to text typed there and nowhere else.
    DocPosition typingFormatAt{-1, 0, 0, 0};
    CharFormat formatBefore{};
    CharFormat formatAfter{};
    CharFormat cursorFormat{};
    COLORREF nextBackground = kAutoColor;
    COLORREF modeColor = kAutoColor;
    CharFormat rangeStartFormat{};
    CharFormat rangeEndFormat{};
    // While the window paints: the part of it that needs painting (client pixels; not owned).
    // Null paints the whole text area.
    HRGN updateRegion = nullptr;

private:
    void WriteSwitch(int n, bool value) {
        if (n >= 0 && n < kSwitchCount)
            switches_[n] = value ? 1 : 0;
    }
    void PushEntry(int n, bool value);
    void SortSections();

    TList paragraphs_;
    // Table ranges met so far and, for each, its rows in order; cleared when paragraphs move.
    std::vector<DocRange> tableRanges_;
    std::vector<std::vector<TTableRow*>> tableRows_;
    std::int32_t storyCounts_[Story::Count] = {};
    TList sections_;
    TList sortedSections_;
    std::vector<std::unique_ptr<TField>> objects_;
    std::vector<std::unique_ptr<TShape>> ownedShapes_;
    std::uint8_t switches_[kSwitchCount] = {};
    std::uint16_t* switchStack_ = nullptr;
    int stackCapacity_ = 0;  // bytes
    int stackTop_ = 0;       // bytes
    std::uint8_t modified_ = 0;
    std::uint8_t hasPositionedShapes_ = 0;  // valid while switch 172 is set
    int zoom_ = 100;
    int effectiveZoom_ = 100;
    int zoomedPpiX_ = 96;
    int zoomedPpiY_ = 96;
};

// Pushes a temporary flag (set, or cleared) for the life of the scope.
class FlagPush {
public:
    FlagPush(TDoc& document, int flag, bool set = true) : document_(document) {
        if (set)
            document_.PushFlag(flag);
        else
            document_.PushFlagCleared(flag);
    }
    ~FlagPush() { document_.PopFlag(); }
    FlagPush(const FlagPush&) = delete;
    FlagPush& operator=(const FlagPush&) = delete;

private:
    TDoc& document_;
};

// The paragraph's outline level: 0-8 a heading's, 9 body text.
int OutlineLevelOf(const TDoc& document, int paragraph);

// The section of a laid-out page, installed by the layout engine (pages are its records).
using PageSectionLookup = TSection* (*)(TDoc& document, int page);
void SetPageSectionLookup(PageSectionLookup lookup);
// The paragraph of the reference mark that a note paragraph belongs to, -1 when unknown;
// installed by the document-object unit.
using NoteReferenceLookup = int (*)(TDoc& document, int paragraph);
void SetNoteReferenceLookup(NoteReferenceLookup lookup);
// The text range a document object (a field handle) encloses; false when unknown. Installed by
// the document-object unit.
using ObjectRangeLookup = bool (*)(TDoc& document, std::uint32_t object, DocRange& out);
void SetObjectRangeLookup(ObjectRangeLookup lookup);
// Gives a laid-out page back to the layout engine's pools; while the program terminates only
// the records go (terminating set). Installed by the layout engine.
using PageReleaser = void (*)(TDoc& document, void* page, bool terminating);
void SetPageReleaser(PageReleaser releaser);

}  // namespace model
