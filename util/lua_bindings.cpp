/*
 * Publishes the C++ helper classes to Lua scripts: the binary reader, logging, JSON and packet
 * helpers, bill numbers and the general Util functions. One public function runs four registration
 * helpers on the same lua::State, and each helper describes its classes by chaining calls on a
 * lua::Class builder. Many members are bound directly by pointer; lambdas stand in where the
 * script's argument or result differs from the C++ one, as with optional flags, loosely typed
 * values, shared objects and callbacks. The strings handed to the builder are the names scripts
 * use, so they must stay as they are even when a C++ method is renamed.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "lua/class.h"
#include "lua/state.h"
#include "lua/value.h"
#include "net/packet.h"
#include "script/catalogue.h"
#include "util/json_support.h"
#include "util/json_ultils.h"
#include "util/log_record_utils.h"
#include "util/log_tools.h"
#include "util/read_file_stream.h"
#include "util/trade_no_creater.h"
#include "util/util.h"

namespace Tessel {

namespace {

// A script value as the conversions take it. Lua numbers are all doubles; a whole one goes over
// as the integer the script wrote.
Util::Value ToConvertible(const lua::Value& value, const char* function) {
    // Lua types without a case of their own, such as nil, tables and functions, end in the default
    // branch. The error there carries the script-side name, for example "Util.Int: a boolean,
    // number or string expected".
    switch (value.GetType()) {
        case lua::Value::Type::Boolean:
            return value.AsBoolean();
        case lua::Value::Type::Number: {
            const double number = value.AsNumber();
            // The bound lies just under 2^63 (about 9.223e18), so the cast to long long cannot
            // overflow, which would be undefined behaviour. 3.0 goes over as the integer 3, 3.5
            // stays a double, and 1e19 stays a double although it is whole. NaN fails the first
            // comparison because it equals nothing, and infinity passes that one but fails the
            // range test.
            if (std::trunc(number) == number && std::abs(number) < 9.2e18) {
                return static_cast<long long>(number);
            }
            return number;
        }
        case lua::Value::Type::String:
            return value.AsString();
        default:
            throw engine::ArgumentError(std::string("Util.") + function +
                                        ": a boolean, number or string expected");
    }
}

// The bound reads share the position held by the object: a successful read moves it forward, so a
// script has to call them in the order in which the data was written.
void RegisterReadFileStream(lua::State& state) {
    using Endian = ReadFileStream::ENUM_ENDIAN_MODE;
    lua::Class<ReadFileStream>(state, "ReadFileStream")
        .Constructor<>()
        .StaticFunction("intToEndian", &ReadFileStream::intToEndian)
        .Function<&ReadFileStream::SetByte>("SetByte")
        .Function<&ReadFileStream::LoadFile>("LoadFile")
        .Function<&ReadFileStream::CloseFile>("CloseFile")
        .Function<&ReadFileStream::isNull>("isNull")
        .Function<&ReadFileStream::readAllByte>("readAllByte")
        .Function<&ReadFileStream::readByte>("readByte")
        .Function<&ReadFileStream::readBool>("readBool")
        .Function<&ReadFileStream::readChar>("readChar")
        .Function<&ReadFileStream::readShort>("readShort")
        .Function<&ReadFileStream::readInt>("readInt")
        .Function<&ReadFileStream::readLong>("readLong")
        .Function<&ReadFileStream::readUShort>("readUShort")
        .Function<&ReadFileStream::readUInt>("readUInt")
        .Function<&ReadFileStream::readULong>("readULong")
        .Function<&ReadFileStream::readFloat>("readFloat")
        .Function<&ReadFileStream::readDouble>("readDouble")
        .Function<&ReadFileStream::readString>("readString");
    // The dotted name mirrors the C++ nesting. Scripts pass one of these values to SetByte or
    // LoadFile; intToEndian serves those that hold the mode as a number, 0 for big and 1 for
    // little.
    lua::Enum<Endian>(state, "ReadFileStream.ENUM_ENDIAN_MODE")
        .Value("ENUM_ENDIAN_MODE_BIG", Endian::ENUM_ENDIAN_MODE_BIG)
        .Value("ENUM_ENDIAN_MODE_LITTLE", Endian::ENUM_ENDIAN_MODE_LITTLE);
}

void RegisterLogging(lua::State& state) {
    // The stack flag is optional for scripts, as it is for C++ callers.
    auto level = [](void (*log)(std::string_view, bool)) {
        // The inner lambda captures the function pointer by value, so it stays valid after level
        // has returned. A left-out second argument arrives as an empty optional and becomes false.
        // All four log functions have the same signature, which lets one adapter serve them all.
        return [log](std::string_view message, std::optional<bool> isShowStack) {
            log(message, isShowStack.value_or(false));
        };
    };
    // The level is reached through load() and store(), so it is bound as a getter and setter pair
    // and not as a plain field. The member is static: a level set by a script also holds for C++
    // callers.
    lua::Class<LogTools>(state, "LogTools")
        .Constructor<>()
        .StaticFunction("LogDebug", level(&LogTools::LogDebug))
        .StaticFunction("LogInfo", level(&LogTools::LogInfo))
        .StaticFunction("LogWarning", level(&LogTools::LogWarning))
        .StaticFunction("LogError", level(&LogTools::LogError))
        .StaticProperty(
            "logLevel", [] { return LogTools::logLevel.load(); },
            [](LogTools::LogLevel value) { LogTools::logLevel.store(value); });

    using Values = const std::vector<std::string>&;
    // Record is overloaded, so a static_cast has to choose which function's address is taken; both
    // overloads go under the same script name. gameUtilsGo is bound by its address, unlike the
    // constants beside it, so that scripts work on the static variable itself.
    lua::Class<LogRecordUtils>(state, "LogRecordUtils")
        .Constructor<>()
        .StaticFunction("Record",
                        static_cast<void (*)(std::string_view, Values)>(&LogRecordUtils::Record))
        .StaticFunction("Record", static_cast<void (*)(std::string_view)>(&LogRecordUtils::Record))
        .StaticFunction("GetJsonStr", &LogRecordUtils::GetJsonStr)
        .StaticFunction("GetResult", &LogRecordUtils::GetResult)
        .Constant("DownFail", LogRecordUtils::DownFail)
        .Constant("DownNotice", LogRecordUtils::DownNotice)
        .Constant("DownRun", LogRecordUtils::DownRun)
        .Constant("InitGame", LogRecordUtils::InitGame)
        .Constant("LoadFinish", LogRecordUtils::LoadFinish)
        .Constant("LoadRes", LogRecordUtils::LoadRes)
        .Constant("RunClient", LogRecordUtils::RunClient)
        .StaticField("gameUtilsGo", &LogRecordUtils::gameUtilsGo);
}

void RegisterJson(lua::State& state) {
    // Registered with its fields because CmdLoadJson below hands an object of this class to the
    // script, which reads the result through them.
    lua::Class<JsonDataUtils>(state, "JsonDataUtils")
        .Constructor<>()
        .Field("jsonString", &JsonDataUtils::jsonString)
        .Field("uiName", &JsonDataUtils::uiName);
    lua::Class<JsonUltils>(state, "JsonUltils")
        .Constructor<>()
        .StaticFunction("testFunc", &JsonUltils::testFunc)
        // Shared objects travel as std::shared_ptr; the result is moved into one.
        .StaticFunction("CmdLoadJson",
                        [](Packet& info) {
                            // The wrapper takes the packet by reference and so makes no copy of
                            // it. The shared pointer keeps the result alive until its last holder
                            // lets go.
                            return std::make_shared<JsonDataUtils>(JsonUltils::CmdLoadJson(info));
                        })
        .StaticFunction("UnZIPCompress", &JsonUltils::UnZIPCompress);
    // CreateBillNo takes 64-bit integers, while a Lua number is a double and exact only up to
    // 2^53. An id passed as a Lua number should stay within that range: 9007199254740993 would
    // arrive as 9007199254740992.
    lua::Class<TradeNoCreater>(state, "TradeNoCreater")
        .Constructor<>()
        .StaticFunction("CreateBillNo", &TradeNoCreater::CreateBillNo);
}

void RegisterUtil(lua::State& state) {
    using engine::GameObject;
    using engine::Transform;
    // This class carries the namespace in its script name, unlike the ones registered above. Int,
    // Float and Long accept a raw script value and let ToConvertible reduce it to a type Util can
    // convert; the name passed along serves the error text. Random, Child and Peer have two
    // overloads each under one script name, and the casts select them by parameter types, so a
    // changed C++ signature must be changed in its cast too. DataPath, IsWifi and NetAvailable are
    // bound with a getter alone.
    lua::Class<Util>(state, "Tessel.Util")
        .Constructor<>()
        .StaticFunction("Int",
                        [](const lua::Value& o) { return Util::Int(ToConvertible(o, "Int")); })
        .StaticFunction("Float",
                        [](const lua::Value& o) { return Util::Float(ToConvertible(o, "Float")); })
        .StaticFunction("Long",
                        [](const lua::Value& o) { return Util::Long(ToConvertible(o, "Long")); })
        .StaticFunction("Random", static_cast<int (*)(int, int)>(&Util::Random))
        .StaticFunction("Random", static_cast<float (*)(float, float)>(&Util::Random))
        .StaticFunction("Uid", &Util::Uid)
        .StaticFunction("GetTime", &Util::GetTime)
        .StaticFunction("Child",
                        static_cast<GameObject* (*)(GameObject*, std::string_view)>(&Util::Child))
        .StaticFunction("Child",
                        static_cast<GameObject* (*)(Transform*, std::string_view)>(&Util::Child))
        .StaticFunction("Peer",
                        static_cast<GameObject* (*)(GameObject*, std::string_view)>(&Util::Peer))
        .StaticFunction("Peer",
                        static_cast<GameObject* (*)(Transform*, std::string_view)>(&Util::Peer))
        .StaticFunction("md5", &Util::md5)
        .StaticFunction("md5file", &Util::md5file)
        .StaticFunction("ClearChild", &Util::ClearChild)
        .StaticFunction("ClearMemory", &Util::ClearMemory)
        .StaticFunction("GetEditorDataPath", &Util::GetEditorDataPath)
        .StaticFunction("GetRelativePath", &Util::GetRelativePath)
        .StaticFunction("GetLocalPath", &Util::GetLocalPath)
        .StaticFunction("GetFileText", &Util::GetFileText)
        .StaticFunction("AppContentPath", &Util::AppContentPath)
        .StaticFunction("CallMethod",
                        static_cast<void (*)(std::string_view, std::string_view,
                                             const std::vector<lua::Value>&)>(&Util::CallMethod))
        .StaticFunction("CallMethodRetrunObjectArr", &Util::CallMethodRetrunObjectArr)
        .StaticFunction("SetLayer", &Util::SetLayer)
        .StaticFunction(
            "SendHttp",
            [](std::string_view url, std::string_view data,
               std::function<void(const std::string&)> onDone, std::function<void(int)> onFail) {
                // Each callback is wrapped in the ScriptCallback type for the argument it
                // receives: a string for onDone, an int for onFail. Both std::function objects are
                // parameters owned by this lambda, so they can be moved instead of copied.
                Util::SendHttp(url, data,
                               Util::ScriptCallback<const std::string&>{std::move(onDone)},
                               Util::ScriptCallback<int>{std::move(onFail)});
            })
        .StaticProperty("DataPath", &Util::DataPath)
        .StaticProperty("IsWifi", &Util::IsWifi)
        .StaticProperty("NetAvailable", &Util::NetAvailable);
}

}  // namespace

// Call this for each lua::State whose scripts use these classes, before those scripts run, since
// the registrations go into the state passed in.
void RegisterUtilBindings(lua::State& state) {
    RegisterReadFileStream(state);
    RegisterLogging(state);
    RegisterJson(state);
    RegisterUtil(state);
}

}  // namespace Tessel
