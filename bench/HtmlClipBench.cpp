// Reading speed of the clipboard HTML reader on about 1 MB of clipboard HTML: paragraphs with
// spans of styled text, then a long table (the target is at least 20 MB/s).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "files/OpenContext.h"
#include "formats/html/HtmlClipboard.h"
#include "model/Document.h"

namespace {

std::string MakeClipboardHtml(std::size_t targetSize) {
    std::string html = "<html><head><style>p.note{color:#336699;margin:0 0 6pt 0} td{border:1px solid black}"
                       "</style></head><body>\r\n";
    for (int i = 0; html.size() < targetSize / 2; ++i) {
        html += "<p class=note style=\"text-align:justify\">Paragraph " + std::to_string(i) +
                " holds ordinary running text with <b>bold</b>, <i>italic</i> and <span style=\"color:red;"
                "font-size:14pt\">coloured</span> words, caf&eacute; cr&#232;me &amp; an em dash &#8212; before\r\n"
                "the end of a longer line of text that goes on for a while as real pages do.</p>\r\n";
    }
    html += "<table style=\"width:100%\">\r\n";
    for (int i = 0; html.size() < targetSize; ++i)
        html += "<tr><td>Row " + std::to_string(i) + "</td><td style=\"width:2in\">a cell of text</td>"
                "<td align=right>" + std::to_string(i * 37) + ".00</td></tr>\r\n";
    html += "</table></body></html>";
    return "Version:0.9\r\nStartHTML:0000000035\r\n" + html;
}

void BM_ReadHtmlClipboard1MB(benchmark::State& state) {
    const std::string data = MakeClipboardHtml(1u << 20);
    for (auto _ : state) {
        auto document = std::make_unique<model::TDoc>(true);
        files::OpenContext open(*document, data.data(), data.size());
        benchmark::DoNotOptimize(formats::ReadHtmlClipboard(open));
        state.PauseTiming();  // freeing the document is no part of reading
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_ReadHtmlClipboard1MB)->Unit(benchmark::kMillisecond);

}  // namespace
