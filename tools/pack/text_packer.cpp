/*
 * Turns a JSON object of numbered texts into the packaged text table, and prints out the public
 * half of a signing key for the build settings. PackTexts checks the JSON in two passes, first for
 * repeated keys while parsing and then for valid ids and string values, before DefaultI18nConfig
 * encodes the table and an OutputSet writes it.
 */
#include <charconv>
#include <map>
#include <set>

#include "engine/assets/json_values.h"
#include "engine/core/errors.h"
#include "frame/default_i18n_config.h"
#include "tools/pack/output_set.h"
#include "tools/pack/packer.h"
#include "tools/pack/signing_key.h"
#include "tools/pack/source_tree.h"

namespace fs = std::filesystem;

namespace Tessel::pack {
namespace {

// A text id as the table stores it: a whole number from 0 to 2147483647, written without sign
// or leading zeros, so that two spellings cannot name one id.
int ParseTextId(const std::string& key, const std::string& file) {
    int id = 0;
    auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
    // Refuses "007" but lets "0" through. The test below also refuses "-0", which parses to 0,
    // "1a", where parsing stops early, and "2147483648", which overflows.
    bool canonical = !key.empty() && (key == "0" || key.front() != '0');
    if (error != std::errc() || end != key.data() + key.size() || id < 0 || !canonical ||
        key.front() == '-') {
        throw PackError(file + ": '" + key +
                        "' is not a text id (a decimal number from 0 to 2147483647, no leading "
                        "zeros)");
    }
    return id;
}

}  // namespace

std::string SigningPublicKey(const std::string& signKeyFile) {
    return SigningKey::LoadPem(signKeyFile).PublicKeyBase64();
}

TextsReport PackTexts(const std::string& jsonFile, const std::string& out) {
    fs::path table(out);
    if (table.filename().empty()) {
        throw PackError("the table's path " + out + " names no file");
    }
    std::string text = ReadWhole(jsonFile);

    // The object model keeps the last of two equal keys without a word; a text given twice is
    // more likely a slip than a wish.
    std::set<std::string> seen;
    std::string repeated;
    engine::Json parsed;
    try {
        parsed = engine::Json::parse(
            text, [&](int depth, engine::Json::parse_event_t event, engine::Json& value) {
                // Depth 1 means the keys of the outermost object. Keys of nested objects are
                // ignored here, since a value that is an object is refused later. Only the first
                // repeated key is kept for the message.
                if (event == engine::Json::parse_event_t::key && depth == 1 &&
                    !seen.insert(value.get<std::string>()).second && repeated.empty()) {
                    repeated = value.get<std::string>();
                }
                // Returning true keeps the element; the callback only watches and never filters.
                return true;
            });
    } catch (const engine::Json::exception& error) {
        throw PackError(jsonFile + ": not JSON: " + error.what());
    }
    if (!parsed.is_object()) {
        throw PackError(jsonFile + ": must hold one JSON object mapping text ids to texts");
    }
    // Reported after parsing, so broken JSON is named as such even when it also repeats a key.
    if (!repeated.empty()) {
        throw PackError(jsonFile + ": the text id " + repeated + " is given twice");
    }
    // Keyed by number, so 2 comes before 10, which text keys would order the other way round.
    std::map<int, std::string> texts;
    for (const auto& [key, value] : parsed.items()) {
        int id = ParseTextId(key, jsonFile);
        if (!value.is_string()) {
            throw PackError(jsonFile + ": the text " + key + " is not a string");
        }
        texts[id] = value.get<std::string>();
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = DefaultI18nConfig::EncodeTable(texts);
    } catch (const std::exception& error) {
        throw PackError(jsonFile + ": " + error.what());
    }

    OutputSet files;
    files.Add(table.filename().string(), std::string(bytes.begin(), bytes.end()));
    // A path such as "table" has no parent, so the file goes to the current folder.
    fs::path folder = table.parent_path().empty() ? fs::path(".") : table.parent_path();
    files.Commit(folder);
    return {(folder / table.filename()).string(), texts.size(), bytes.size()};
}

}  // namespace Tessel::pack
