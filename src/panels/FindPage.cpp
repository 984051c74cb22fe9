/*
 * Collects the matches of the page's find text a slice at a time and shows them as a list of links
 * that act on the documents. BuildFindResultsPage runs once per refresh: it compares the text and
 * options with those last collected, gathers a little more, and asks for another refresh until all
 * searched documents are done. The links it writes carry a document number and a result number,
 * which FindResultLink and the hover and hint handlers turn back into ranges kept in the panel. A
 * pending edit, held in panel.Edits, blocks choosing and hovering until the results are collected
 * anew. ConnectFindPage ties the controls to these functions.
 */
#include "panels/FindPage.h"

#include <algorithm>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "editing/UndoHistory.h"
#include "layout/CaretScrolling.h"
#include "framework/FileUtils.h"
#include "framework/forms/Hints.h"
#include "framework/controls/HyperBox.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "panels/ControlBrd.h"
#include "platform/Controls.h"
#include "platform/Keyboard.h"
#include "platform/Time.h"
#include "proofing/find/FindOperations.h"
#include "proofing/find/FindPanel.h"
#include "proofing/find/FindPattern.h"
#include "proofing/find/FindReplaceForm.h"
#include "shell/documents/DocDisp.h"
#include "shell/settings/Options.h"

namespace panels {

namespace {

// The time one CollectResults call gets for one document. A pass gives it to every unfinished
// document in turn, so three of them can take about 120 ms together.
constexpr int kCollectSliceMs = 40;
constexpr std::uint64_t kRebuildPauseMs = 1000;

// The colour goes between two marks as decimal digits, so 255 becomes mark, "255", mark.
std::u16string Back(std::uint32_t colour) {
    const std::string digits = std::to_string(colour);
    return std::u16string(1, hyper::BackColor) + Utf8ToWide(digits) + hyper::BackColor;
}

// A document's position in this list is the number its result links carry, so building the links
// and resolving them must both go through this function. Without a dispatcher the list is empty.
std::vector<model::TDoc*> OpenDocuments() {
    return DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
}

// Leaves the header or footer being edited in a document (the command of the View menu, run
// on that document).
void LeaveHeaderFooter(model::TDoc& document) {
    // Outside a header or footer nothing may run here, since the direct call further down is a
    // toggle and would enter the mode instead.
    if (!document.IsEditingHeaderFooter())
        return;
    // The command acts on the target document, which need not be the active one, so the target is
    // pushed first and must be popped again afterwards.
    commands::TCommandManager& manager = commands::CommandManager();
    manager.PushCommandTargetDoc(&document);
    manager.ExecuteCommand(7200);
    manager.PopCommandTargetDoc();
    // If the command did not end the mode, it is toggled off directly.
    if (document.IsEditingHeaderFooter())
        document.ToggleHeaderFooterMode(0, document.cursor.page, nullptr);
}

// History 0 holds find texts and history 1 replacement texts. Without the find window there is no
// history to add to.
void AddFindTextToHistory(const proofing::TFindPanel& panel) {
    if (proofing::FindReplaceFormExists())
        proofing::FindReplaceForm().AddToHistory(0, panel.FindBox->GetTextW());
}

// After an action the results are collected again at once.
void ActionDone(proofing::TFindPanel& panel) {
    panel.Edits.Rebuilt();
    // With the remembered text emptied, a non-empty find text differs from it, and the next pass
    // takes the restart branch in BuildFindResultsPage.
    panel.CollectedText.clear();
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
    docwindow::FocusActiveDocumentWindow();
}

// The replacement text of the page: the window's Replace with box, which the page's box feeds.
std::u16string PageReplaceText(const proofing::TFindPanel& panel) {
    if (proofing::FindReplaceFormExists() && proofing::FindReplaceForm().ReplaceCmbBx)
        return proofing::FindReplaceForm().ReplaceCmbBx->GetTextW();
    return panel.ReplaceBox->GetTextW();
}

// With More, a ticked find Format box and a format set, an empty find text searches the format.
bool FormatOnlySearch() {
    if (!proofing::FindReplaceFormExists())
        return false;
    proofing::TFindReplaceForm& window = proofing::FindReplaceForm();
    return window.More && window.FindFmtChkBx && window.FindFmtChkBx->Checked() &&
           !proofing::IsFindFormatEmpty(proofing::FindFormat());
}

// A cheap mark of a document's text: its paragraphs' lengths and its undo history's position.
// Results collected under another mark no longer fit the text.
std::uint64_t TextStamp(model::TDoc& document) {
    // Each step multiplies before adding, so the order of the paragraphs counts too: lengths 3 and
    // 5 give (2 * 1000003 + 3) * 1000003 + 5, while 5 and 3 give another value. Overflow simply
    // wraps, as the type is unsigned.
    std::uint64_t stamp = static_cast<std::uint64_t>(document.ParagraphCount());
    for (int i = 0; i < document.ParagraphCount(); ++i)
        stamp = stamp * 1000003u + static_cast<std::uint64_t>(document.ParLength(i));
    const editing::DocHistory& history = editing::HistoryOf(document);
    // The lengths miss an edit that keeps them, such as one letter typed over another; the
    // history's position and its last operation are mixed in for that. The operation's address
    // serves purely as an identity and is never followed later.
    stamp = stamp * 1000003u + static_cast<std::uint64_t>(history.lastDone + 1);
    if (const editing::TOperation* last = editing::OperationAt(document, history.lastDone))
        stamp = stamp * 1000003u + reinterpret_cast<std::uintptr_t>(last) + static_cast<std::uint64_t>(last->Count());
    return stamp;
}

bool FindWindowShown() {
    // The order of the tests matters: the form is asked for after it is known to exist, and its
    // handle after it is known to have a window.
    return proofing::FindReplaceFormExists() && proofing::FindReplaceForm().HasWindow() &&
           IsWindowVisible(proofing::FindReplaceForm().Handle());
}

}  // namespace

// Turns the blocks into markup whose links are told apart by their tag: 50 for a document header,
// 1000 plus the document index for a result, 10000 plus the index for its Replace image. The third
// result of document 2 thus has tag 1002 and value 2, and its image tag 10002. The ranges stay
// apart as long as document indexes are below 9000.
std::u16string FindResultsText(const std::vector<FindResultsBlock>& blocks, bool multiDocument, bool more,
                               std::uint32_t alternate, std::uint32_t panel) {
    std::u16string text;
    for (const FindResultsBlock& block : blocks) {
        // A document without matches is left out, but the others keep their numbers, because the
        // links use the block's own index and not its place in the list.
        if (block.matches == 0)
            continue;
        if (multiDocument) {
            if (!text.empty())
                text += hyper::Rule;
            text += u"\r";
            // The box and the name are separate links with the same tag and value, so a click on
            // either folds or unfolds the document.
            text += hyper::MakeLink(50, block.documentIndex,
                                    std::u16string(1, block.collapsed ? hyper::Collapse : hyper::Expand));
            text += hyper::MakeLink(50, block.documentIndex,
                                    std::u16string(1, hyper::Bold) + block.name + hyper::Bold);
            text += std::u16string(1, hyper::Grey) + u" (" + Utf8ToWide(std::to_string(block.matches)) + u")" +
                    hyper::Grey;
            if (!block.collapsed)
                text += u":";
            text += u"\r";
        }
        // The collapsed state counts just where headers are shown; with a single document there
        // would be no header to unfold it again.
        if (!multiDocument || !block.collapsed) {
            // Above the limit the caller leaves texts empty, so the count, not the texts, has to
            // decide here.
            if (block.matches > kMaxListedMatches) {
                text += u"Too many matches.\r";
            } else {
                for (std::size_t i = 0; i < block.texts.size(); ++i) {
                    if (i > 0)
                        text += u"\r";
                    // Rows alternate in colour, the first one taking the alternate colour. The
                    // number shown starts at 1, while the link's value below starts at 0 and
                    // indexes Found directly.
                    text += Back(i % 2 == 0 ? alternate : panel);
                    text += Utf8ToWide(std::to_string(i + 1)) + u".\u00A0";
                    // A display text cut inside its context leaves a bold or grey switch open:
                    // it ends with the row.
                    std::u16string row = block.texts[i];
                    for (char16_t mark : {hyper::Bold, hyper::Grey})
                        if (std::count(row.begin(), row.end(), mark) % 2 != 0)
                            row += mark;
                    text += hyper::MakeLink(1000 + block.documentIndex, static_cast<int>(i), row);
                    // The image is a link of its own, so a click on it replaces the result while a
                    // click on the row merely selects it.
                    if (more)
                        text += hyper::MakeLink(10000 + block.documentIndex, static_cast<int>(i),
                                                std::u16string(1, hyper::Image) + u"21" + hyper::Image);
                }
            }
            // The last row's colour would otherwise run on into the next document's header.
            if (multiDocument)
                text += u"\r" + Back(panel);
        }
        text += u"\r";
    }
    return text;
}

// While the collection runs, the dots move one phase every 300 ms: at 700 ms, 700 / 300 is 2, and
// 12 matches so far read "Results (12  ...):". The phases are equally long, so the caption does
// not change its length as they move. A count of zero is not written.
std::string FindResultsCaption(bool haveResults, bool complete, int total, std::uint64_t elapsedMs) {
    if (!haveResults)
        return "Results:";
    if (!complete) {
        static constexpr const char* kPhases[] = {"...  ", " ... ", "  ...", " ... "};
        return "Results (" + (total > 0 ? std::to_string(total) : std::string()) + kPhases[(elapsedMs / 300) % 4] +
               "):";
    }
    return total > 0 ? "Results (" + std::to_string(total) + "):" : "Results:";
}

// Case and word matching are stated either way, wildcards and format only when on. With no option
// set the line reads "Search options: any case, parts of words."
std::u16string FindOptionsSummary(std::uint8_t options, bool formatSearch) {
    std::string line = "Search options: ";
    line += (options & proofing::kFindExactMatch) != 0 ? "exact case" : "any case";
    line += (options & proofing::kFindWholeWords) != 0 ? ", whole words" : ", parts of words";
    if ((options & proofing::kFindWildcards) != 0)
        line += ", wildcards";
    if (formatSearch)
        line += ", format";
    return std::u16string(1, hyper::Grey) + Utf8ToWide(line + ".") + hyper::Grey + u"\r";
}

// One document with a listable number of matches is enough. SelectAllFindResults collapses the
// selection in documents with none or too many.
bool FindSelectAllEnabled(bool complete, const std::vector<FindResultsBlock>& blocks) {
    return complete && std::any_of(blocks.begin(), blocks.end(), [](const FindResultsBlock& b) {
               return b.matches >= 1 && b.matches <= kMaxListedMatches;
           });
}

// One pass over the page, meant to be repeated: it brings the controls in line with the current
// state, restarts or continues the collection, and replaces the list once the collection is
// complete. The caller need not know whether anything changed, since each part compares before it
// acts.
void BuildFindResultsPage(proofing::TFindPanel& panel, model::TDoc* active) {
    // ReplaceAllFindResults sets Busy while it changes documents; a refresh in the middle of that
    // must not touch the results.
    if (panel.Busy)
        return;
    // Until the end of the pass, result links and hovering are ignored, because the results may be
    // partly rebuilt.
    panel.Ready = false;
    const std::vector<model::TDoc*> open = OpenDocuments();
    // Scope 0 is the current document, 1 the selected ones and 2 all of them. Scope 1 has no row
    // in the box unless two documents are open, so it falls back to 0.
    if (panel.Scope == 1 && open.size() <= 1)
        panel.Scope = 0;
    // The scope box, rebuilt only when it does not match.
    std::vector<std::string> scopes = {"Search current document"};
    if (open.size() >= 2)
        scopes.push_back("Search selected documents");
    scopes.push_back("Search all documents");
    bool same = panel.ScopeBox->Items.Count() == static_cast<int>(scopes.size());
    for (std::size_t i = 0; same && i < scopes.size(); ++i)
        same = panel.ScopeBox->Items.Get(static_cast<int>(i)) == scopes[i];
    if (!same) {
        panel.ScopeBox->Items.Clear();
        for (const std::string& scope : scopes)
            panel.ScopeBox->Items.Add(scope);
    }
    // Scope 2 is the last row, whose number varies: row 1 when fewer than two documents are open,
    // row 2 otherwise.
    const int shownScope = panel.Scope == 2 ? static_cast<int>(scopes.size()) - 1 : panel.Scope;
    if (panel.ScopeBox->GetItemIndex() != shownScope)
        panel.ScopeBox->SetItemIndex(shownScope);
    else
        panel.Scope = panel.ScopeBox->GetItemIndex() == static_cast<int>(scopes.size()) - 1 ? 2
                                                                                              : panel.ScopeBox->GetItemIndex();

    const bool windowShown = FindWindowShown();
    // The result marks show only while the window is hidden.
    if (windowShown != panel.WindowShown) {
        panel.WindowShown = windowShown;
        for (model::TDoc* document : open)
            document->ScheduleRepaint(0);
        // The active document is asked separately because the open list is empty when there is no
        // dispatcher.
        if (active)
            active->ScheduleRepaint(0);
    }
    panel.FindBox->SetEnabled(!windowShown);
    panel.ReplaceBox->SetEnabled(!windowShown);
    panel.OptionsButton->SetEnabled(!windowShown);
    for (TCheckBox* format : panel.FormatBoxes)
        format->SetEnabled(!windowShown);
    panel.ScopeBox->SetEnabled(!windowShown);
    std::u16string text;
    std::vector<FindResultsBlock> blocks;
    bool complete = true;
    int total = 0;
    const std::uint64_t now = GetTickCount64();
    // The options a command may have changed; the replace box follows the window's More.
    proofing::AdoptStoredFindOptions();
    panel.ShowReplace(proofing::FindReplaceFormExists() && proofing::FindReplaceForm().More);
    panel.CopyHistories();
    const std::u16string findText = panel.FindBox->GetTextW();
    if (windowShown)
        text = Utf8ToWide(kFindUnavailable);
    else
        text = FindOptionsSummary(proofing::FindOptions() & ~proofing::kFindBackward, FormatOnlySearch());
    // Nothing to search for yet: the page asks for a text, as the window would.
    if (!windowShown && findText.empty() && !FormatOnlySearch()) {
        const proofing::TFindReplaceForm* window =
            proofing::FindReplaceFormExists() ? &proofing::FindReplaceForm() : nullptr;
        text += Utf8ToWide(proofing::SpecifyFindTextMessage(
            window && window->More, window && window->FindFmtChkBx && window->FindFmtChkBx->Checked()));
    }
    if (!windowShown && (!findText.empty() || FormatOnlySearch())) {
        const std::vector<model::TDoc*> documents =
            proofing::GetSearchDocuments(panel.Scope, active, DocDispatcherExists() ? DocDispatcher().selectedDocuments
                                                                                    : std::vector<model::TDoc*>{},
                                         open);
        // The direction is masked out because the list holds all matches anyway; turning it round
        // in the window must not start a new collection.
        const std::uint8_t options = proofing::FindOptions() & ~proofing::kFindBackward;
        // A new text, new options or a new scope start the collection again once typing paused.
        const bool paused = panel.Edits.LastEditTick == 0 || panel.Edits.RebuildDue(now);
        // Until the pause is over, this pass neither restarts nor collects, so a later pass has to
        // be arranged.
        if (!paused)
            panel.RefreshAfterPause(now);
        if (paused && (findText != panel.CollectedText || options != panel.CollectedOptions ||
                       panel.Edits.LastEditTick != 0)) {
            for (model::TDoc* document : documents)
                document->ClearFindResultsHighlight();
            // Open documents outside the present scope may still carry marks of the earlier
            // search.
            for (model::TDoc* document : open)
                document->ClearFindResultsHighlight();
            panel.Edits.Rebuilt();
            panel.CollectedText = findText;
            panel.CollectedOptions = options;
            panel.CollectStart = now;
            // The collapsed states are kept in the results, so a new search also forgets which
            // documents were folded.
            panel.Results.clear();
            // A text that does not compile is told in the list.
            int position = 1;
            // The message outlives this pass and is replaced at the next restart. While it is set,
            // no document is searched.
            panel.PatternMessage.clear();
            if (!proofing::CompilePattern(proofing::FindRoot(), findText, position,
                                          (options & proofing::kFindWildcards) != 0, false))
                panel.PatternMessage = std::string(proofing::kFindPatternInvalid) +
                                       (proofing::PatternError().empty() ? "" : "\r\r" + proofing::PatternError());
        }
        // FindPageHighlights reads this list to decide whether a document shows its result marks.
        panel.Searched.assign(documents.begin(), documents.end());
        // Results of documents no longer searched (or closed) go.
        panel.Results.erase(std::remove_if(panel.Results.begin(), panel.Results.end(),
                                           [&](const auto& entry) {
                                               return std::find(documents.begin(), documents.end(), entry.first) ==
                                                      documents.end();
                                           }),
                            panel.Results.end());
        for (model::TDoc* document : documents) {
            // Leaving here keeps complete true and total at 0, so the page counts as finished and
            // the message is shown instead of a list.
            if (!panel.PatternMessage.empty())
                break;
            proofing::TFindResults& results = panel.ResultsOf(*document);
            // The document was edited since its results were collected: they are collected
            // again once the edits paused.
            if (results.ResumePar < 0 && results.TextStamp != 0) {
                // This applies to finished results alone: ResumePar is negative once all are in,
                // and the stamp is taken at that moment.
                const std::uint64_t stamp = TextStamp(*document);
                if (stamp != results.TextStamp) {
                    // The new stamp is stored at once so that one edit is reported once. Otherwise
                    // each pass would report it again and the pause would never end.
                    results.TextStamp = stamp;
                    document->ClearFindResultsHighlight();
                    panel.Edits.Edited(now);
                    panel.RefreshAfterPause(now);
                }
            }
            if (results.ResumePar >= 0 && paused) {
                // ResumePar tells where the next slice goes on, and turns negative when the
                // document is done.
                proofing::CollectResults(*document, results, findText, kCollectSliceMs);
                // The results are marked in the document once they are all in.
                if (results.ResumePar < 0) {
                    results.TextStamp = TextStamp(*document);
                    // The old ranges are removed first, then the new ones are added at the end one
                    // by one, which keeps them in the order of Found.
                    document->findResults.fragment.SetCount(0);
                    for (const model::DocRange& range : results.Found)
                        model::InsertFragmentRange(document->findResults.fragment,
                                                   document->findResults.fragment.Count(), range);
                    document->findResults.current = !results.Found.empty();
                    document->ScheduleRepaint(100);
                }
            }
            // One unfinished document keeps the whole page incomplete, even if the others are
            // done.
            complete = complete && results.ResumePar < 0;
            FindResultsBlock block;
            // A document that is not in the open list gets the list's size as its index, which the
            // link functions reject as out of range.
            block.documentIndex = static_cast<int>(std::find(open.begin(), open.end(), document) - open.begin());
            block.name = ExtractFileNameW(document->fileName);
            block.matches = static_cast<int>(results.Found.size());
            block.collapsed = results.Collapsed;
            // Beyond the limit the texts would not be shown, so the copy is spared.
            if (block.matches <= kMaxListedMatches)
                block.texts = results.Texts;
            total += block.matches;
            blocks.push_back(std::move(block));
        }
        if (!panel.PatternMessage.empty())
            text += Utf8ToWide(panel.PatternMessage);
        else if (complete)
            text += total > 0 ? FindResultsText(blocks, panel.Scope != 0, proofing::FindReplaceFormExists() &&
                                                                             proofing::FindReplaceForm().More,
                                               GetAlternateRowColour(), commands::BarBackground)
                             : u"No matches.";
        else if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();  // the next pass collects on
    }
    panel.ResultsLabel->SetText(
        FindResultsCaption(!findText.empty() && !windowShown, complete, total, now - panel.CollectStart));
    // While collecting, the former list stays in place instead of flickering through partial ones.
    // An unchanged text is not laid out again either.
    if ((complete || windowShown) && panel.ResultsBox->Text != text) {
        panel.ResultsBox->Text = text;
        panel.ResultsBox->UpdateColors();
        if (panel.ResultsBox->Width() > 0)
            panel.ResultsBox->LayoutText(0, &panel.ResultsScroll);
        panel.ResultsBox->Invalidate();
    }
    panel.SelectAllBtn->SetEnabled(!windowShown && FindSelectAllEnabled(complete, blocks));
    // Unlike selecting, replacing has no upper limit on the number of matches.
    panel.ReplaceAllBtn->SetEnabled(!windowShown && complete && total > 0);
    panel.LastRebuild = now;
    panel.Ready = true;
}

// Decodes a link: tag 1002 with value 4 is the fifth result of the third open document, and tag
// 10002 replaces that same result. Tags between the known ranges do nothing.
void FindResultLink(proofing::TFindPanel& panel, int tag, int value) {
    const std::vector<model::TDoc*> open = OpenDocuments();
    auto documentAt = [&](int index) -> model::TDoc* {
        return index >= 0 && index < static_cast<int>(open.size()) ? open[static_cast<std::size_t>(index)] : nullptr;
    };
    if (tag == 50) {
        if (model::TDoc* document = documentAt(value))
            panel.ResultsOf(*document).Collapsed = !panel.ResultsOf(*document).Collapsed;
        // The box is rewritten only when its text differs, and an emptied text makes sure of that.
        panel.ResultsBox->Text.clear();
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
        return;
    }
    if (tag < 1000 || !panel.Ready)
        return;
    const bool replace = tag >= 10000;
    if (model::TDoc* document = documentAt(tag - (replace ? 10000 : 1000)))
        ChooseFindResult(panel, *document, value, replace);
}

// Activates the document, selects the result, brings it into view and, with replace set, replaces
// it as well. Indexes out of range are ignored.
void ChooseFindResult(proofing::TFindPanel& panel, model::TDoc& document, int index, bool replace) {
    // Not while an edit waits for the results to be collected again.
    const proofing::TFindResults& results = panel.ResultsOf(document);
    if (panel.Edits.LastEditTick != 0 || index < 0 || index >= static_cast<int>(results.Found.size()) ||
        index >= static_cast<int>(results.Matches.size()))
        return;
    // Both ranges are copies, so they stay as they are if the results change during the steps
    // below. Found and Matches run in parallel: the first is what gets selected, the second is
    // remembered as the last match.
    const model::DocRange range = results.Found[static_cast<std::size_t>(index)];
    const model::DocRange whole = results.Matches[static_cast<std::size_t>(index)];
    // A document edited since the search: the results are collected again instead.
    if (range.end.paragraph >= document.ParagraphCount() ||
        range.end.offset > document.ParLength(range.end.paragraph) ||
        whole.end.paragraph >= document.ParagraphCount()) {
        // The edit is dated one full pause back, so the wait counts as over and the next pass can
        // collect at once.
        panel.Edits.Edited(GetTickCount64() - proofing::kResultEditPauseMs);
        return;
    }
    model::TDoc* active = docwindow::ActiveDocument();
    if (active == &document) {
        document.AcceptTemporaryHighlight(false);
    } else {
        // A preview begun by hovering must end in the document it was shown in before another one
        // becomes active.
        if (active)
            active->EndTemporaryHighlight();
        if (DocDispatcherExists())
            DocDispatcher().Activate(document, false);
    }
    AddFindTextToHistory(panel);
    LeaveHeaderFooter(document);
    // Mind the argument order: the start is paragraph then offset, the end is offset then
    // paragraph.
    document.SetSelection(range.start.paragraph, range.start.offset, 0, range.end.offset, range.end.paragraph);
    document.cursor = range.end;
    document.selectionFromFind = 1;
    document.lastMatchRange = whole;
    // The view moves only when the result is not on screen.
    document.ComputeCaretPosition();
    // The caret position is computed first, so the test looks at the new cursor and not at the
    // former one.
    if (!document.IsCaretVisible())
        document.ScrollToCaret(layout::ScrollMode::Centre);
    if (replace) {
        proofing::TFindOperations& operations = proofing::FindOperations();
        if (!operations.Busy) {
            operations.FindText = panel.FindBox->GetTextW();
            operations.ReplaceText = PageReplaceText(panel);
            operations.SetupSearchScope(document);
            operations.Replace(document, true);
        }
        // The replacement may have shifted the ranges behind it. Marking an edit blocks further
        // choices until the results are collected again.
        panel.Edits.Edited(GetTickCount64() - proofing::kResultEditPauseMs);
    }
    document.Repaint();
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
    docwindow::FocusActiveDocumentWindow();
}

// Uses the same scope and selection as BuildFindResultsPage, so that the buttons act on the
// documents the page lists.
std::vector<model::TDoc*> FindPageDocuments(const proofing::TFindPanel& panel, model::TDoc* active) {
    return proofing::GetSearchDocuments(
        panel.Scope, active, DocDispatcherExists() ? DocDispatcher().selectedDocuments : std::vector<model::TDoc*>{},
        OpenDocuments());
}

// Turns the collected results of each document into one selection of many ranges. It works from
// what was collected and does not search itself, so the page has to be up to date.
void SelectAllFindResults(proofing::TFindPanel& panel, const std::vector<model::TDoc*>& documents) {
    for (model::TDoc* document : documents) {
        const proofing::TFindResults& results = panel.ResultsOf(*document);
        const int count = static_cast<int>(results.Found.size());
        // Such a document loses its present selection rather than keeping one that has nothing to
        // do with the search.
        if (count == 0 || count > kMaxListedMatches) {
            document->CollapseSelection(0);
        } else {
            LeaveHeaderFooter(*document);
            document->selection->SetCount(0);
            for (const model::DocRange& range : results.Found)
                model::InsertFragmentRange(*document->selection, document->selection->Count(), range);
            // The cursor goes to the start of the first result, which exists because a count of
            // zero was handled above. The selection is validated after both are set.
            document->cursor = results.Found.front().start;
            document->ValidateSelection();
            document->SelectionChanged();
            document->selectionFromFind = 1;
        }
        document->ScheduleRepaint(0);
    }
    AddFindTextToHistory(panel);
    ActionDone(panel);
}

// Runs a full replace in every document that has results. The collected results decide only which
// documents to visit; FindAll does its own search in each.
void ReplaceAllFindResults(proofing::TFindPanel& panel, const std::vector<model::TDoc*>& documents) {
    proofing::TFindOperations& operations = proofing::FindOperations();
    if (operations.Busy)
        return;
    panel.Busy = true;
    // Both texts are read once, before any document is activated, so that all documents get the
    // same replacement.
    const std::u16string findText = panel.FindBox->GetTextW();
    const std::u16string replaceText = PageReplaceText(panel);
    // Going from last to first leaves the first document with matches active at the end, provided
    // no run stops early.
    for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
        model::TDoc& document = **it;
        if (panel.ResultsOf(document).Found.empty())
            continue;
        if (DocDispatcherExists() && docwindow::ActiveDocument() != &document)
            DocDispatcher().Activate(document, false);
        LeaveHeaderFooter(document);
        // The empty selection and the cursor at the start make the run cover the document from its
        // beginning rather than from where the user was.
        document.SetSelection(0, 0, 0, 0, 0);
        document.cursor = model::DocPosition{};
        // Forward, without a wrap question or a final message.
        std::uint8_t& options = proofing::FindOptions();
        // The options are shared with the find window, so the user's direction is put back right
        // after the run.
        const std::uint8_t saved = options;
        options = static_cast<std::uint8_t>(options & ~proofing::kFindBackward);
        operations.FindText = findText;
        operations.ReplaceText = replaceText;
        operations.SetupSearchScope(document);
        const bool finished = operations.FindAll(document, true, true);
        options = saved;
        document.Repaint();
        // An unfinished run ends the whole action; the remaining documents are not touched.
        if (!finished)
            break;
    }
    panel.Busy = false;
    ActionDone(panel);
}

// Searches forward whatever direction is stored, and restores that direction afterwards. Without a
// document, or during another operation, nothing happens.
void FindNextFromPage(proofing::TFindPanel& panel, model::TDoc* active) {
    proofing::TFindOperations& operations = proofing::FindOperations();
    if (!active || operations.Busy)
        return;
    std::uint8_t& options = proofing::FindOptions();
    const std::uint8_t saved = options;
    options = static_cast<std::uint8_t>(options & ~proofing::kFindBackward);
    operations.FindText = panel.FindBox->GetTextW();
    operations.FindNext(*active);
    options = saved;
    active->Repaint();
}

namespace {

// The document and range of a result link (tag 1000 + the document's index, value the result).
model::TDoc* ResultOfLink(proofing::TFindPanel& panel, int tag, int value, model::DocRange& range) {
    const std::vector<model::TDoc*> open = OpenDocuments();
    // Replace links are accepted too: 1003 and 10003 both mean document 3. A header's tag 50 is
    // refused, and range is left untouched whenever nullptr is returned.
    const int index = tag >= 10000 ? tag - 10000 : tag - 1000;
    if (tag < 1000 || index < 0 || index >= static_cast<int>(open.size()))
        return nullptr;
    model::TDoc* document = open[static_cast<std::size_t>(index)];
    const proofing::TFindResults& results = panel.ResultsOf(*document);
    if (value < 0 || value >= static_cast<int>(results.Found.size()))
        return nullptr;
    range = results.Found[static_cast<std::size_t>(value)];
    return document;
}

// Hovering over a result shows it in its document for a moment; leaving the results ends that.
void HoverResult(proofing::TFindPanel& panel) {
    if (!commands::Shell().Option(commands::CommandOption::ControlBoardHover) || !panel.Ready ||
        panel.Edits.LastEditTick != 0)
        return;
    const THyperBoxHLink* link = panel.ResultsBox->HotLink();
    model::DocRange range{};
    // Headers and Replace images give no document here, so moving onto them ends the preview just
    // as leaving the results does.
    model::TDoc* document =
        link && link->Id >= 1000 && link->Id < 10000 ? ResultOfLink(panel, link->Id, link->Id2, range) : nullptr;
    // The text may have become shorter since the search, so the paragraph is checked before it is
    // shown.
    if (!document || range.end.paragraph >= document->ParagraphCount()) {
        if (model::TDoc* active = docwindow::ActiveDocument())
            active->EndTemporaryHighlight();
        return;
    }
    if (docwindow::ActiveDocument() != document && DocDispatcherExists())
        DocDispatcher().Activate(*document, true);
    // The fragment is borrowed: it is emptied before use, whatever it held, and must be released
    // at the end.
    model::TCompoundFragment* fragment = model::AcquireFragment();
    fragment->SetCount(0);
    model::InsertFragmentRange(*fragment, 0, range);
    document->BeginTemporaryHighlight(*fragment, false);
    model::ReleaseFragment(fragment);
}

}  // namespace

// The handlers keep a plain pointer to the panel, so the panel must live at least as long as its
// controls can call them.
void ConnectFindPage(proofing::TFindPanel& panel) {
    proofing::TFindPanel* page = &panel;
    panel.ResultsBox->OnHotChange = [page](TObject*) { HoverResult(*page); };
    // The arrow over a document's header, the pointing hand over the results.
    panel.ResultsBox->OnLinkCursor = [](std::int32_t id) { return id == 50 ? 1 : 20; };
    panel.ResultsBox->OnLinkHint = [page](THintInfo& info, std::int32_t id, std::int32_t value) {
        if (id >= 10000) {
            info.Text = "Replace";
            return;
        }
        model::DocRange range{};
        model::TDoc* document = ResultOfLink(*page, id, value, range);
        if (!document || range.start.paragraph >= document->ParagraphCount())
            return;
        // The page only where the paragraph has been laid out already.
        std::string where;
        // A copy is used for the layout, and its page and line are read only once the position is
        // known to be laid out.
        model::DocPosition at = range.start;
        const model::TPar* paragraph = document->Paragraph(at.paragraph);
        if (paragraph && paragraph->Lines() && document->EnsurePositionLaidOut(at, false)) {
            if (document->viewMode == 0) {
                where = "Page " + std::to_string(at.page + 1) + "\r\r";
            } else {
                // Without pages: the line counted from the start of the document.
                int line = at.line + 1;
                for (int i = 0; i < at.paragraph; ++i)
                    if (const model::TPar* before = document->Paragraph(i); before && before->Lines())
                        line += before->Lines()->Count();
                where = "Line " + std::to_string(line) + "\r\r";
            }
        }
        info.Text = where + "Click to select item in the document";
    };
    panel.OnResultLink = [page](int tag, int value) { FindResultLink(*page, tag, value); };
    // Setting key to 0 marks the key as handled, so the box does not act on it as well. Ctrl+Home
    // and Ctrl+End stay with the box when the active document has no window, or when Shift or Alt
    // is held.
    panel.FindBox->OnKeyDown = [page](TObject*, WORD& key, TShiftState shift) {
        if (key == VK_RETURN) {
            key = 0;
            FindNextFromPage(*page, docwindow::ActiveDocument());
        } else if (key == VK_ESCAPE) {
            key = 0;
            docwindow::FocusActiveDocumentWindow();
        } else if ((key == VK_HOME || key == VK_END) && (shift & (ssCtrl | ssShift | ssAlt)) == ssCtrl) {
            // Ctrl+Home and Ctrl+End go to the document's start and end, as in the document.
            model::TDoc* active = docwindow::ActiveDocument();
            if (docwindow::TDocForm* window = active ? docwindow::DocFormOf(*active) : nullptr) {
                window->NavigateByKey(key, 4);
                key = 0;
            }
        }
    };
    // Enter stores the text in the replacement history and replaces nothing.
    panel.ReplaceBox->OnKeyDown = [page](TObject*, WORD& key, TShiftState) {
        if (key == VK_RETURN) {
            key = 0;
            if (proofing::FindReplaceFormExists())
                proofing::FindReplaceForm().AddToHistory(1, page->ReplaceBox->GetTextW());
        } else if (key == VK_ESCAPE) {
            key = 0;
            docwindow::FocusActiveDocumentWindow();
        }
    };
    panel.SelectAllBtn->OnClick = [page](TObject*) {
        // A pass runs first so that the selection uses results as recent as possible.
        BuildFindResultsPage(*page, docwindow::ActiveDocument());
        SelectAllFindResults(*page, FindPageDocuments(*page, docwindow::ActiveDocument()));
    };
    panel.ReplaceAllBtn->OnClick = [page](TObject*) {
        ReplaceAllFindResults(*page, FindPageDocuments(*page, docwindow::ActiveDocument()));
    };
}

bool FindPageHighlights(const model::TDoc& document) {
    // The cast gives null both for a missing page and for one of another type. The document is
    // then looked up by address alone.
    auto* panel = dynamic_cast<proofing::TFindPanel*>(BoardPageControl(kFindPage));
    if (!panel || !panel->HasWindow() || !IsWindowVisible(panel->Handle()) || FindWindowShown() ||
        panel->FindBox->GetTextW().empty())
        return false;
    return std::find(panel->Searched.begin(), panel->Searched.end(), &document) != panel->Searched.end();
}

// Opens the board and the page if needed, takes over the find window's text and puts the focus in
// the box. False means that the board is off and its command is disabled.
bool ShowFindPage() {
    const TOptions& o = Options();
    commands::TCommandManager& manager = commands::CommandManager();
    if (!o.ControlBoard[0]) {
        if (!manager.IsCommandEnabled(6500))
            return false;
        manager.ExecuteCommand(6500);
    }
    // The options are asked for again, as the command above may have changed them. Each page has
    // one bit in the mask and one command, numbered from 6420.
    if (Options().DisabledCBPages & (1u << kFindPage))
        manager.ExecuteCommand(6420 + kFindPage);
    ShowControlBoardPage(kFindPage);
    if (auto* panel = dynamic_cast<proofing::TFindPanel*>(BoardPageControl(kFindPage))) {
        // The window's find text (the word at the cursor) comes along, selected.
        if (proofing::FindReplaceFormExists() && proofing::FindReplaceForm().FindCmbBx) {
            const std::u16string text = proofing::FindReplaceForm().FindCmbBx->GetTextW();
            // An empty text would wipe what the page holds, and setting an equal one would gain
            // nothing.
            if (!text.empty() && text != panel->FindBox->GetTextW())
                panel->FindBox->SetTextW(text);
        }
        if (panel->FindBox->HasWindow()) {
            panel->FindBox->TakeFocus();
            // From 0 to -1 selects the whole text, so typing replaces it.
            if (panel->FindBox->EditHandle())
                SendMessageW(panel->FindBox->EditHandle(), EM_SETSEL, 0, -1);
        }
    }
    return true;
}

}  // namespace panels
