#pragma once

#include <string>
#include <string_view>

namespace tessel_test {

// A fresh folder below the system's temporary folder, removed with everything in it on
// destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of `relative` inside the folder.
    std::string File(std::string_view relative) const;
    // Writes `content` to `relative`, creating the folders on the way; returns the full path.
    std::string Write(std::string_view relative, std::string_view content) const;
    // The whole content of `relative`; throws when it cannot be read.
    std::string Read(std::string_view relative) const;
    bool Exists(std::string_view relative) const;

  private:
    std::string m_path;
};

}  // namespace tessel_test
