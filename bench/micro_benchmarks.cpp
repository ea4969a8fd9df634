// Microbenchmarks of the steps of a run: the codec, the replacement stages of "-nsconfig", and loading a configuration
// document followed by the five lookups of "-nsconfig".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "instconf/commands/placeholder_stream.h"
#include "instconf/commands/product_placeholders.h"
#include "instconf/commands/replace_all.h"
#include "instconf/config/installer_config.h"
#include "instconf/config/page_memory.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

// Repeats one 69-byte line and cuts the text to size, so the last line is usually incomplete.
std::string asciiText(std::size_t size) {
    std::string text;
    while (text.size() < size) text += "  WriteRegStr HKLM \"${UNINSTALL_KEY}\" \"DisplayVersion\" \"${VERSION}\"\r\n";
    text.resize(size);
    return text;
}

// About one line in eight is not ASCII, as in a script with a translated comment or two.
std::string mixedText(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) {
        text += line % 8 == 0 ? "; Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 \xC2\xA9 Northwind \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\r\n"
                              : "  File /r \"dist\\bin\\*.*\"\r\n";
    }
    text.resize(size);
    return encodeText(decodeText(text));  // whole characters only
}

// Only the loop is timed, including the freeing of each result. DoNotOptimize keeps the compiler
// from dropping a call whose result is unused.
void decode(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) benchmark::DoNotOptimize(decodeText(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The text is decoded once, outside the timing. The rate counts UTF-8 bytes, not UTF-16 units, so
// it compares directly with that of decode().
void encode(benchmark::State& state, const std::string& bytes) {
    const WideString text = decodeText(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(encodeText(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_DecodeAscii(benchmark::State& state) { decode(state, asciiText(state.range(0))); }
void BM_DecodeMixed(benchmark::State& state) { decode(state, mixedText(state.range(0))); }
void BM_EncodeAscii(benchmark::State& state) { encode(state, asciiText(state.range(0))); }
void BM_EncodeMixed(benchmark::State& state) { encode(state, mixedText(state.range(0))); }
// Range multiplies by eight by default: 4 KiB, 32 KiB, 256 KiB, 2 MiB and 16 MiB.
BENCHMARK(BM_DecodeAscii)->Range(4 << 10, 16 << 20);
BENCHMARK(BM_DecodeMixed)->Range(4 << 10, 16 << 20);
BENCHMARK(BM_EncodeAscii)->Range(4 << 10, 16 << 20);
BENCHMARK(BM_EncodeMixed)->Range(4 << 10, 16 << 20);

// A script-like text with a placeholder about every 2 KB.
std::string scriptText(std::size_t size) {
    // Appends whole blocks of 2090 bytes, 2048 of filler and a 42-byte placeholder line, so the
    // text usually exceeds size: 64 KiB becomes 32 blocks, 66880 bytes. The callers therefore
    // compute their rate from bytes.size().
    std::string bytes;
    while (bytes.size() < size) bytes += asciiText(2048) + "VIProductVersion \"PRODUCT_VERSION_VALUE\"\r\n";
    return bytes;
}

// Takes the output without copying or storing it, so that the time measured is that of the stages.
struct Discarded final : ByteSink {
    void write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

// Both the largest piece written and the capacity given to the streams. The smallest text, of
// 66880 bytes, goes through in a single write.
constexpr std::size_t pieceSize = 256 << 10;

// Works for a single stage and for the whole stream, as it needs only write and finish. The call
// to finish must follow the last piece: a placeholder may lie across two pieces, and only then is
// the end of the text known.
template <typename Stream>
void writeInPieces(Stream& stream, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) stream.write(bytes.substr(at, pieceSize));
    stream.finish();
}

// One stage, every byte searched.
void BM_ReplaceAllStage(benchmark::State& state) {
    const std::string bytes = scriptText(static_cast<std::size_t>(state.range(0)));
    Discarded output;
    for (auto _ : state) {
        // Built anew for each pass because writeInPieces finishes it; its construction is part of
        // the time.
        ReplaceAll stage("PRODUCT_VERSION_VALUE", "3.2.1.0", output, pieceSize);
        writeInPieces(stage, bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReplaceAllStage)->Range(64 << 10, 16 << 20);

// The five stages of "-nsconfig" behind the prefilter.
void BM_PlaceholderStream(benchmark::State& state) {
    const std::string bytes = scriptText(static_cast<std::size_t>(state.range(0)));
    // Only PRODUCT_VERSION_VALUE occurs in scriptText; the other four are looked for in vain.
    const std::vector<Replacement> replacements = {{"PRODUCT_DISPLAY_NAME_VALUE", "Northwind Notes"},
                                                   {"PRODUCT_INTERNAL_NAME_VALUE", "NorthwindNotes"},
                                                   {"PRODUCT_VERSION_VALUE", "3.2.1.0"},
                                                   {"PRODUCT_PUBLISHER_VALUE", "Northwind Software GmbH"},
                                                   {"PRODUCT_LEGAL_VALUE", "\xC2\xA9 2026 Northwind Software GmbH"}};
    Discarded output;
    for (auto _ : state) {
        PlaceholderStream stream(replacements, output, pieceSize);
        writeInPieces(stream, bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlaceholderStream)->Range(64 << 10, 16 << 20);

void BM_LoadAndFiveLookups(benchmark::State& state) {
    std::string xml = "<installer>\n";
    // Adds whole components of 40 items, about 2 KB each, until the size is reached: two of them
    // for 4 KiB.
    for (int component = 0; xml.size() < static_cast<std::size_t>(state.range(0)); ++component) {
        xml += "  <component cid=\"com.installer.part" + std::to_string(component) + "\">\n";
        for (int item = 0; item < 40; ++item) {
            xml += "    <item name=\"setting_" + std::to_string(item) + "\" value=\"Wert f\xC3\xBCr " + std::to_string(item) + "\"/>\n";
        }
        xml += "  </component>\n";
    }
    // The component looked up stands last, behind all the filler, and holds just two settings, so
    // the lookups of the others find nothing.
    xml += "  <component cid=\"com.installer.appconfigures\">\n"
           "    <item name=\"ns_app_displayname\" value=\"Northwind Notes\"/>\n"
           "    <item name=\"ns_app_version\" value=\"3.2.1.0\"/>\n"
           "  </component>\n</installer>\n";
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "instconf-bench-config.xml";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first load opens it.
    std::ofstream(file, std::ios::binary) << xml;
    const WideString path = decodeText(file.string());
    for (auto _ : state) {
        // A new object for each pass, so that every load starts from nothing and its release is
        // timed as well.
        InstallerConfig config;
        config.load(path);
        for (const ProductPlaceholder& pair : productPlaceholders) {
            benchmark::DoNotOptimize(config.getAppConfigure(pair.settingName));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadAndFiveLookups)->Range(4 << 10, 16 << 20);

}  // namespace
}  // namespace instconf

// pugixml's memory as the programs set it up, so that a load costs here what it costs them.
int main(int argc, char** argv) {
    // Must come before the first document is loaded, because pugixml has to free memory with the
    // functions that match those it was allocated with.
    instconf::takePugixmlMemoryFromPages();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
