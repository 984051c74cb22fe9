// Parsing speed of the XML reader on a generated WordprocessingML body of about 20 MB.
#include <benchmark/benchmark.h>

#include <string>

#include "files/XML.h"
#include "files/XmlReader.h"

namespace {

// The size is tested only before each paragraph, so the text overshoots targetSize by at most one
// paragraph plus the closing tags.
std::string MakeDocument(std::size_t targetSize) {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (int i = 0; doc.size() < targetSize; ++i) {
        // Attributes, empty elements, entities and two- and three-byte UTF-8 characters in each
        // paragraph make the parser do more than copy plain text.
        doc += "<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\"><w:pPr><w:pStyle w:val=\"Normal\"/>"
               "<w:spacing w:before=\"120\" w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/><w:jc w:val=\"both\"/>"
               "</w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:b/><w:sz w:val=\"24\"/>"
               "</w:rPr><w:t xml:space=\"preserve\">Paragraph ";
        doc += std::to_string(i);
        doc += " holds ordinary running text &amp; a few entities &lt;like these&gt;, some caf\xC3\xA9 cr\xC3\xA8me "
               "and an em dash \xE2\x80\x94 as real documents do. </w:t></w:r><w:r><w:t>A second run closes it.</w:t>"
               "</w:r></w:p>\r\n";
    }
    doc += "</w:body></w:document>";
    return doc;
}

void BM_ParseXml20MB(benchmark::State& state) {
    // 20u << 20 is 20,971,520 bytes, built once before the loop and so not timed.
    const std::string doc = MakeDocument(20u << 20);
    // This flag outlives the function, so it is set back to false after the loop for whatever
    // parses next.
    XmlTrimText = true;
    for (auto _ : state) {
        TXML* root = ParseXml(doc);
        benchmark::DoNotOptimize(root);
        // Releasing the tree and the attributes is left out of the timing, yet must happen each
        // round or memory would grow with the iterations.
        state.PauseTiming();
        FreeXmlTree(root);
        ClearXmlAttrs();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(doc.size()));
    XmlTrimText = false;
}
BENCHMARK(BM_ParseXml20MB)->Unit(benchmark::kMillisecond);

}  // namespace
