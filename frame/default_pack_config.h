#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Tessel {

// Who this build is and where its servers are: the channel and versions packaged in the text
// resource "config", the resource version stored in the data folder ("version.txt"), the
// operator's override file ("diyInfo.txt") and what the version check received. Created lazily on
// the main thread and not guarded.
class DefaultPackConfig {
  public:
    static DefaultPackConfig& getIns();
    // Discards the instance; the next getIns() reads the files again (a new application
    // package, tests).
    static void ResetInstance();

    // The override file's channel when it names one, else the packaged one.
    const std::string& ChannelId() const;
    const std::string& ApkVer() const { return m_apkVer; }
    const std::string& ResVer() const { return m_resVer; }
    const std::string& sdResVer() const { return m_sdResVer; }

    // The game server received from the version check.
    const std::string& GetTcpIp() const { return m_getTcpIp; }
    void SetGetTcpIp(std::string address) { m_getTcpIp = std::move(address); }
    int GetTcpPort() const { return m_getTcpPort; }
    void SetGetTcpPort(int port) { m_getTcpPort = port; }

    // The override address, else the received one, else AppConst::TCPSocketAddress().
    std::string TCPIP() const;
    // The override port only together with the override address (throws engine::FormatError
    // when that port is not an integer); else the received port when not 0; else
    // AppConst::TCPSocketPort().
    int TCPPORT() const;
    std::string RESURL() const;
    std::string HTTPURL() const;
    // Whether the version check may set the game-server address.
    bool IPSERVER() const { return m_ipServer; }

    // The stored resource version when it is newer than the packaged one (compared as integers;
    // a tie gives the packaged one). Throws engine::FormatError for a version that is not a
    // decimal integer.
    std::string GetCurResVersion() const;
    // Stores the version in "version.txt" of the data folder. The file is replaced whole, so a
    // failed write (engine::IoError) keeps the previous version on disk and in memory.
    void SaveCurVersion(std::string_view resver);
    // Reads "diyInfo.txt" of the data folder, when there is one.
    void InitOutInfo();

  private:
    DefaultPackConfig();

    void ReadPackagedConfig();
    void ReadStoredVersion();

    static inline std::unique_ptr<DefaultPackConfig> Ins;

    std::string m_channelId;
    std::string m_apkVer;
    std::string m_resVer;
    std::string m_sdResVer;
    std::string m_outChannelId;
    std::string m_outTcpIp;
    std::string m_outTcpPort;
    std::string m_outResURL;
    std::string m_getTcpIp;
    int m_getTcpPort = 0;
    // No source sets it; HTTPURL() honours it all the same.
    std::string m_outHttpURL;
    bool m_ipServer = true;
};

}  // namespace Tessel
