/*
 * Creates a uniquely named folder, resolves relative names inside it for reading and writing, and
 * deletes the whole tree when the object goes. File only joins strings, so a name with dot steps
 * can lead out of the folder.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessel_test {

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and holds the
    // final path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tessel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::File(std::string_view relative) const {
    return m_path + "/" + std::string(relative);
}

std::string TempDir::Write(std::string_view relative, std::string_view content) const {
    std::string path = File(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed open also ends here, because it leaves the stream in a failed state.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

std::string TempDir::Read(std::string_view relative) const {
    std::ifstream in(File(relative), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + File(relative));
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempDir::Exists(std::string_view relative) const {
    return std::filesystem::exists(File(relative));
}

}  // namespace tessel_test
