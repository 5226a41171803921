#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel_fuzz {

// The process-wide setting the shell's parsers expect: one engine on the manual clock over a
// temporary application package and data folder, the engine log silenced (set
// TESSEL_FUZZ_LOG=1 to see it). Made on first use, removed when the process ends.
class FuzzHost {
  public:
    static FuzzHost& Get();

    const std::string& PackagePath() const { return m_package; }
    const std::string& DataPath() const { return m_data; }
    // A fresh, empty folder of its own below the temporary root, for targets that write files.
    const std::string& Scratch() const { return m_scratch; }

    // Writes `content` to `path` (absolute), creating the folders on the way.
    static void WriteFile(const std::string& path, std::string_view content);
    // Removes everything inside `folder`, keeping the folder.
    static void EmptyFolder(const std::string& folder);
    void Step();

    FuzzHost(const FuzzHost&) = delete;
    FuzzHost& operator=(const FuzzHost&) = delete;

  private:
    FuzzHost();
    ~FuzzHost();

    std::string m_root;
    std::string m_package;
    std::string m_data;
    std::string m_scratch;
    struct EngineHolder;
    EngineHolder* m_engine;
};

}  // namespace tessel_fuzz
