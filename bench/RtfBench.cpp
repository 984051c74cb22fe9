// Reading speed of the RTF reader on a generated document of about 10 MB of formatted text.
#include <benchmark/benchmark.h>

#include <string>

#include "files/RtfReader.h"
#include "model/Document.h"

namespace {

// Repeats one formatted paragraph into an in-memory RTF text before the timed loop, in which each
// iteration pays for a new document, the parse and the document's destruction.
std::string MakeRtf(std::size_t targetSize) {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}}"
                      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\deftab720\\widowctrl\r\n";
    // The size is tested before each paragraph, so the text can pass the target by up to one
    // paragraph plus the closing brace.
    for (int i = 0; rtf.size() < targetSize; ++i) {
        rtf += "\\pard\\plain\\ql\\li360\\fi-360\\sb120\\sa120\\sl276\\slmult1\\tx720\\tqr\\tx8640\\f0\\fs24 Paragraph ";
        rtf += std::to_string(i);
        rtf += " holds ordinary running text with {\\b bold}, {\\i italic} and {\\ul\\cf1 coloured} words, "
               "caf\\'e9 cr\\'e8me, an em dash \\u8212? and a tab\\tab before the end of a longer line of "
               "text that goes on for a while as real documents do.\\par\r\n";
    }
    rtf += "}";
    return rtf;
}

void BM_ReadRtf10MB(benchmark::State& state) {
    const std::string rtf = MakeRtf(10u << 20);
    for (auto _ : state) {
        model::TDoc document(true);
        files::OpenContext open(document, rtf.data(), rtf.size());
        benchmark::DoNotOptimize(files::ReadRtf(open));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rtf.size()));
}
BENCHMARK(BM_ReadRtf10MB)->Unit(benchmark::kMillisecond);

}  // namespace
