// Every class the scripts are promised, under its Lua path, with every promised member; and the
// shell's internals that must stay out of reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lua/core.h"
#include "lua/state.h"
#include "script/catalogue.h"
#include "tests/support/engine_fixture.h"

namespace {

using lua::detail::ClassInfo;

// One class that scripts count on. Its constructor is not listed among the members; kConstructible
// names the classes for which that is checked. An empty member list, as for Base, still demands
// that the class be registered.
struct PromisedClass {
    // Full dotted Lua path, compared whole and with case by Find: Tessel.Util is not found as
    // plain Util.
    const char* path;
    // Names as a script writes them, letter for letter. A member registered under any other
    // spelling or case counts as missing.
    std::vector<const char*> members;
};

// Functions, fields and properties scripts reach on each class.
const std::vector<PromisedClass> kPromised = {
    {"Base", {}},
    {"Manager", {}},
    {"View", {"OnMessage"}},
    {"Tessel.AppConst",
     {"HotFixPathss", "AppLanguage", "AppName", "AppPrefix", "AssetDir", "ConfigUrl", "ExtName",
      "FrameworkRoot", "HotFixName", "HotFixPath", "HttpURL", "KeyFile", "LuaTempDir",
      "TCPSocketAddress", "TCPSocketPort"}},
    {"DefaultPackConfig",
     {"getIns", "SaveCurVersion", "GetCurResVersion", "InitOutInfo", "ApkVer", "ChannelId",
      "GetTcpIp", "GetTcpPort", "HTTPURL", "IPSERVER", "RESURL", "ResVer", "TCPIP", "TCPPORT",
      "sdResVer"}},
    {"Tessel.GameManager",
     {"ReloadWebConfig", "LoadWebConfig", "CheckExtractResource", "CheckUpdate",
      "StartUpdateResource", "OnResourceInited", "m_ObbPath", "m_downObb"}},
    {"Tessel.ThreadManager", {"AddEvent"}},
    {"VersionUtils",
     {"GetLastVersion", "CreateCurVersion", "GetCurrentVersionStr", "SetCurrentVersion",
      "GetVersionList", "CompareVersion"}},
    {"Tessel.LoadingManager",
     {"OnMessage", "SetProgress", "SetProgressDownLoad", "SetProgressText", "Show",
      "DestroyLoadingGO", "GetPanelObject"}},
    {"Tessel.LuaManager",
     {"InitStart", "DoFile", "CallFunctionReturn", "CallFunction", "LuaGC", "Close"}},
    {"Tessel.Util",
     {"Int",
      "Float",
      "Long",
      "Random",
      "Uid",
      "GetTime",
      "Child",
      "Peer",
      "md5",
      "md5file",
      "ClearChild",
      "ClearMemory",
      "GetEditorDataPath",
      "GetRelativePath",
      "GetLocalPath",
      "GetFileText",
      "AppContentPath",
      "CallMethod",
      "CallMethodRetrunObjectArr",
      "SetLayer",
      "SendHttp",
      "DataPath",
      "IsWifi",
      "NetAvailable"}},
    {"Tessel.LuaHelper",
     {"GetType", "GetGameManager", "GetResManager", "GetNetManager", "GetTimerManager",
      "GetSceneManager", "GetPlatformManager", "GetObjectPoolManager", "GetLoadingManager",
      "OnCallLuaFunc", "OnJsonCallFunc"}},
    {"Tessel.LuaBehaviour",
     {"AddAsset", "TimerUpdate", "AddClick", "RemoveClick", "AddToggleValueChange",
      "RemoveToggleValueChange", "AddPointDown", "RemovePointDown", "AddPointUp", "RemovePointUp",
      "ClearClick", "ClearToggleEvent"}},
    {"Tessel.TimerManager",
     {"StartTimer", "StopTimer", "AddTimerEvent", "RemoveTimerEvent", "StopTimerEvent",
      "ResumeTimerEvent", "Interval"}},
    {"Tessel.TimerInfo", {"tick", "stop", "delete", "target", "className"}},
    {"Packet", {"Copy",       "BeginPacket", "SetPacketId", "EndPacket", "GetData",
                "readByte",   "writeByte",   "writeShort",  "readShort", "writeInt",
                "readInt",    "writeLong",   "readLong",    "readUUID",  "writeFloat",
                "readFloat",  "writeString", "readString",  "readUTFP",  "Buffer",
                "Capability", "Position",    "Remaining",   "Size",      "policyId"}},
    {"UDPPacket", {"BeginPacket", "setUDPId", "SetPacketId"}},
    {"DBitConverter", {"GetBytes", "ToFloat", "ToShort", "ToInt", "ToLong"}},
    {"Tessel.NetworkManager",
     {"OnInit", "Unload", "CallMethod", "AddEvent", "SendTCPConnect", "IsTCPConnect",
      "SendUDPConnect", "CloseConnect", "SendMessage"}},
    {"Tessel.ResourceManager",
     {"Initialize", "LoadObjectAssetSync", "LoadSceneObjectAssetSync", "LoadSpriteAssetSync",
      "LoadTextureAssetSync", "LoadAnimatorCtrlAssetSync", "LoadObjectAsset", "LoadSpriteAsset",
      "LoadTextureAsset", "LoadSceneObjectAsset", "LoadAnimatorCtrlAsset", "UnloadAssetBundle"}},
    {"GameUtils", {"GetAbName", "GetImagePackingTag", "GetFileName", "SendHttp"}},
    {"Tessel.SceneManager", {"LoadScene", "AddScene", "RemoveScene"}},
    {"Tessel.ObjectPoolManager", {"CreatePool", "GetPool", "Get", "Release"}},
    {"Tessel.PlatformManager",
     {"InitChannelId", "LoginResult", "PayResult", "SwitchAccountResult", "LogoutResult",
      "GetChannelId", "getAppVer", "getResVer", "getUA", "getDeviceToken", "CallMethod",
      "CallMethodReturnInt", "CallMethodReturnString", "ReviceMethod", "CallMethodReturnLong",
      "copyAssetRes", "copyObbRes", "getIMEI", "game_channel_id"}},
    {"LinkImageText",
     {"SetClickFunc", "SetVerticesDirty", "SetImageText", "GetImageText", "SetEmotionPath",
      "OnPointerClick", "AutoSetHeight", "TextHeight", "TextWidth"}},
    {"UIImageAnima", {"InitSpriteList", "m_fps", "m_loop", "m_spriteList"}},
    {"GuideHighlightMask",
     {"DoUpdate", "RegisterCallFunc", "MoveCallFunc", "SetArrow", "IsRaycastLocationValid", "arrow",
      "center", "size"}},
    {"CircleGuidanceController", {"SetTarget", "Target"}},
    {"GuidanceEventPenetrate", {"SetTargetObject", "IsRaycastLocationValid", "_targetGo"}},
    {"GetWorldCornersUtil", {"GetCorners"}},
    {"ScrollPageOne",
     {"OnDrag", "OnEndDrag", "OnBeginDrag", "CurCenterChildItem", "Dir", "MoveToCenterSpeed"}},
    {"ScrollRectScroll", {"ToStopScrollMax", "interval"}},
    {"NestedScrollRect2",
     {"GetCom", "OnBeginDrag", "OnDrag", "OnEndDrag", "IsInitWhenAwake", "anotherScrollRect",
      "thisIsUpAndDown", "thisScrollRect"}},
    {"RecycleList.InitOnStart",
     {"ResetSize", "ResetSizeNotRefill", "RequestFinishAndNotData", "ScrollToPS",
      "GetNormalizedPosition", "SetEnableHorizontal", "SetEnableVertical",
      "SetVerticalNormalizedPosition", "totalCount"}},
    {"TabComponent",
     {"CloseTabList", "InitChild", "AddTabClick", "OnTabClick", "SetSelect", "IsInitWhenAwake",
      "NormalName", "SelectName"}},
    {"Btn2StatuComponent",
     {"InitChild", "AddClick", "SetSelect", "IsInitWhenAwake", "NormalName", "SelectName",
      "isSelect"}},
    {"UIButtonAction", {"setScale", "resetScale", "OnPointerDown", "OnPointerUp", "OnPointerExit"}},
    {"NumberRolling", {"PlayAnim", "addStr", "duration", "targetValue"}},
    {"ImageFillRolling", {"StopAnim", "PlayAnim", "duration", "proNum", "targePersent"}},
    {"DestroyControl", {"Life"}},
    {"TimePassMillSecond", {"ToStart", "ToEnd"}},
    {"UIRatioScale",
     {"GetFillScale", "adaptHeightToWidth", "adaptWidthToHeight", "adaptX", "adaptY"}},
    {"RapidBlurEffectUtlis",
     {"SetShader", "BlurIterations", "BlurSpreadSize", "CurShader", "DownSampleNum"}},
    {"EffLayer", {"canvasObj", "layer"}},
    {"ChangeMaterialTexture", {"ChangeTexture", "LoadAssetCallbck", "PlayDead", "SetAlive"}},
    {"SkeletonSkinChangeUtil",
     {"SetChangeSkin", "GetAttachmentImgName", "ToChangeSkin", "LoadAssetCallbck", "baseSkinName",
      "skinSprite"}},
    {"ModelLuaUtils",
     {"GetInstance", "registerTouchCallback", "unRegisterTouchCallback", "touchCallback"}},
    {"ModelRaycastHitUtil", {"Model", "Raycaster"}},
    {"BoneFollowerGraphic",
     {"SetSkeletonGraphic", "SetBone", "Initialize", "SkeletonGraphic", "bone", "boneName",
      "followBoneRotation", "followLocalScale", "followSkeletonFlip", "followZPosition",
      "initializeOnAwake", "valid"}},
    {"FontStatus", {"SetData", "OnClickStop", "GetUpdateStatus"}},
    {"JsonUltils", {"testFunc", "CmdLoadJson", "UnZIPCompress"}},
    {"JsonDataUtils", {"jsonString", "uiName"}},
    {"ReadFileStream",
     {"intToEndian", "SetByte", "LoadFile", "CloseFile", "isNull", "readAllByte", "readByte",
      "readBool", "readChar", "readShort", "readInt", "readLong", "readUShort", "readUInt",
      "readULong", "readFloat", "readDouble", "readString"}},
    {"LogTools", {"LogDebug", "LogInfo", "LogWarning", "LogError", "logLevel"}},
    {"LogRecordUtils",
     {"Record", "GetJsonStr", "GetResult", "DownFail", "DownNotice", "DownRun", "InitGame",
      "LoadFinish", "LoadRes", "RunClient", "gameUtilsGo"}},
    {"TradeNoCreater", {"CreateBillNo"}},
};

// Classes scripts construct themselves.
const std::vector<const char*> kConstructible = {
    "Tessel.AppConst",
    "Tessel.TimerInfo",
    "Tessel.Util",
    "Packet",
    "UDPPacket",
    "DBitConverter",
    "GetWorldCornersUtil",
    "JsonDataUtils",
    "JsonUltils",
    "LogRecordUtils",
    "LogTools",
    "ReadFileStream",
    "TimePassMillSecond",
    "TradeNoCreater",
    "VersionUtils",
};

// Shell classes that work behind the scenes and are never handed to scripts.
const std::vector<const char*> kHidden = {
    "LuaEventTrigger", "ScrollIndexCallback", "AlphaAtlasManager",
    "AssetBundleInfo", "ObjectPool",          "GameObjectPool",
};

// Gives each test a fresh Lua state with the catalogue registered, then inspects the binding
// layer's own records of classes and enumerations instead of running scripts. A binding that is
// absent can therefore be reported by name, without a script having to touch it.
class CatalogueCompletenessTest : public tessel_test::EngineTest {
  protected:
    // The EngineTest base is built before this body runs, so the engine fixture is in place by the
    // time the classes are registered.
    CatalogueCompletenessTest() {
        m_lua.OpenLibs();
        Tessel::RegisterCatalogue(m_lua);
    }
    // This body runs before the base destructor, so the state is closed while the engine fixture
    // still exists. Keep that order: Lua values may refer to engine objects.
    ~CatalogueCompletenessTest() override { m_lua.Close(); }

    // Linear search by full path. Returns null when nothing is registered there, so callers must
    // test the result before reading members. The pointer is the registry's own entry, not a copy,
    // so use it only while m_lua is open.
    const ClassInfo* Find(std::string_view path) const {
        const auto& classes = lua::detail::CoreOf(m_lua.Raw()).Classes();
        auto found = std::find_if(classes.begin(), classes.end(),
                                  [&](const ClassInfo* cls) { return cls->path == path; });
        // The list holds pointers, so dereferencing the iterator yields the class pointer itself;
        // end() must never be dereferenced, hence the null.
        return found == classes.end() ? nullptr : *found;
    }
    // Whether any registered class is named `name`, at any path.
    bool AnyNamed(std::string_view name) const {
        // Compares the bare name rather than the path, so a hidden class is noticed even when it
        // is registered inside a table such as Tessel. The whole name has to match: ObjectPool
        // does not hit ObjectPoolManager, which scripts are meant to have.
        const auto& classes = lua::detail::CoreOf(m_lua.Raw()).Classes();
        return std::any_of(classes.begin(), classes.end(),
                           [&](const ClassInfo* cls) { return cls->name == name; });
    }

    lua::State m_lua;
};

// Walks both promise lists and gathers every gap before judging, so one run shows the full set of
// missing names instead of stopping at the first.
TEST_F(CatalogueCompletenessTest, EveryPromisedClassHasEveryPromisedMember) {
    // Entries take three shapes: "Packet" for an absent class, "Packet.Copy" for an absent member
    // and "Packet constructor" for a class that scripts cannot construct.
    std::vector<std::string> missing;
    for (const PromisedClass& promised : kPromised) {
        const ClassInfo* cls = Find(promised.path);
        if (!cls) {
            // Without a class there is no member table to look in. Skipping on avoids a null
            // dereference and keeps the report to one entry for the class instead of one for each
            // of its members.
            missing.push_back(promised.path);
            continue;
        }
        for (const char* member : promised.members) {
            // Only the presence of the name is checked. A function, a field and a property are not
            // told apart here, so behaviour needs a test that runs Lua, like those in
            // catalogue_test.cpp.
            if (!cls->members.contains(member)) {
                missing.push_back(std::string(promised.path) + "." + member);
            }
        }
    }
    for (const char* path : kConstructible) {
        const ClassInfo* cls = Find(path);
        // A constructor is looked up as a member called New. A class that is absent altogether is
        // caught here as well as in the first loop, so a lost Packet gives two entries.
        if (!cls || !cls->members.contains("New")) {
            missing.push_back(std::string(path) + " constructor");
        }
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

// Enumerations are kept in a list apart from the classes, so Find cannot see this one. It is
// looked up by its own path, nested under ReadFileStream.
TEST_F(CatalogueCompletenessTest, TheEndianModeIsAnEnumerationWithItsValues) {
    const auto& enums = lua::detail::CoreOf(m_lua.Raw()).Enums();
    auto found = std::find_if(enums.begin(), enums.end(), [](const auto& info) {
        return info->path == "ReadFileStream.ENUM_ENDIAN_MODE";
    });
    // This has to be an ASSERT: the loop below dereferences the iterator, which is invalid when
    // the enumeration was not found.
    ASSERT_NE(found, enums.end());
    std::vector<std::string> names;
    // Only the names are collected. The numbers behind them, 0 and 1, are checked from Lua by
    // ReadFileStreamReadsInEitherByteOrder in catalogue_test.cpp.
    for (const auto& [name, value] : (*found)->values) {
        names.push_back(name);
    }
    // Vectors compare by length and order, so an extra, missing or swapped name fails. A new mode
    // has to be added here too.
    EXPECT_EQ(names, (std::vector<std::string>{"ENUM_ENDIAN_MODE_BIG", "ENUM_ENDIAN_MODE_LITTLE"}));
}

TEST_F(CatalogueCompletenessTest, InternalClassesStayOutOfReach) {
    for (const char* name : kHidden) {
        // EXPECT lets the loop go on after a failure, so one run names each hidden class that has
        // become reachable.
        EXPECT_FALSE(AnyNamed(name)) << name;
    }
}

}  // namespace
