#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tessel_fuzz {

// A folder tree for one archive run: the archive beside the target folder, both a few levels
// below the scratch folder, so that an entry climbing out of the target lands somewhere this can
// see. Check() aborts when anything exists outside the target folder but the archive, or when a
// symbolic link exists inside it (links are to be skipped, and one would let later entries out).
class ArchiveBox {
  public:
    ArchiveBox();

    const std::string& Target() const { return m_target; }
    const std::string& Archive() const { return m_archive; }
    void WriteArchive(std::span<const uint8_t> bytes) const;
    void Check() const;

  private:
    std::string m_scratch;
    std::string m_target;
    std::string m_archive;
};

}  // namespace tessel_fuzz
