#include "panels/FindPage.h"

#include <algorithm>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "docwindow/DocForm.h"
#include "framework/FileUtils.h"
#include "framework/HyperBox.h"
#include "framework/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "panels/ControlBrd.h"
#include "platform/Time.h"
#include "proofing/FindPanel.h"
#include "proofing/FindReplaceForm.h"
#include "shell/DocDisp.h"
#include "shell/Options.h"

namespace panels {

namespace {

constexpr int kCollectSliceMs = 40;
constexpr std::uint64_t kRebuildPauseMs = 1000;

std::u16string Back(std::uint32_t colour) {
    const std::string digits = std::to_string(colour);
    return std::u16string(1, hyper::BackColor) + Utf8ToWide(digits) + hyper::BackColor;
}

std::vector<model::TDoc*> OpenDocuments() {
    return DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
}

bool FindWindowShown() {
    return proofing::FindReplaceFormExists() && proofing::FindReplaceForm().HasWindow() &&
           IsWindowVisible(proofing::FindReplaceForm().Handle());
}

}  // namespace

std::u16string FindResultsText(const std::vector<FindResultsBlock>& blocks, bool multiDocument, bool more,
                               std::uint32_t alternate, std::uint32_t panel) {
    std::u16string text;
    for (const FindResultsBlock& block : blocks) {
        if (block.matches == 0)
            continue;
        if (multiDocument) {
            if (!text.empty())
                text += hyper::Rule;
            text += u"\r";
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
        if (!multiDocument || !block.collapsed) {
            if (block.matches > kMaxListedMatches) {
                text += u"Too many matches.\r";
            } else {
                for (std::size_t i = 0; i < block.texts.size(); ++i) {
                    if (i > 0)
                        text += u"\r";
                    text += Back(i % 2 == 0 ? alternate : panel);
                    text += Utf8ToWide(std::to_string(i + 1)) + u".\u00A0";
                    // A display text cut inside its context leaves a bold or grey switch open:
                    // it ends with the row.
                    std::u16string row = block.texts[i];
                    for (char16_t mark : {hyper::Bold, hyper::Grey})
                        if (std::count(row.begin(), row.end(), mark) % 2 != 0)
                            row += mark;
                    text += hyper::MakeLink(1000 + block.documentIndex, static_cast<int>(i), row);
                    if (more)
                        text += hyper::MakeLink(10000 + block.documentIndex, static_cast<int>(i),
                                                std::u16string(1, hyper::Image) + u"21" + hyper::Image);
                }
            }
            if (multiDocument)
                text += u"\r" + Back(panel);
        }
        text += u"\r";
    }
    return text;
}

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

bool FindSelectAllEnabled(bool complete, const std::vector<FindResultsBlock>& blocks) {
    return complete && std::any_of(blocks.begin(), blocks.end(), [](const FindResultsBlock& b) {
               return b.matches >= 1 && b.matches <= kMaxListedMatches;
           });
}

void BuildFindResultsPage(proofing::TFindPanel& panel, model::TDoc* active) {
    if (panel.Busy)
        return;
    panel.Ready = false;
    const std::vector<model::TDoc*> open = OpenDocuments();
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
    const int shownScope = panel.Scope == 2 ? static_cast<int>(scopes.size()) - 1 : panel.Scope;
    if (panel.ScopeBox->GetItemIndex() != shownScope)
        panel.ScopeBox->SetItemIndex(shownScope);
    else
        panel.Scope = panel.ScopeBox->GetItemIndex() == static_cast<int>(scopes.size()) - 1 ? 2
                                                                                              : panel.ScopeBox->GetItemIndex();

    const bool windowShown = FindWindowShown();
    panel.FindBox->SetEnabled(!windowShown);
    panel.ScopeBox->SetEnabled(!windowShown);
    std::u16string text;
    std::vector<FindResultsBlock> blocks;
    bool complete = true;
    int total = 0;
    const std::uint64_t now = GetTickCount64();
    const std::u16string findText = panel.FindBox->GetTextW();
    if (windowShown) {
        text = Utf8ToWide(kFindUnavailable);
    } else if (!findText.empty()) {
        const std::vector<model::TDoc*> documents =
            proofing::GetSearchDocuments(panel.Scope, active, DocDispatcherExists() ? DocDispatcher().selectedDocuments
                                                                                    : std::vector<model::TDoc*>{},
                                         open);
        // A new text (once typing paused) or a new scope starts the collection again.
        if (findText != panel.CollectedText || panel.Edits.RebuildDue(now)) {
            panel.Edits.Rebuilt();
            panel.CollectedText = findText;
            panel.CollectStart = now;
            panel.Results.clear();
        }
        for (model::TDoc* document : documents) {
            proofing::TFindResults& results = panel.ResultsOf(*document);
            if (results.ResumePar >= 0)
                proofing::CollectResults(*document, results, findText, kCollectSliceMs);
            complete = complete && results.ResumePar < 0;
            FindResultsBlock block;
            block.documentIndex = static_cast<int>(std::find(open.begin(), open.end(), document) - open.begin());
            block.name = ExtractFileNameW(document->fileName);
            block.matches = static_cast<int>(results.Found.size());
            block.collapsed = results.Collapsed;
            if (block.matches <= kMaxListedMatches)
                block.texts = results.Texts;
            total += block.matches;
            blocks.push_back(std::move(block));
        }
        if (complete)
            text = total > 0 ? FindResultsText(blocks, panel.Scope != 0, proofing::FindReplaceFormExists() &&
                                                                             proofing::FindReplaceForm().More,
                                               GetAlternateRowColour(), commands::BarBackground)
                             : u"No matches.";
        else if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();  // the next pass collects on
    }
    panel.ResultsLabel->SetText(
        FindResultsCaption(!findText.empty() && !windowShown, complete, total, now - panel.CollectStart));
    if ((complete || windowShown) && panel.ResultsBox->Text != text) {
        panel.ResultsBox->Text = text;
        panel.ResultsBox->UpdateColors();
        if (panel.ResultsBox->Width() > 0)
            panel.ResultsBox->LayoutText(0, &panel.ResultsScroll);
        panel.ResultsBox->Invalidate();
    }
    panel.SelectAllBtn->SetEnabled(!windowShown && FindSelectAllEnabled(complete, blocks));
    panel.ReplaceAllBtn->SetEnabled(!windowShown && complete && total > 0);
    panel.LastRebuild = now;
    panel.Ready = true;
}

void FindResultLink(proofing::TFindPanel& panel, int tag, int value) {
    const std::vector<model::TDoc*> open = OpenDocuments();
    auto documentAt = [&](int index) -> model::TDoc* {
        return index >= 0 && index < static_cast<int>(open.size()) ? open[static_cast<std::size_t>(index)] : nullptr;
    };
    if (tag == 50) {
        if (model::TDoc* document = documentAt(value))
            panel.ResultsOf(*document).Collapsed = !panel.ResultsOf(*document).Collapsed;
        panel.ResultsBox->Text.clear();
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
        return;
    }
    if (tag < 1000 || tag >= 10000)
        return;
    model::TDoc* document = documentAt(tag - 1000);
    if (!document)
        return;
    const proofing::TFindResults& results = panel.ResultsOf(*document);
    if (value < 0 || value >= static_cast<int>(results.Found.size()))
        return;
    const model::DocRange& range = results.Found[static_cast<std::size_t>(value)];
    document->SetSelection(range.start.paragraph, range.start.offset, 0, range.end.offset, range.end.paragraph);
    document->cursor = range.end;
    document->ScrollToCaret(2);
    document->Repaint();
    if (docwindow::TDocForm* form = docwindow::DocFormOf(*document))
        if (form->HasWindow())
            form->TakeFocus();
}

bool ShowFindPage() {
    const TOptions& o = Options();
    commands::TCommandManager& manager = commands::CommandManager();
    if (!o.ControlBoard[0]) {
        if (!manager.IsCommandEnabled(6500))
            return false;
        manager.ExecuteCommand(6500);
    }
    if (Options().DisabledCBPages & (1u << kFindPage))
        manager.ExecuteCommand(6420 + kFindPage);
    ShowControlBoardPage(kFindPage);
    if (auto* panel = dynamic_cast<proofing::TFindPanel*>(BoardPageControl(kFindPage)))
        if (panel->FindBox->HasWindow())
            panel->FindBox->TakeFocus();
    return true;
}

}  // namespace panels
