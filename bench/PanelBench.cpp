// The Control Board's bookmarks page refreshed with nothing changed, on a 500-page document with
// 2,000 bookmarks: the builder compares and refills nothing. The clip library rescanned with
// nothing changed, 10,000 files in 500 folders (it runs whenever the program is activated).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "model/Document.h"
#include "framework/Utf8.h"
#include "panels/ClipLibrary.h"
#include "model/OutlineState.h"
#include "panels/Headings.h"
#include "panels/ListPages.h"
#include "panels/RevealReport.h"
#include "shell/settings/Options.h"

namespace {

// A page view that keeps its rows as the builder leaves them.
class KeptRows : public panels::ListPageView {
public:
    int RowCount() const override { return static_cast<int>(rows.size()); }
    const void* RowObject(int row) const override { return rows[static_cast<std::size_t>(row)].object; }
    std::u16string RowText(int row) const override { return rows[static_cast<std::size_t>(row)].text; }
    // Copies the whole row vector, so the kept rows do not depend on the builder's own. The object
    // pointers inside are copied as they are, and this view does not own what they point to.
    void Fill(const std::vector<panels::PageRow>& r, bool) override { rows = r; }
    int Selected() const override { return selected; }
    void Select(int row) override { selected = row; }
    int TopRow() const override { return top; }
    void SetTopRow(int row) override { top = row; }
    int VisibleRows() const override { return 30; }
    // The placeholder is stored as a single row with a null object, so RowCount gives 1 while it
    // shows.
    void ShowPlaceholder(const std::u16string& text) override { rows = {{nullptr, text}}; }
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool value) override { enabled = value; }
    void SetReady(bool) override {}
    bool DeletedByKey() const override { return false; }
    void ClearDeletedByKey() override {}
    std::vector<panels::PageRow> rows;
    int selected = -1, top = 0;
    bool enabled = false;
};

model::TDoc& BookmarkedDocument() {
    // The static is set by the lambda on the first call; later calls, and repeated runs of the
    // benchmark body, get the same document, so parsing stays out of the timed loop.
    static model::TDoc* document = [] {
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 ";
        const std::string words(480, 'w');
        for (int i = 0; i < 3830; ++i) {
            rtf += "\\pard ";
            // The even numbers below 3830 give 1,915 bookmarks, and the odd ones below 170 add the
            // missing 85.
            if (i % 2 == 0 || i < 170)  // 2,000 bookmarks
                rtf += "{\\*\\bkmkstart mark" + std::to_string(i) + "}x{\\*\\bkmkend mark" + std::to_string(i) + "}";
            rtf += words + "\\par ";
        }
        rtf += "}";
        auto* doc = new model::TDoc(true);
        // The context gets a pointer and a length into rtf, so the string has to stay alive and
        // unchanged until ReadRtf returns.
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        files::ReadRtf(open);
        doc->cursor.paragraph = 2000;
        return doc;
    }();
    return *document;
}

void BM_BookmarksPageUnchanged(benchmark::State& state) {
    model::TDoc& doc = BookmarkedDocument();
    KeptRows view;
    panels::ListPageFocus focus;
    // The untimed first build fills the empty view; the timed ones then meet rows that already
    // match the document.
    panels::BuildBookmarksPage(view, &doc, focus);
    for (auto _ : state)
        panels::BuildBookmarksPage(view, &doc, focus);
    state.counters["rows"] = static_cast<double>(view.rows.size());
}
BENCHMARK(BM_BookmarksPageUnchanged)->Unit(benchmark::kMicrosecond);

void BM_ClipLibraryRescanUnchanged(benchmark::State& state) {
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time out of each other's folders, and the removal
    // below clears a tree left under the same id.
    const fs::path root = fs::temp_directory_path() / ("quillora-bench-clips-" + std::to_string(getpid()));
    fs::remove_all(root);
    for (int folder = 0; folder < 500; ++folder) {
        // Every 25 folders share a group, which makes 20 groups: folder 26 becomes "Group 1/Folder
        // 26". With 20 files in each of the 500 folders the tree holds 10,000.
        const fs::path path = root / ("Group " + std::to_string(folder / 25)) / ("Folder " + std::to_string(folder));
        fs::create_directories(path);
        for (int file = 0; file < 20; ++file)
            std::ofstream(path / ("clip " + std::to_string(file) + ".rtf")) << "{\\rtf1 clip}";
    }
    Options().ClipLibraryFolder = Utf8ToWide(root.string());
    // This first scan, run after the folder option is set, takes in the new tree untimed, so that
    // the loop measures only scans that find it unchanged.
    panels::ClipLibrary().RescanClipLibrary();
    int changes = 0;
    // The results are added up, so the counter stays 0 as long as no timed scan reports a change.
    for (auto _ : state)
        changes += panels::ClipLibrary().RescanClipLibrary();
    state.counters["changes"] = changes;
    // The benchmark library may call this body several times while it settles the iteration count,
    // so each call releases the clip library and deletes the tree it made.
    panels::FreeClipLibrary();
    fs::remove_all(root);
}
BENCHMARK(BM_ClipLibraryRescanUnchanged)->Unit(benchmark::kMillisecond);
// The document map after a keystroke in a 500-page document with 2,000 headings: the headings are
// read again and compared with the kept list, which stays.
model::TDoc& HeadingDocument() {
    static model::TDoc* document = [] {
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}{\\stylesheet{\\s0 Normal;}"
                          "{\\s1\\outlinelevel0 heading 1;}{\\s2\\outlinelevel1 heading 2;}}\\f0\\fs24 ";
        const std::string words(480, 'w');
        for (int i = 0; i < 2000; ++i) {
            // Levels alternate, and the style number is the level plus one: heading 5 gets level 1
            // and style 2. The \pard before the body text resets the paragraph, so the outline
            // level does not carry over into it.
            const int level = i % 2;
            rtf += "\\pard\\s" + std::to_string(level + 1) + "\\outlinelevel" + std::to_string(level) + " Heading " +
                   std::to_string(i) + "\\par \\pard\\s0 " + words + "\\par ";
        }
        rtf += "}";
        auto* doc = new model::TDoc(true);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        files::ReadRtf(open);
        // Each heading is followed by a body paragraph, about 4,000 in all, so this is halfway
        // down.
        doc->cursor.paragraph = 2000;
        return doc;
    }();
    return *document;
}

void BM_DocMapAfterKeystroke(benchmark::State& state) {
    model::TDoc& doc = HeadingDocument();
    // Builds the kept list before timing, so that even the first timed turn has one to compare
    // with.
    panels::BuildDocMapItems(doc);
    for (auto _ : state) {
        // Stands in for the keystroke: the outline is marked as changed while the text stays the
        // same, so the headings are read again and found equal.
        model::SetOutlineChanged(doc, true);
        benchmark::DoNotOptimize(panels::BuildDocMapItems(doc));
    }
    state.counters["headings"] = static_cast<double>(panels::DocMapItemsOf(doc)->Count());
}
BENCHMARK(BM_DocMapAfterKeystroke)->Unit(benchmark::kMicrosecond);

// The Formatting page's report at the cursor of a 100-page document, analysed afresh each time
// (as after a keystroke).
model::TDoc& FormattedDocument() {
    static model::TDoc* document = [] {
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Sans;}}"
                          "{\\stylesheet{\\s0 Normal;}{\\s1\\b heading 1;}}\\f0\\fs24 ";
        const std::string words(400, 'w');
        // Each paragraph mixes plain, italic, 10 pt sans and bold runs, and every tenth one takes
        // the bold style 1, so the report has several kinds of formatting to describe.
        for (int i = 0; i < 1000; ++i)
            rtf += "\\pard\\s" + std::to_string(i % 10 == 0 ? 1 : 0) + " Part " + std::to_string(i) + " {\\i " +
                   words.substr(0, 40) + "} {\\f1\\fs20 " + words + "} {\\b end}\\par ";
        rtf += "}";
        auto* doc = new model::TDoc(true);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        files::ReadRtf(open);
        // 500 is a multiple of ten, so the cursor stands in a paragraph of style 1.
        doc->cursor.paragraph = 500;
        doc->cursor.offset = 20;
        return doc;
    }();
    return *document;
}

void BM_FormattingReportAtCursor(benchmark::State& state) {
    model::TDoc& doc = FormattedDocument();
    // Clears just these two bits and keeps the other flags, so the result does not depend on how
    // the two were set before.
    Options().GeneralFlags &= ~(panels::kRevealWholeScopeFlag | panels::kRevealDirectOnlyFlag);
    std::size_t size = 0;
    for (auto _ : state) {
        // Has to come before each build: it drops what the document remembers of the last report,
        // which is what makes every turn a fresh analysis.
        doc.revealedFormatting.Forget();
        size = panels::BuildFormattingReport(doc, panels::GetRevealScope(doc)).size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_FormattingReportAtCursor)->Unit(benchmark::kMicrosecond);

}  // namespace
