// Versions and md5 lists from the hot-fix folder and the servers: dotted versions compared and
// stepped, a per-version files.txt loaded, the hot-fix folder's newest version found, a server's
// version list filtered, and the paths of a file list taken apart. A path the file list lets
// through must stay inside the folder it is copied into.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frame/app_const.h"
#include "frame/file_list.h"
#include "frame/version_info.h"
#include "frame/version_utils.h"
#include "fuzz/support/fuzz_host.h"
#include "fuzz/support/fuzz_input.h"

namespace {

using Tessel::VersionInfo;

// Reduces a comparison result to -1, 0 or 1, so that results of different size can be set against
// each other: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// A folder name of digits, dots and the odd letter, never "." or "..".
std::string FolderName(std::string_view raw) {
    std::string name;
    for (char c : raw) {
        // The cast keeps the index from going negative where char is signed. The remainder picks
        // one of the twelve characters: 'A' is 65, 65 % 12 is 5, and the name gets a '5'.
        name += "0123456789.x"[static_cast<uint8_t>(c) % 12];
    }
    // Names made of dots alone, however many, become "0" as well as empty ones.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) {
        return "0";
    }
    return name;
}

void CheckPath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find(':') != std::string::npos) {
        tessel_fuzz::Fail("the file list let through an unsafe path: " + path);
    }
    // Takes the path apart at each slash. For "a/" the first segment is "a", then start is 2, the
    // end of the text, and the last segment is empty, so a trailing slash fails just as "a//b"
    // does.
    size_t start = 0;
    for (;;) {
        size_t end = path.find('/', start);
        // Without a further slash, end is npos and the count is huge; substr cuts it to what is
        // left.
        std::string_view segment = std::string_view(path).substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            tessel_fuzz::Fail("the file list let through an unsafe path: " + path);
        }
        if (end == std::string::npos) {
            return;
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel_fuzz::FuzzHost::Get();
    tessel_fuzz::FuzzInput in(data, size);
    // The order of these reads is the layout of the input. Changing it gives stored inputs another
    // meaning.
    std::string first = in.PieceText(64);
    std::string second = in.PieceText(64);
    std::vector<std::string> folders(in.Byte() % 4);
    for (std::string& folder : folders) {
        folder = FolderName(in.PieceText(16));
    }
    std::vector<std::string> list(in.Byte() % 6);
    for (std::string& version : list) {
        version = in.PieceText(32);
    }
    std::string files = in.RestText();

    for (const std::string& path : Tessel::ReadFileListPaths(files).paths) {
        CheckPath(path);
    }

    try {
        VersionInfo a(first);
        VersionInfo b(second);
        // Swapping the sides must turn the sign round, and equal versions must give 0 both ways.
        if (Sign(a.Compare(b)) != -Sign(b.Compare(a))) {
            tessel_fuzz::Fail("Compare is not antisymmetric for " + first + " and " + second);
        }
        // A version whose successor cannot be formed throws here; the inner try lets the calls
        // below still run with the same texts.
        try {
            if (a.Compare(a.GetNextVersion()) <= 0) {
                tessel_fuzz::Fail("the next version of " + first + " is not newer");
            }
        } catch (const std::exception&) {
        }
        Tessel::VersionUtils::CompareVersion(first, second);
        Tessel::VersionUtils::GetVersionList(list, first, second);
    } catch (const std::exception&) {
    }

    namespace fs = std::filesystem;
    const std::string hotFix = Tessel::AppConst::HotFixPath();
    std::error_code ignored;
    // Folders of the previous input must go first, or GetLastVersion could pick one of them.
    fs::remove_all(hotFix, ignored);
    for (const std::string& folder : folders) {
        // Each folder gets the same list, so the check below does not depend on which version is
        // found. Equal folder names just write the file again.
        tessel_fuzz::FuzzHost::WriteFile(hotFix + "/" + folder + "/files.txt", files);
    }
    try {
        if (auto last = Tessel::VersionUtils::GetLastVersion()) {
            last->LoadMd5File();
            for (const auto& [path, md5] : last->fileMd5List) {
                if (!last->IsFileSame(path, md5)) {
                    tessel_fuzz::Fail("a loaded md5 list does not hold its own line: " + path);
                }
            }
        }
    } catch (const std::exception&) {
    }
    // A try of its own, so that these calls run even when the search above threw.
    try {
        Tessel::VersionUtils::SetCurrentVersion(first);
        Tessel::VersionUtils::GetCurrentVersionStr();
    } catch (const std::exception&) {
    }
    return 0;
}
