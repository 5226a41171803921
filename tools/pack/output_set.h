#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Tessel::pack {

// The files one run produces, held in memory until they are all known and written together.
class OutputSet {
  public:
    // `relative` is "/"-separated and must stay below the output folder: no absolute path, no
    // empty, "." or ".." part. Throws PackError otherwise, or when the path is already taken.
    void Add(const std::string& relative, std::string bytes);

    const std::map<std::string, std::string>& Files() const { return m_files; }

    // Writes every file below `root` (created when missing): first into a staging folder inside
    // it, then moved into place, so a failed write leaves what was there before. The top-level
    // folders named in `replaceFolders` are replaced whole: files of an earlier run that are not
    // written again are gone. Throws PackError.
    void Commit(const std::filesystem::path& root,
                const std::vector<std::string>& replaceFolders = {}) const;

  private:
    std::map<std::string, std::string> m_files;
};

}  // namespace Tessel::pack
