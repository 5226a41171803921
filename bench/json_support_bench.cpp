// The JSON reader and writer against nlohmann::json on the same texts: a configuration-like
// document of about 100 KB and a small user-interface configuration.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "util/json_support.h"

namespace {

using Tessel::JsonSupport;

std::string LargeDocument() {
    // Names are spliced into the text as they stand, so each must already be valid inside a JSON
    // string: the doubled escapes leave \" in the document for the reader to unescape.
    static const char* const kNames[] = {"Iron Sword",
                                         "Oak Shield",
                                         "Healing Herb",
                                         "\xE9\x93\x81\xE5\x89\x91",  // two CJK characters
                                         "Mana \\\"Blue\\\" Potion",
                                         "Dragon Scale"};
    static const char* const kTags[] = {"weapon", "armor", "consumable", "material", "quest"};
    std::string text = "{\n  \"version\": \"1.4.2\",\n  \"channel\": 10086,\n  \"servers\": [";
    for (int i = 0; i < 8; ++i) {
        // The separator goes before every entry but the first, as JSON allows no trailing comma.
        // Servers with i divisible by 3 (ids 1, 4 and 7) are closed.
        text += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(i + 1) +
                ", \"host\": \"s" + std::to_string(i + 1) +
                ".example.net\", \"port\": 9000, \"open\": " + (i % 3 ? "true" : "false") + "}";
    }
    text += "],\n  \"items\": [\n";
    for (int i = 0; i < 330; ++i) {
        if (i) {
            text += ",\n";
        }
        int id = 1000 + i;
        // Values vary with i, but the text is the same on every run. For i = 8 the item has id
        // 1008, name "Healing Herb", price 56.8, stack 9, tags "material" and "weapon", and crit
        // 0.09. The two tag indexes are 2 apart modulo 5, so an item never repeats a tag.
        text += "    {\"id\": " + std::to_string(id) + ", \"name\": \"" + kNames[i % 6] +
                "\", \"desc\": \"Found in area " + std::to_string(i % 17) +
                ".\\nSells to merchants.\", \"price\": " + std::to_string(i * 7) + "." +
                std::to_string(i % 100) + ", \"stack\": " + std::to_string(1 + i % 99) +
                ", \"tradable\": " + (i % 2 ? "true" : "false") + ", \"tags\": [\"" + kTags[i % 5] +
                "\", \"" + kTags[(i + 2) % 5] +
                "\"], \"stats\": {\"atk\": " + std::to_string(i % 50) +
                ", \"def\": " + std::to_string(i % 30) + ", \"crit\": 0.0" +
                std::to_string(i % 9 + 1) + ", \"speed\": -1.5e-2}" + ", \"icon\": \"icons/items/" +
                std::to_string(id) + ".png\", \"unlock\": null}";
    }
    text += "\n  ]\n}\n";
    return text;
}

// Both texts are built on the first call, whichever is asked for, and live until the program ends,
// so the returned reference stays valid. Callers fetch it before their timed loop.
const std::string& Document(int which) {
    static const std::string large = LargeDocument();
    static const std::string small =
        R"({"uiName": "BagPanel", "width": 640, "height": 480, "visible": true,)"
        R"( "slots": [1, 2, 3, 4], "title": "\u80cc\u5305", "anchor": {"x": 0.5, "y": 0.5}})";
    return which == 0 ? large : small;
}

void Label(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "100KB" : "small");
}

void BM_Decode_Tessel(benchmark::State& state) {
    const std::string& text = Document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The value dies at the end of each iteration, so freeing the tree is timed along with
        // parsing.
        auto value = JsonSupport::jsonDecode(text);
        benchmark::DoNotOptimize(value);
    }
    // One check after the loop is enough because every iteration decodes the same text.
    if (!JsonSupport::lastDecodeSuccessful()) {
        state.SkipWithError("decode failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    Label(state);
}
BENCHMARK(BM_Decode_Tessel)->Arg(0)->Arg(1);

void BM_Decode_Nlohmann(benchmark::State& state) {
    const std::string& text = Document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // parse throws on malformed text, so no success check follows the loop.
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    Label(state);
}
BENCHMARK(BM_Decode_Nlohmann)->Arg(0)->Arg(1);

void BM_Encode_Tessel(benchmark::State& state) {
    const std::string& text = Document(static_cast<int>(state.range(0)));
    auto value = JsonSupport::jsonDecode(text);
    // Leaves before the timed loop, since the loop dereferences the value.
    if (!value) {
        state.SkipWithError("decode failed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        auto out = JsonSupport::jsonEncode(*value);
        // Encoding throughput counts the bytes written, not those of the source text; a failed
        // encode counts as zero.
        bytes = out ? out->size() : 0;
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    Label(state);
}
BENCHMARK(BM_Encode_Tessel)->Arg(0)->Arg(1);

void BM_Encode_Nlohmann(benchmark::State& state) {
    auto value = nlohmann::json::parse(Document(static_cast<int>(state.range(0))));
    size_t bytes = 0;
    for (auto _ : state) {
        // dump without arguments writes compact JSON, dropping the large document's line breaks
        // and indentation, so the size is taken from the output.
        auto out = value.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    Label(state);
}
BENCHMARK(BM_Encode_Nlohmann)->Arg(0)->Arg(1);

}  // namespace
