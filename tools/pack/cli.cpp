/*
 * Turns the words of a command line into one packing call and prints what that call reports. The
 * table from Commands() drives it: each entry holds the help text, the options it accepts and a
 * handler. RunCommandLine picks the entry, Parse checks the remaining words against it, and the
 * handler reads the resulting Arguments, calls the packer and writes a summary. Handlers rely on
 * Parse having run first, because they read required options and positionals without checking them
 * again. Failures travel as exceptions, and their type decides between exit status 2 and 1.
 */
#include "tools/pack/cli.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "tools/pack/packer.h"

namespace Tessel::pack {
namespace {

// This list is plain text, separate from the table in Commands(), so a command added or renamed
// there has to be changed here by hand.
constexpr std::string_view kUsage = R"(usage: tessel-pack COMMAND [options]

Builds a game's data: asset bundles, the script bundle, the file list, update archives and the
whole application package (docs/packaging.md). 'tessel-pack COMMAND --help' describes a command.

commands:
  bundles    asset bundles and their manifest bundle from a folder of asset folders
  scripts    the enciphered script bundle from folders of Lua scripts
  filelist   files.txt over a folder
  update     an update archive of what changed between two builds, and its server entry
  public-key the update_signing_key setting for the key that signs update archives
  texts      the packaged text table from a JSON object of texts by id
  all        the application package from a game's source tree
)";

// Does not derive from std::exception, so it reaches its own handler in RunCommandLine and yields
// status 2. The text carries no program name or help hint; both are added there.
struct UsageError {
    std::string text;
};

// What Parse accepted. Option names are kept with their leading dashes, and an option that is
// present has at least one value, which is what lets the accessors call front().
struct Arguments {
    std::map<std::string, std::vector<std::string>> options;
    std::vector<std::string> positional;

    // Meant for options listed as required: at() throws std::out_of_range for an absent name. The
    // reference points into the map and lives as long as the Arguments.
    const std::string& One(const std::string& name) const { return options.at(name).front(); }
    // An absent option and one given with an empty value both come back as an empty string, so
    // callers cannot tell them apart.
    std::string Optional(const std::string& name) const {
        auto found = options.find(name);
        return found == options.end() ? std::string() : found->second.front();
    }
    // Values keep the order they had on the command line; an option that was not given yields an
    // empty list.
    std::vector<std::string> All(const std::string& name) const {
        auto found = options.find(name);
        return found == options.end() ? std::vector<std::string>() : found->second;
    }
};

// Commands() fills this aggregate by position, so moving or inserting a field shifts the
// initialisers of every entry. The string_views do not own their text and must refer to storage
// that outlives the entry, such as literals.
struct Command {
    std::string_view name;
    std::string_view usage;
    std::vector<std::string> required;
    // Each of these may be left out but given only once, whereas a name in `repeatable` may be
    // left out or given any number of times.
    std::vector<std::string> optional;
    std::vector<std::string> repeatable;
    size_t minPositional = 0;
    // With the default of 0 any positional argument is refused; SIZE_MAX lifts the limit.
    size_t maxPositional = 0;
    std::function<void(const Arguments&, std::ostream&)> run;
    // Completes the "... is missing" message when there are too few positionals. It comes last so
    // that entries content with the default can omit it.
    std::string_view positionalRole = "a folder";
};

// The separator goes in front of an item once some text has been collected: "a" and "b" with ", "
// give "a, b", and an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : std::string(separator)) + item;
    }
    return text;
}

// Reads the words once from left to right, so options and positionals may be mixed, and checks for
// missing or surplus ones afterwards. The first violation ends it, so an unknown option is
// reported before a missing required one.
Arguments Parse(const Command& command, const std::vector<std::string>& args) {
    // Compares the whole word, so the form --out=DIR is unknown; a value has to be a word of its
    // own.
    auto known = [&](const std::string& option) {
        auto in = [&](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), option) != list.end();
        };
        return in(command.required) || in(command.optional) || in(command.repeatable);
    };
    auto repeatable = [&](const std::string& option) {
        return std::find(command.repeatable.begin(), command.repeatable.end(), option) !=
               command.repeatable.end();
    };
    Arguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only two dashes mark an option: "-x" counts as a positional, while a bare "--" is looked
        // up as an option and refused.
        if (!arg.starts_with("--")) {
            parsed.positional.push_back(arg);
            continue;
        }
        if (!known(arg)) {
            throw UsageError{"unknown option '" + arg + "'"};
        }
        // The next word is taken as the value whatever it looks like, so "--key --out" gives --key
        // the value "--out". Only an option at the very end lacks one.
        if (i + 1 >= args.size()) {
            throw UsageError{arg + " needs a value"};
        }
        // operator[] creates an empty list on the first occurrence, so a list that already holds
        // something means the option is being repeated.
        std::vector<std::string>& values = parsed.options[arg];
        if (!values.empty() && !repeatable(arg)) {
            throw UsageError{arg + " is given twice"};
        }
        // The increment also steps over the value; otherwise the next round would read it as an
        // option or a positional.
        values.push_back(args[++i]);
    }
    // Only presence is checked here; an empty value passes.
    for (const std::string& option : command.required) {
        if (!parsed.options.contains(option)) {
            throw UsageError{option + " is required"};
        }
    }
    if (parsed.positional.size() < command.minPositional) {
        throw UsageError{std::string(command.positionalRole) + " is missing"};
    }
    // The index names the first surplus word: with a maximum of 1 and the positionals "a b c",
    // element 1, "b", is reported.
    if (parsed.positional.size() > command.maxPositional) {
        throw UsageError{"unexpected argument '" + parsed.positional[command.maxPositional] + "'"};
    }
    return parsed;
}

// Gives "0 files", "1 file", "2 files". The plural is made by adding "s" alone, so `thing` must be
// a word that forms it that way.
std::string Count(size_t count, std::string_view thing) {
    return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

// Shared by the bundles and all commands. A line reads like "  x: 2 assets, depends on y, z", and
// the last part is dropped for a bundle without dependencies.
void PrintBundles(const BundlesReport& report, std::ostream& out) {
    for (const BundleSummary& bundle : report.bundles) {
        out << "  " << bundle.name << ": " << Count(bundle.assetCount, "asset");
        if (!bundle.dependencies.empty()) {
            out << ", depends on " << Join(bundle.dependencies, ", ");
        }
        out << "\n";
    }
}

// Builds the table anew on each call. After name and usage, an entry lists required, optional and
// repeatable options, the least and greatest number of positionals, and the handler. A handler may
// use One() only for names in its own required list, so moving a name to the optional list means
// changing the handler as well.
std::vector<Command> Commands() {
    std::vector<Command> commands;
    commands.push_back({"bundles",
                        R"(usage: tessel-pack bundles --source DIR --out DIR [--deps FILE]

One asset bundle per folder of DIR that holds files, named after the folder as the shell derives
bundle names (Art/UI/Icons -> art_ui_icons.assetpack), each file an asset named by its lower-case
base name and stored by the kind its suffix gives (docs/packaging.md). Also writes the manifest
bundle "StreamingAssets". Bundles are written flat into the output folder.

  --source DIR   the folder of asset folders
  --out DIR      where the bundles go (created when missing)
  --deps FILE    the build description: a JSON object mapping bundle names to the bundle names
                 they depend on, {"art_ui.assetpack": ["art_common.assetpack"]}
)",
                        {"--source", "--out"},
                        {"--deps"},
                        {},
                        0,
                        0,
                        [](const Arguments& args, std::ostream& out) {
                            // --deps may be absent and is then passed on as an empty string.
                            // Nothing is printed until the call has returned, so a run that throws
                            // leaves no summary on `out`.
                            BundlesReport report = PackBundles(
                                args.One("--source"), args.One("--out"), args.Optional("--deps"));
                            out << "tessel-pack: " << Count(report.bundles.size(), "bundle")
                                << " with " << Count(report.assetCount, "asset")
                                << " and the manifest bundle StreamingAssets in "
                                << args.One("--out") << "\n";
                            PrintBundles(report, out);
                        }});
    commands.push_back({"scripts",
                        R"(usage: tessel-pack scripts --key FILE --out FILE DIR...

The script bundle (lua/lua.assetpack in a package) from every .lua file below the folders: each
script is the asset <base name>.lua.bytes, as the script host looks it up, so base names must be
unique. Every script is compiled once to catch syntax errors. The whole file is enciphered with
DES; the key file's text (exactly 8 bytes, the text of the "econfig" resource) is key and IV.

  --key FILE   the key text
  --out FILE   the script bundle to write
)",
                        {"--key", "--out"},
                        {},
                        {},
                        1,
                        SIZE_MAX,
                        [](const Arguments& args, std::ostream& out) {
                            // The positionals are the script folders, in command-line order; the
                            // minimum of 1 ensures that there is at least one.
                            ScriptsReport report =
                                PackScripts(args.positional, args.One("--key"), args.One("--out"));
                            out << "tessel-pack: " << Count(report.assets.size(), "script")
                                << " in " << args.One("--out") << " (" << report.bytes
                                << " bytes, enciphered)\n";
                        }});
    commands.push_back({"filelist",
                        R"(usage: tessel-pack filelist DIR

Writes DIR/files.txt: one line per file below DIR (files.txt itself left out), its relative path,
"|" and the lower-case MD5 of its content, sorted by path.
)",
                        {},
                        {},
                        {},
                        1,
                        1,
                        [](const Arguments& args, std::ostream& out) {
                            // front() relies on the minimum of 1, and the equal maximum means that
                            // no further folder is silently dropped.
                            FileListReport report = WriteFileList(args.positional.front());
                            out << "tessel-pack: " << report.path << " lists "
                                << Count(report.files, "file") << "\n";
                        }});
    commands.push_back(
        {"update",
         R"(usage: tessel-pack update --old DIR|FILE --new DIR --settings FILE --url URL
                          --version N --out FILE [--sign-key FILE]

An update archive holding the files of the new build that the old one lacks or has with other
content (and the new files.txt), zipped with the archive password of the settings file, and
FILE.json, the entry the web-configuration server lists for it: {"size", "url", "ver",
"sha256"}, and "sig" when signed. A package folder stands for its StreamingAssets folder.

  --old DIR|FILE    the old build, or its files.txt
  --new DIR         the new build
  --settings FILE   the build settings with archive_password
  --url URL         where the archive is downloaded from; a URL ending in "/" gets the
                    archive's file name appended
  --version N       the resource version the archive brings
  --out FILE        the archive to write
  --sign-key FILE   an Ed25519 private key (PEM, as 'openssl genpkey -algorithm ed25519'
                    writes it): the entry gets "sig", the archive's signature, which clients
                    with update_signing_key set require
)",
         {"--old", "--new", "--settings", "--url", "--version", "--out"},
         {"--sign-key"},
         {},
         0,
         0,
         [](const Arguments& args, std::ostream& out) {
             // The braces fill the request by position, so this order has to match its
             // declaration. The version is passed on as the text that was typed, and the last item
             // is empty when no --sign-key was given.
             UpdateReport report = PackUpdate(
                 {args.One("--old"), args.One("--new"), args.One("--settings"), args.One("--url"),
                  args.One("--version"), args.One("--out"), args.Optional("--sign-key")});
             out << "tessel-pack: " << report.archive << ": " << report.added.size()
                 << " added and " << report.changed.size() << " changed files, " << report.size
                 << " bytes, version " << args.One("--version") << "\n";
             // Files that disappeared are only mentioned: the archive is still made and the exit
             // status stays 0.
             if (report.removed > 0) {
                 out << "  " << Count(report.removed, "file")
                     << " of the old build are gone from the new one; an update archive cannot "
                        "remove them\n";
             }
             // An empty signature in the report means an unsigned entry, so the summary leaves out
             // ", signed".
             out << "  entry " << report.entry << " (" << report.url << ")"
                 << (report.signature.empty() ? "" : ", signed") << "\n";
         }});
    commands.push_back({"public-key",
                        R"(usage: tessel-pack public-key --sign-key FILE

Prints the public half of the Ed25519 private key that signs update archives, as the build
setting update_signing_key takes it: the raw 32-byte key in base64. The private key is not shown.

  --sign-key FILE   the private key (PEM, as 'openssl genpkey -algorithm ed25519' writes it)
)",
                        {"--sign-key"},
                        {},
                        {},
                        0,
                        0,
                        [](const Arguments& args, std::ostream& out) {
                            // Prints the key alone, without the "tessel-pack:" prefix of the other
                            // summaries, so the output can be used directly as the setting's
                            // value.
                            out << SigningPublicKey(args.One("--sign-key")) << "\n";
                        }});
    // Sets the final field, so leaving out the argument reports "the JSON file is missing" instead
    // of the default "a folder is missing".
    commands.push_back({"texts",
                        R"(usage: tessel-pack texts --out FILE JSON

The packaged text table (the resource Default/Config/languageDefault, docs/packaging.md) from a
JSON file holding one object that maps decimal text ids to texts:
{"1": "Checking for updates", "16": "Downloading {0}"}.

  --out FILE   the table to write (Resources/Default/Config/languageDefault.bytes)
)",
                        {"--out"},
                        {},
                        {},
                        1,
                        1,
                        [](const Arguments& args, std::ostream& out) {
                            TextsReport report =
                                PackTexts(args.positional.front(), args.One("--out"));
                            out << "tessel-pack: " << report.path << ": "
                                << Count(report.texts, "text") << ", " << report.bytes
                                << " bytes\n";
                        },
                        "the JSON file"});
    commands.push_back({"all",
                        R"(usage: tessel-pack all --source DIR --out DIR [--scripts DIR]...

The application package from a game's source tree (layout in docs/packaging.md):
Resources/ copied as it is, and StreamingAssets/ with the asset bundles from Assets/ (with the
dependencies of bundles.json), the manifest bundle, lua/lua.assetpack from Lua/ enciphered with
the key text of Resources/econfig, and files.txt. The package's Resources/ and StreamingAssets/
are replaced whole.

  --source DIR    the game's source tree
  --out DIR       the package folder
  --scripts DIR   a further script folder packed with Lua/ (repeatable)
)",
                        {"--source", "--out"},
                        {},
                        {"--scripts"},
                        0,
                        0,
                        [](const Arguments& args, std::ostream& out) {
                            // All() returns an empty list when --scripts is not given, so the
                            // option needs no special case here.
                            AllReport report = PackAll(args.One("--source"), args.One("--out"),
                                                       args.All("--scripts"));
                            out << "tessel-pack: package " << args.One("--out") << ": "
                                << Count(report.resources, "resource") << ", "
                                << Count(report.fonts, "fallback font") << "; "
                                << Count(report.bundles.bundles.size(), "bundle") << " with "
                                << Count(report.bundles.assetCount, "asset")
                                << ", the manifest bundle, "
                                << Count(report.scripts.assets.size(), "script")
                                << "; files.txt lists " << Count(report.listed, "file") << "\n";
                            // The nested bundle report has the type PackBundles returns, so both
                            // commands print the same lines per bundle.
                            PrintBundles(report.bundles, out);
                        }});
    return commands;
}

}  // namespace

// The checks go from the outside in: a command at all, general help, a known command, that
// command's help, and only then its arguments.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << "tessel-pack: a command is missing (see tessel-pack --help)\n";
        return 2;
    }
    // Recognised only as the first word. Requested help goes to `out` with status 0, whereas a
    // missing command is an error on `err` with status 2.
    if (args.front() == "--help" || args.front() == "-h" || args.front() == "help") {
        out << kUsage;
        return 0;
    }
    std::vector<Command> commands = Commands();
    // The iterator points into the local table, which must therefore stay alive and unchanged
    // until the handler has returned.
    auto command = std::find_if(commands.begin(), commands.end(),
                                [&](const Command& c) { return c.name == args.front(); });
    if (command == commands.end()) {
        err << "tessel-pack: unknown command '" << args.front() << "' (see tessel-pack --help)\n";
        return 2;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Has to come before Parse, which would refuse --help as an unknown option. It wins wherever
    // it stands, even in place of a value: "bundles --source --help" prints the usage.
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end() ||
        std::find(rest.begin(), rest.end(), "-h") != rest.end()) {
        out << command->usage;
        return 0;
    }
    std::string prefix = "tessel-pack " + std::string(command->name) + ": ";
    try {
        // Parse finishes before the handler starts, so a command line it refuses never reaches the
        // packer.
        command->run(Parse(*command, rest), out);
        return 0;
    } catch (const UsageError& error) {
        err << prefix << error.text << " (see tessel-pack " << command->name << " --help)\n";
        return 2;
    } catch (const std::exception& error) {
        // A message may span several lines; replacing the line breaks with spaces keeps the report
        // to a single line on `err`.
        std::string text = error.what();
        std::replace(text.begin(), text.end(), '\n', ' ');
        err << prefix << text << "\n";
        return 1;
    }
}

}  // namespace Tessel::pack
