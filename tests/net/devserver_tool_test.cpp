// The tessel-devserver program's command line; the server itself is tested in-process.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using tessel_test::RunProcess;

TEST(DevServerToolTest, BadCommandLinesAndFilesGetAClearErrorAndStartNothing) {
    tessel_test::TempDir dir;
    // The long number in the last setting is easy to recognise, so the loop below can search the
    // error output for it.
    std::string good = dir.Write(
        "settings.txt", "key_derivation_a=5\nkey_derivation_b=11\nkey_derivation_m=86421357\n");
    std::string partial =
        dir.Write("partial.txt", "key_derivation_a=5\nkey_derivation_m=86421357\n");
    std::string rules = dir.Write("rules.txt", "reply 7 08\nreply x 01\n");
    struct Case {
        std::vector<std::string> args;
        // 2 stands for a command line that is wrong in itself, 1 for a well-formed one whose
        // files, folder or file contents can't be used.
        int exitCode;
        const char* error;
    };
    // Rows that aren't about the settings pass the good file, so the option under test is the only
    // thing wrong. The last row asks for port 0 three times so that a busy port can't be what
    // fails.
    const Case cases[] = {
        {{}, 2, "--settings FILE is required"},
        {{"--port", "70000", "--settings", good}, 2, "--port needs a port number"},
        {{"--settings"}, 2, "--settings needs a value"},
        {{"--settings", good, "--loud"}, 2, "unknown option '--loud'"},
        {{"--settings", dir.File("missing.txt")}, 1, "cannot read the settings file"},
        {{"--settings", partial}, 1, "'key_derivation_b' is missing"},
        {{"--settings", good, "--rules", rules}, 1, "rules line 2: 'x' is not a message code"},
        {{"--settings", good, "--web-port", "-1"}, 2, "--web-port needs a port number"},
        {{"--settings", good, "--report-port", "65536"}, 2, "--report-port needs a port number"},
        {{"--settings", good, "--version-status", "42"},
         2,
         "--version-status needs an HTTP status"},
        {{"--settings", good, "--version-delay", "soon"},
         2,
         "--version-delay needs a whole number"},
        {{"--settings", good, "--archive-status", "res_13.zip"},
         2,
         "--archive-status needs NAME=VALUE"},
        {{"--settings", good, "--archive-cut", "res_13.zip=many"},
         2,
         "--archive-cut needs a whole number"},
        {{"--settings", good, "--archive-chunked"}, 2, "--archive-chunked needs a value"},
        {{"--settings", good, "--port", "0", "--web-port", "0", "--report-port", "0", "--archives",
          dir.File("no-such-folder")},
         1,
         "the archive folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{TESSEL_DEVSERVER_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto result = RunProcess(argv);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.error;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // The partial file holds this number as well, so its error must name the absent key
        // without quoting the rest of the file.
        EXPECT_EQ(result.err.find("86421357"), std::string::npos) << "a setting's value was shown";
    }
    // Help needs no settings and goes to standard output, while the errors above are looked for in
    // the error output.
    auto help = RunProcess({TESSEL_DEVSERVER_PATH, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: tessel-devserver --settings FILE"), std::string::npos);
    for (const char* option :
         {"--web-port", "--report-port", "--release", "--archives", "--version-delay",
          "--version-status", "--archive-status", "--archive-cut", "--archive-stall",
          "--archive-chunked", "--archive-corrupt"}) {
        // The spaces around the name keep a longer option that merely starts with it from counting
        // as a match.
        EXPECT_NE(help.out.find(std::string("  ") + option + " "), std::string::npos) << option;
    }
}

}  // namespace
