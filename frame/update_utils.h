#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tessel {

// One downloadable archive of a version-check answer.
struct verSt {
    float fileSize = 0;  // megabytes, with one decimal
    std::string url;
    std::string ver;       // the decimal resource version reached once it is installed
    std::string fileName;  // the part of `url` after its last "/"
    // Optional checks of the archive's bytes: lower-case hex SHA-256, and the base64 Ed25519
    // signature (required when the build names an update signing key). Empty when absent.
    std::string sha256;
    std::string sig;
};

// The parsed answer of the last version check. Created lazily on the main thread.
class UpdateUtils {
  public:
    static UpdateUtils& getIns();
    // Discards the instance (tests, a new application package).
    static void ResetInstance();

    // Parses an answer, starting from an empty one, so a retry never accumulates the lists of
    // earlier answers. In expansion-file mode (GameManager::m_downObb) only "obbSize" and
    // "obbPath" are read. A "gameIp" is applied to DefaultPackConfig when it allows it.
    // Throws engine::FormatError for text that is not a JSON object, a value of another JSON
    // type than documented or a number that does not parse; the held answer is then empty.
    void SetJsonData(std::string_view jsonData);

    bool IsUpdate() const { return m_isUpdate; }
    const std::string& AppUrl() const { return m_appUrl; }
    const std::vector<verSt>& Vers() const { return m_vers; }
    float TolFileSize() const { return tolFileSize; }

    // bytes / 1024 / 1024 in single precision, to the nearest tenth (a tie goes to the even
    // digit).
    static float MegabytesOf(double bytes);

  private:
    UpdateUtils() = default;
    void Clear();

    static inline std::unique_ptr<UpdateUtils> Ins;

    std::string m_appUrl;
    bool m_isUpdate = false;
    std::vector<verSt> m_vers;
    float tolFileSize = 0;
};

}  // namespace Tessel
