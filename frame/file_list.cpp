/*
 * Splits a file list into relative paths to copy and paths to refuse. Each line is cut at its
 * first "|" and checked segment by segment.
 */
#include "frame/file_list.h"

namespace Tessel {
namespace {

bool IsContainedPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find(':') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    // With <= a trailing slash gets one more pass: in "a/" start becomes 2, the segment is empty
    // and the path is refused.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

FileListPaths ReadFileListPaths(std::string_view text) {
    FileListPaths list;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        // Without "|" find gives npos and substr keeps the whole line; "|abc" gives an empty path,
        // which is refused.
        const std::string_view path = line.substr(0, line.find('|'));
        (IsContainedPath(path) ? list.paths : list.refused).emplace_back(path);
    }
    return list;
}

}  // namespace Tessel
