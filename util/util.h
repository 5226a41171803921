#pragma once

#include <string>

namespace Tessel {

// The shell's general helpers, offered to scripts as one class of static functions. Each group
// below belongs to one concern; add new operations to the group they serve.
class Util {
  public:
    Util() = delete;

    // Folders of the writable data and of the packaged resources. Every folder ends in "/".

    // The writable data folder: persistent data + "/framework/" on a phone, else
    // GetEditorDataPath().
    static std::string DataPath();
    // The data folder of a desktop player: "c:/framework/" on Windows; elsewhere the persistent
    // data folder + "/framework/" (a relative "c:" folder would be wrong on Linux).
    static std::string GetEditorDataPath();
    // The resources packaged with the application. On Android a "jar:file://" URL, readable only
    // through a web request.
    static std::string AppContentPath();
    // The folder asset bundles are loaded from: the data folder on a phone, else the package's
    // streaming assets.
    static std::string GetLocalPath();
    // GetLocalPath() as a URL.
    static std::string GetRelativePath();
};

}  // namespace Tessel
