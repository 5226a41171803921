#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "lua/value.h"
#include "script/lua_manager.h"

namespace Tessel {

// The shell's general helpers, offered to scripts as one class of static functions. Each group
// below belongs to one concern; add new operations to the group they serve.
class Util {
  public:
    Util() = default;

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

    // Conversions of a value handed over by a script: a boolean, an integer, a number or a text.

    using Value = std::variant<bool, long long, double, std::string>;
    // Numbers are rounded to the nearest integer, ties to even; true and false are 1 and 0; a
    // text holds a decimal integer (an optional sign, surrounding white space allowed). A text of
    // another form throws engine::FormatError; a result outside the 32-bit range, NaN or an
    // infinity throws engine::ArgumentError.
    static int32_t Int(const Value& o);
    // The single-precision value rounded to 2 decimals, ties to even (1.005 becomes 1.0: its
    // single-precision value lies below 1.005). A text holds a decimal number; another form
    // throws engine::FormatError. NaN and infinities stay as they are.
    static float Float(const Value& o);
    // As Int, with the 64-bit range.
    static int64_t Long(const Value& o);

    // Random values, all drawn from one generator.

    // Uniform from `min` inclusive to `max` exclusive; `min` when both are equal; for max < min,
    // from `min` inclusive down to `max` exclusive.
    static int Random(int min, int max);
    // Uniform from `min` to `max`, both inclusive.
    static float Random(float min, float max);
    // Restarts the generator with a fixed seed (tests, replays). Until called, it is seeded from
    // the system's entropy.
    static void SeedRandom(uint32_t seed);

    // Small operations on texts, time and files.

    // Two lower-case hexadecimal digits a byte.
    static std::string Hex(std::string_view bytes);
    // A float in its shortest decimal form that reads back as the same value: 3, 12.5, 0.1.
    static std::string FloatText(float value);
    // The text after the last "_", or the whole text without one.
    static std::string Uid(std::string_view uid);
    // Milliseconds since 1970-01-01 00:00 UTC, the fraction cut off.
    static int64_t GetTime();
    // MD5 of the bytes as 32 lower-case hexadecimal digits.
    static std::string md5(std::string_view source);
    // MD5 of a file's content, as md5. A file that cannot be read throws engine::IoError with
    // "md5file() fail, error:" followed by the reason.
    static std::string md5file(const std::string& file);
    // Hands the file to `sink` in pieces; engine::IoError names the file and the system's reason.
    static void ReadFileInPieces(const std::string& path,
                                 const std::function<void(const char*, size_t)>& sink);
    // The whole file, byte for byte; engine::IoError when it cannot be read.
    static std::string GetFileText(const std::string& path);

    // Network state as the engine reports it.

    // True unless the internet is reported as not reachable.
    static bool NetAvailable();
    // True for reachability through the local area network (Wi-Fi); false on mobile data or none.
    static bool IsWifi();

    // Scene-tree operations. A path is a slash-separated child path below the given object.
    // Scene objects are passed as pointers; a null one is "none".

    // The descendant at the path, or null.
    static engine::GameObject* Child(engine::GameObject* go, std::string_view subnode);
    static engine::GameObject* Child(engine::Transform* go, std::string_view subnode);
    // The object at the path below the parent of `go`, or null (also for a root object).
    static engine::GameObject* Peer(engine::GameObject* go, std::string_view subnode);
    static engine::GameObject* Peer(engine::Transform* go, std::string_view subnode);
    // Destroys every child, from the last to the first, at the end of the frame (the engine's
    // Destroy). Nothing for none.
    static void ClearChild(engine::Transform* go);
    // Sets the layer of `go` and of every object with a renderer among its active descendants;
    // objects without one keep theirs. Nothing for none.
    static void SetLayer(engine::GameObject* go, int layer);

    // The component T on the object at the path; null when `go` or the path is missing.
    template <class T>
    static T* Get(engine::GameObject* go, std::string_view subnode);
    template <class T>
    static T* Get(engine::Transform* go, std::string_view subnode);
    // As above, but a missing component or path throws: engine::ArgumentError for a null `go`,
    // engine::MissingReferenceError for a path that leads nowhere.
    template <class T>
    static T* Get(engine::Component* go, std::string_view subnode);
    // Destroys every T already on the object (at the end of the frame, the engine's Destroy),
    // adds a new T and returns it; null for none.
    template <class T>
    static T* Add(engine::GameObject* go);
    template <class T>
    static T* Add(engine::Transform* go);

    // Logs "ClearMemory", drops the cached assets that nothing holds any more and, when the
    // script host is running, collects the Lua heap in full.
    static void ClearMemory();

    // Calls into scripts through the script host registered as "LuaManager".

    // Calls module.func by the host's convention (1 to 7 arguments separately, else one array);
    // nothing without a script host.
    static void CallMethod(std::string_view module, std::string_view func,
                           const std::vector<lua::Value>& args);
    // The same for C++ callers with 1 to 7 arguments of any type scripts take, each passed
    // separately, with nothing made on the way.
    template <class... A>
    requires(sizeof...(A) >= 1 &&
             sizeof...(A) <=
                 LuaManager::kMaxSpreadArguments) static void CallMethod(std::string_view module,
                                                                         std::string_view func,
                                                                         A&&... args) {
        if (LuaManager* manager = ScriptHost()) {
            manager->CallFunctionWith(module, func, std::forward<A>(args)...);
        }
    }
    // Calls module.func with every argument separately and returns all its results; nothing
    // without a script host or without the function.
    static std::optional<std::vector<lua::Value>> CallMethodRetrunObjectArr(
        std::string_view module, std::string_view func, const std::vector<lua::Value>& args);

    // HTTP.

    // Posts `datastr` as a form (method "POST", content type
    // "application/x-www-form-urlencoded", the UTF-8 bytes as the body) and blocks until the whole
    // answer is read. Status 200 calls onDone with the body; any other status, 4xx and 5xx
    // included, calls onFail with it. Transport failures, and no whole answer within the build
    // setting "http_post_timeout_seconds" (100 s when unset), throw engine::IoError; an empty
    // callback throws engine::ArgumentError before anything is sent.
    static void SendHttp(std::string_view Url, std::string_view datastr,
                         const std::function<void(const std::string&)>& onDone,
                         const std::function<void(int)>& onFail);

    // A function handed over by the script host; empty when the script passed none.
    template <class Arg>
    struct ScriptCallback {
        std::function<void(Arg)> call;
    };
    // The scripts' form of the above: a missing function is skipped.
    static void SendHttp(std::string_view Url, std::string_view datastr,
                         const ScriptCallback<const std::string&>& onDone,
                         const ScriptCallback<int>& onFail);

  private:
    // The script host registered as "LuaManager", or null; found again only when the registry
    // changes.
    static LuaManager* ScriptHost();
};

template <class T>
T* Util::Get(engine::GameObject* go, std::string_view subnode) {
    return go ? Get<T>(&go->GetTransform(), subnode) : nullptr;
}

template <class T>
T* Util::Get(engine::Transform* go, std::string_view subnode) {
    if (!go) {
        return nullptr;
    }
    engine::Transform* sub = go->Find(subnode);
    return sub ? sub->GetComponent<T>() : nullptr;
}

template <class T>
T* Util::Get(engine::Component* go, std::string_view subnode) {
    if (!go) {
        throw engine::ArgumentError("Util.Get: no component given");
    }
    engine::Transform* sub = go->GetTransform().Find(subnode);
    if (!sub) {
        throw engine::MissingReferenceError("Util.Get: \"" + go->Name() + "\" has no child \"" +
                                            std::string(subnode) + "\"");
    }
    return sub->GetComponent<T>();
}

template <class T>
T* Util::Add(engine::GameObject* go) {
    if (!go) {
        return nullptr;
    }
    for (T* old : go->GetComponents<T>()) {
        engine::Object::Destroy(old);
    }
    return go->AddComponent<T>();
}

template <class T>
T* Util::Add(engine::Transform* go) {
    return go ? Add<T>(&go->GetGameObject()) : nullptr;
}

}  // namespace Tessel
