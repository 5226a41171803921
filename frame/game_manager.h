#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/routine.h"
#include "frame/base.h"
#include "frame/update_utils.h"

namespace engine {
class WebRequest;
}

namespace Tessel {

struct NotiData;

// The start-up driver (registered as "GameManager"): version check, extraction of the packaged
// resources, hot update, and the hand-over to the scripts. Every routine runs on the main thread.
class GameManager : public Manager {
  public:
    // Expansion-file mode of the version check, and where the expansion file goes.
    static inline bool m_downObb = false;
    static inline std::string m_ObbPath;

    // Clears the settled flag and starts a new version check.
    void ReloadWebConfig();
    // The version check routine (scripts may start it themselves).
    engine::Routine LoadWebConfig();
    // Extracts the packaged resources unless the data folder holds at least their version.
    void CheckExtractResource();
    // Installs the announced updates, asking first where the network says so.
    void CheckUpdate();
    // Starts the hot-update routine.
    void StartUpdateResource();
    // Loads the asset-bundle manifest, then starts the scripts.
    void OnResourceInited();

    // Called by name by the Android side of the platform bridge once per copied file.
    void androidCopyFileCall(const std::string& outfile);
    // The update-failed report and dialog for `file` ("" when the version check failed).
    void OnUpdateFailed(const std::string& file);
    bool IsDownOK(const std::string& file) const;
    bool IsDownErr() const { return !downloadErrorFile.empty(); }

    void BeginDownload(const std::string& url, const std::string& file);
    void OnThreadCompleted(const NotiData& data);
    // Unpacks an update archive into the data folder, then deletes it. Throws as PatchZip does.
    void decompress(const std::string& zipFilePath);

    std::vector<std::string> downloadFiles;
    std::string downloadErrorFile;
    float curTolDownloadMb = 0;
    float curFileDownloadMb = 0;
    float curFileDownloadSpeed = 0;
    int speedUpdateCd = 15;
    bool m_breakUpdate = false;
    int m_extractFileNum = 0;
    int m_curReadFileNum = 0;
    int m_curWriteFileNum = 0;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

  private:
    void Init();
    engine::Routine TimeoutCheck(long attempt, std::shared_ptr<engine::WebRequest> request);
    engine::Routine OnExtractResourceAndroid();
    engine::Routine OnAndroidExtractUpdate();
    engine::Routine OnExtractResource();
    engine::Routine OnUpdateResource();
    engine::Routine OnDownObb();
    void OnInitialize();

    // Deletes the data folder with everything in it and makes it anew; a failure is an update
    // failure. `cleared` tells whether it worked.
    engine::Routine ClearDataFolder(bool* cleared);
    // Downloads one entry to `local`, showing the progress; `ok` tells whether it arrived.
    engine::Routine DownloadEntry(verSt entry, std::string local, bool expansion, bool* ok);
    // Why the archive must not be unpacked ("" when its hash and signature are as required).
    std::string CheckArchive(const verSt& entry, const std::string& path) const;
    // Free megabytes of the data folder's storage, as the platform bridge reports them.
    int64_t FreeSpaceMb();
    // False, with the not-enough-space message, when storage is short for the updates.
    bool HasSpaceForUpdates();
    // Stores the resource version; a failure is an update failure on `failedPath`.
    bool StoreVersion(const std::string& version, const std::string& failedPath);
    void ResetDownloadState();
    void CallScripts(std::string_view function, bool value);
    static std::string SpeedText(float kilobytesPerSecond);

    long m_attempt = 0;  // the version check attempt that may settle
};

}  // namespace Tessel
