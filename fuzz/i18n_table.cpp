// The packaged start-up text table and its composite formatting: the table is decoded, each text
// formatted with arguments from the input, and a table that decodes must encode to the same
// bytes' entries again.
#include <cstdint>
#include <exception>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "frame/default_i18n_config.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"

using Tessel::DefaultI18nConfig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    tessel_fuzz::FuzzInput in(data, size);
    std::vector<std::string> params(in.Byte() % 5);
    for (std::string& param : params) {
        param = in.PieceText(32);
    }
    std::string format = in.PieceText(512);
    std::vector<uint8_t> table = in.Rest();

    try {
        DefaultI18nConfig::Format(format, params);
    } catch (const std::exception&) {
    }
    std::map<int, std::string> texts;
    try {
        texts = DefaultI18nConfig::DecodeTable(table);
    } catch (const std::exception&) {
        return 0;
    }
    for (const auto& [id, text] : texts) {
        try {
            DefaultI18nConfig::Format(text, params);
        } catch (const std::exception&) {
        }
    }
    try {
        if (DefaultI18nConfig::DecodeTable(DefaultI18nConfig::EncodeTable(texts)) != texts) {
            tessel_fuzz::Fail("a decoded text table does not survive its writer");
        }
    } catch (const std::exception& error) {
        tessel_fuzz::Fail(std::string("a decoded text table does not encode: ") + error.what());
    }
    DefaultI18nConfig::Config = texts;
    for (const auto& [id, text] : texts) {
        DefaultI18nConfig::GetText(id, params);
    }
    DefaultI18nConfig::Config.clear();
    return 0;
}
