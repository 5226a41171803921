/*
 * Runs short Lua chunks in a state that holds the registered catalogue and compares the outcome
 * with the same work done in C++. Objects cross the border in both directions: a test sets a
 * global from C++ and reads it in Lua, or builds a value in Lua and fetches it back as a pointer.
 * The fixture writes known configuration files and clears the shared configuration before and
 * after each test, because that state is static and would otherwise leak between tests. Errors are
 * caught inside Lua and come back as text, so tests can match on the message.
 */
#include "script/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/resources.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "frame/app_const.h"
#include "frame/default_pack_config.h"
#include "lua/error.h"
#include "lua/state.h"
#include "net/packet.h"
#include "net/udp_packet.h"
#include "script/timer_info.h"
#include "script/timer_manager.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/http_server.h"
#include "util/game_utils.h"
#include "util/util.h"

namespace {

using Tessel::AppConst;
using Tessel::DefaultPackConfig;
using Tessel::Packet;
using Tessel::UDPPacket;
using Bytes = std::vector<uint8_t>;

// Offers three ways to run a chunk: Run for the raw first result, Text for its string form and
// ErrorOf for the message of a failure. Text and ErrorOf both end up in Run.
class CatalogueTest : public tessel_test::EngineTest {
  protected:
    CatalogueTest() {
        Reset();
        m_package.Write("Resources/settings.txt",
                        "web_config_host=config.test\nhttp_host=http.test\n"
                        "game_server_address=10.0.0.5\n");
        m_package.Write("Resources/config.txt",
                        "CHANNEL_ID=1001\r\nAPK_VERSION=1.2.0\r\nRES_VERSION=12\r\n");
        engine::Resources::UnloadUnusedAssets();
        m_lua.OpenLibs();
        Tessel::RegisterCatalogue(m_lua);
    }
    // The state goes first: its handle on the pack configuration does not own it.
    ~CatalogueTest() override {
        m_lua.Close();
        Reset();
    }
    // Both resets concern process-wide state, so a value set by one test, such as the changed
    // HttpURL, would be seen by the next without them. Any handle a script still holds on the old
    // pack configuration must be gone first.
    static void Reset() {
        DefaultPackConfig::ResetInstance();
        AppConst::ResetStatics();
    }

    // Keeps only the first result of the chunk and drops the rest. A chunk that returns nothing
    // yields a default Value, so callers that only want side effects can ignore it.
    lua::Value Run(const std::string& code) {
        std::vector<lua::Value> results = m_lua.Run(code, "test");
        return results.empty() ? lua::Value() : results.front();
    }
    // The chunk must return something that converts to a string. Numbers do, so a position of 8
    // arrives as "8", while tests pass nil and booleans through tostring first.
    std::string Text(const std::string& code) { return Run(code).As<std::string>(); }
    // The message of the error `code` raises, caught in Lua.
    std::string ErrorOf(const std::string& code) {
        // The code becomes the body of a function, so it may be a statement or end in a return.
        // When nothing is raised the answer is the fixed text 'no error', which tests compare
        // against when any failure will do.
        return Text("local ok, e = pcall(function() " + code +
                    " end) return ok and 'no error' or tostring(e)");
    }

    lua::State m_lua;
};

// The server's text convention: the count includes a trailing terminator.
void WriteServerText(Packet& packet, const std::string& text) {
    // For "hi" this writes the count 3, then the two letters and a zero, seven bytes in all. An
    // empty string is still five bytes: the count 1 and the lone terminator.
    packet.writeInt(static_cast<int32_t>(text.size() + 1));
    for (char c : text) {
        packet.writeByte(static_cast<uint8_t>(c));
    }
    packet.writeByte(0);
}

TEST_F(CatalogueTest, APacketWrittenInLuaHasTheBytesOfTheSameCalls) {
    // The packet is left in the global p because the later chunks and the C++ side go on using the
    // same object.
    Run(R"(
        p = Packet()
        p:BeginPacket(7)
        p:SetPacketId(3)
        p:writeByte(200)
        p:writeShort(-2)
        p:writeInt(5)
        p:writeLong(1234567890123)
        p:writeFloat(1.25)
        p:writeString('ab')
        p:EndPacket()
    )");
    // The same calls in the same order build the reference, so the test compares the binding with
    // the C++ class.
    Packet expected;
    expected.BeginPacket(7);
    expected.SetPacketId(3);
    expected.writeByte(200);
    expected.writeShort(-2);
    expected.writeInt(5);
    expected.writeLong(1234567890123);
    expected.writeFloat(1.25f);
    expected.writeString("ab");
    expected.EndPacket();

    auto packet = m_lua.GetGlobal("p").As<std::shared_ptr<Packet>>();
    // Stops the test here when p does not hold a Packet, since the next line dereferences the
    // pointer.
    ASSERT_TRUE(packet);
    const Bytes data = packet->GetData();
    EXPECT_EQ(data, expected.GetData());
    // The first four bytes are the length, 27: the 31 bytes of the packet less the length field
    // itself. Packet id 3 comes next, then the 7 given to BeginPacket, although that call was made
    // first. 200 is the first byte of the body, at index 6, which is where the later read from Lua
    // starts.
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 7), (Bytes{0, 0, 0, 27, 3, 7, 200}));
    // The expected string is built with an explicit size because the data contains zero bytes, at
    // which a plain C string would end.
    EXPECT_EQ(Text("return p:GetData()"),
              std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    // Position and Size are both 31 after writing, so Remaining is 0. Capability is larger, at 36.
    EXPECT_EQ(Text("return string.format('%d %d %d %d %d', p.Position, p.Size, p.Capability, "
                   "p.Remaining, p.policyId)"),
              "31 31 36 0 7");
    // Buffer hands over the whole 36 bytes of storage and not just the 31 written; GetData is the
    // one that stops at the written size.
    EXPECT_EQ(Text("return #p.Buffer"), "36");

    // Position is writable; Size is not.
    EXPECT_EQ(Text("p.Position = 6 return p:readByte() .. ' ' .. p:readShort()"), "200 -2");
    EXPECT_NE(ErrorOf("p.Size = 1").find("Packet.Size is read-only"), std::string::npos);
    // The copy has the same size but reports policyId 0, not the 7 of its source.
    EXPECT_EQ(Text("local c = p:Copy() return c.Size .. ' ' .. c.policyId"), "31 0");
}

TEST_F(CatalogueTest, APacketWrittenInCppReadsBackInLua) {
    // No BeginPacket here, so there is no header and reading starts directly at the byte 9. The
    // writes below must stay in the order in which the Lua chunk reads.
    Packet source(0);
    source.writeByte(9);
    source.writeShort(-300);
    source.writeInt(-70000);
    source.writeLong(-5);
    // Read back with readUUID, which takes the same eight-byte form as readLong.
    source.writeLong(987654321012345);
    source.writeFloat(-2.5f);
    WriteServerText(source, "hi");
    // From here to the last text is one value for readUTFP: a template, a count byte of 2 and two
    // arguments. It comes back as three strings, template first and the empty argument kept.
    WriteServerText(source, "{0} got {1}");
    source.writeByte(2);
    WriteServerText(source, "Ann");
    WriteServerText(source, "");
    m_lua.SetGlobal("bytes", source.GetData());

    // The array from readUTFP is indexed from 0 and has a Length, unlike a Lua table, hence the
    // loop to Length - 1. The brackets make the empty string visible, and the closing 0 shows that
    // all the bytes were consumed.
    EXPECT_EQ(Text(R"(
        local p = Packet(bytes)
        local parts = { p:readByte(), p:readShort(), p:readInt(), p:readLong(), p:readUUID(),
                        p:readFloat(), p:readString() }
        local utfp = p:readUTFP()
        parts[#parts + 1] = utfp.Length
        for i = 0, utfp.Length - 1 do parts[#parts + 1] = '[' .. utfp[i] .. ']' end
        parts[#parts + 1] = p.Remaining
        return table.concat(parts, ' ')
    )"),
              "9 -300 -70000 -5 987654321012345 -2.5 hi 3 [{0} got {1}] [Ann] [] 0");
}

TEST_F(CatalogueTest, AUDPPacketGoesWhereAPacketIsTaken) {
    // The text "ui" takes 4 + 3 bytes and the flag one more, so a complete read leaves the
    // position at 8.
    Packet body(0);
    WriteServerText(body, "ui");
    body.writeByte(1);
    m_lua.SetGlobal("bytes", body.GetData());
    // CmdLoadJson takes a Packet: it reads the text and the flag byte from the UDP packet.
    EXPECT_EQ(Text("u = UDPPacket(bytes) JsonUltils.CmdLoadJson(u) return u.Position"), "8");

    // The id 258 is 1 * 256 + 2, so it can be recognised in the output as the bytes 0, 0, 1, 2.
    Run("u = UDPPacket() u:BeginPacket(7) u:setUDPId(258) u:SetPacketId(4) u:writeInt(1) "
        "u:EndPacket()");
    auto asBase = m_lua.GetGlobal("u").As<std::shared_ptr<Packet>>();
    auto asUdp = m_lua.GetGlobal("u").As<std::shared_ptr<UDPPacket>>();
    ASSERT_TRUE(asBase);
    // One Lua value converts to both the base and the derived pointer, and both lead to the same
    // object.
    EXPECT_EQ(asBase.get(), asUdp.get());
    // The length 10 leaves out its own four bytes of the 14. The UDP id follows it, ahead of
    // packet id 4, the 7 from BeginPacket and the integer 1.
    EXPECT_EQ(asBase->GetData(), (Bytes{0, 0, 0, 10, 0, 0, 1, 2, 4, 7, 0, 0, 0, 1}));
    // rawget ignores metatables, so this shows that the inherited readInt is stored in the
    // UDPPacket table itself. The class table also serves as the metatable of its objects.
    EXPECT_EQ(Text("return tostring(getmetatable(u) == UDPPacket and rawget(UDPPacket, 'readInt') "
                   "~= nil)"),
              "true");
}

TEST_F(CatalogueTest, DBitConverterPicksTheOverloadByTheNumber) {
    // The flag true means big-endian. An integer takes four bytes, and 1.5 becomes 0x96, which is
    // 150 or 1.5 * 100, not the IEEE bit pattern. ToShort reads the bytes 1 and 2 as
    // little-endian, 2 * 256 + 1 = 513. The parentheses around gsub drop its second result, the
    // match count.
    EXPECT_EQ(Text(R"(
        local B = DBitConverter
        local hex = function(s) return (s:gsub('.', function(c)
            return string.format('%02x', c:byte()) end)) end
        return table.concat({ hex(B.GetBytes(258, true)), hex(B.GetBytes(258, false)),
                              hex(B.GetBytes(1.5, true)), B.ToInt('\0\0\1\2', 0, true),
                              B.ToShort('\1\2', 0, false), B.ToLong('\0\0\0\0\0\0\0\9', 0, true),
                              B.ToFloat('\0\0\0\150', 0, true) }, ' ')
    )"),
              "00000102 02010000 00000096 258 513 9 1.5");
    // The doubled backslash leaves the escape to Lua, which makes a string of one byte. ToInt
    // needs four and must raise an error rather than read beyond the end.
    const std::string shortRead = ErrorOf("DBitConverter.ToInt('\\1', 0, true)");
    EXPECT_NE(shortRead.find("4 bytes at index 0 are outside a buffer of 1"), std::string::npos)
        << shortRead;
}

// As in Lua's own libraries, a method call does not count the object among the arguments.
TEST_F(CatalogueTest, BadArgumentsNameTheFunctionAndThePosition) {
    // Each pair holds a chunk and a part of the message it must raise. 300 is a number but lies
    // above 255, so it is refused instead of wrapping round to 44.
    const std::pair<const char*, const char*> cases[] = {
        {"Packet.writeInt(Packet(), nil)",
         "bad argument #2 to 'writeInt' (number expected, got nil)"},
        {"Packet():writeInt(nil)", "bad argument #1 to 'writeInt' (number expected, got nil)"},
        {"Packet():writeByte(300)", "number 300 is out of range for uint8"},
        {"Packet.writeString(Packet(), {})",
         "bad argument #2 to 'writeString' (string expected, got table)"},
    };
    for (const auto& [code, message] : cases) {
        // The message is searched for as a substring, since text such as a source position may
        // stand before it.
        const std::string error = ErrorOf(code);
        EXPECT_NE(error.find(message), std::string::npos) << code << ": " << error;
    }
}

TEST_F(CatalogueTest, ReadFileStreamReadsInEitherByteOrder) {
    // The same bytes 1, 2, 0, 0 are read both ways: big-endian gives 0x01020000 = 16908288,
    // little-endian 0x0201 = 513. IntToEnum(1) supplies the little-endian mode from a plain
    // number.
    EXPECT_EQ(Text(R"(
        local E = ReadFileStream.ENUM_ENDIAN_MODE
        local big, little = ReadFileStream(), ReadFileStream()
        big:SetByte('\1\2\0\0', E.ENUM_ENDIAN_MODE_BIG)
        little:SetByte('\1\2\0\0', E.IntToEnum(1))
        return table.concat({ E.ENUM_ENDIAN_MODE_BIG, E.ENUM_ENDIAN_MODE_LITTLE, big:readInt(),
                              little:readInt(), tostring(big:isNull()) }, ' ')
    )"),
              "0 1 16908288 513 false");
    // A number that belongs to no mode raises an error rather than passing through.
    EXPECT_NE(ErrorOf("ReadFileStream.ENUM_ENDIAN_MODE.IntToEnum(5)"), "no error");
}

TEST_F(CatalogueTest, UtilHelpersTakeScriptValues) {
    // Uid gives 42 for 'role_7_42', and Long accepts blanks around the number. Int(2.5) giving 2
    // fits both truncation and rounding half to even, so do not read either rule into it.
    EXPECT_EQ(Text("local U = Tessel.Util return table.concat({ U.md5('abc'), U.Uid('role_7_42'), "
                   "U.Int('42'), U.Int(2.5), U.Int(true), U.Long(' -9 ') }, ' ')"),
              "900150983cd24fb0d6963f7d28e17f72 42 42 2 1 -9");
    // Text with a trailing letter is refused as a whole; the leading 4 is not taken.
    EXPECT_NE(ErrorOf("Tessel.Util.Int('4x')"), "no error");
    EXPECT_EQ(Text("return Tessel.Util.DataPath"), Tessel::Util::DataPath());
    // Without a script host there is nobody to call.
    EXPECT_EQ(Text("return tostring(Tessel.Util.CallMethodRetrunObjectArr('M', 'f', {}))"), "nil");
}

TEST_F(CatalogueTest, PackConfigAndAppConstAreSharedWithCpp) {
    // rawequal ignores any __eq metamethod, so both getIns calls must hand out the very same Lua
    // value.
    EXPECT_EQ(Text("local c = DefaultPackConfig.getIns() return c:GetCurResVersion() .. ' ' .. "
                   "c.ChannelId .. ' ' .. tostring(rawequal(c, DefaultPackConfig.getIns()))"),
              "12 1001 true");

    EXPECT_EQ(Text("return Tessel.AppConst.HttpURL"), "http://http.test:30008/");
    // A write from Lua reaches the C++ static directly. The fixture's destructor undoes it.
    Run("Tessel.AppConst.HttpURL = 'http://changed.test/'");
    EXPECT_EQ(AppConst::HttpURL(), "http://changed.test/");
    EXPECT_EQ(Text("return Tessel.AppConst.AppName .. ' ' .. Tessel.AppConst.TCPSocketPort"),
              "Framework 30111");
    EXPECT_NE(ErrorOf("Tessel.AppConst.AppName = 'x'").find("read-only"), std::string::npos);
}

TEST_F(CatalogueTest, LuaHelperFindsOnlyShellTypes) {
    // An unknown name gives nil and raises nothing, so scripts can probe for a type.
    EXPECT_EQ(Text("return tostring(Tessel.LuaHelper.GetType('No.Such.Type'))"), "nil");
    EXPECT_EQ(Text("return Tessel.LuaHelper.GetType('Tessel.AppConst')"), "Tessel.AppConst");
}

TEST_F(CatalogueTest, SceneObjectsAreTheSameObjectsInLuaAndCpp) {
    engine::GameObject* fromCpp = engine::GameObject::Create("MadeInCpp");
    fromCpp->SetLayer(5);
    EXPECT_EQ(Text("local g = GameObject.Find('MadeInCpp') return g.name .. ' ' .. g.layer .. ' ' "
                   ".. tostring(g.activeSelf) .. ' ' .. tostring(g.transform.gameObject == g)"),
              "MadeInCpp 5 true true");

    Run("g = GameObject.New('MadeInLua') g.layer = 3");
    engine::GameObject* fromLua = engine::GameObject::Find("MadeInLua");
    // The checks below dereference this pointer, so the test must stop if Lua did not create the
    // object.
    ASSERT_NE(fromLua, nullptr);
    EXPECT_EQ(m_lua.GetGlobal("g").As<engine::GameObject*>(), fromLua);
    Run("g:SetActive(false)");
    EXPECT_EQ(fromLua->Layer(), 3);
    EXPECT_FALSE(fromLua->ActiveSelf());
    EXPECT_EQ(Text("return tostring(g.activeInHierarchy)"), "false");

    // Components are named by their shell class; the same component comes back every time.
    EXPECT_EQ(Text("tm = g:AddComponent('Tessel.TimerManager') return tostring(rawequal(tm, "
                   "g:GetComponent('Tessel.TimerManager'))) .. ' ' .. "
                   "tostring(getmetatable(tm) == Tessel.TimerManager) .. ' ' .. "
                   "tostring(g:GetComponent('Tessel.LuaManager'))"),
              "true true nil");
    // The global tm was set by the chunk above; Lua and C++ must see the same component.
    EXPECT_EQ(m_lua.GetGlobal("tm").As<Tessel::TimerManager*>(),
              fromLua->GetComponent<Tessel::TimerManager>());
    // A component deriving Behaviour directly has the engine members.
    auto* utils = fromLua->AddComponent<Tessel::GameUtils>();
    m_lua.SetGlobal("utils", utils);
    Run("utils.enabled = false");
    EXPECT_FALSE(utils->Enabled());
    EXPECT_EQ(Text("return tostring(utils.enabled) .. ' ' .. utils.gameObject.name .. ' ' .. "
                   "tostring(rawequal(utils.transform, g.transform))"),
              "false MadeInLua true");
    // An unknown class name raises an error, whereas GetComponent for a known class that is not
    // attached just gave nil.
    EXPECT_NE(ErrorOf("g:AddComponent('No.Such')").find("no shell component class named"),
              std::string::npos);

    // Destroy takes effect at the end of the frame.
    Run("Object.Destroy(g)");
    // Still the same frame, so both the object and its component must answer as alive.
    EXPECT_EQ(Text("return tostring(IsNil(g)) .. ' ' .. tostring(IsNil(tm))"), "false false");
    // Ends the frame. Without this step the checks below would still find the object.
    Step();
    // The component goes with its object. The globals still hold their handles, so scripts need
    // IsNil to learn that the engine object is gone.
    EXPECT_EQ(Text("return tostring(IsNil(g)) .. ' ' .. tostring(IsNil(tm)) .. ' ' .. "
                   "tostring(GameObject.Find('MadeInLua'))"),
              "true true nil");
    // Reading through a dead handle raises an error that says so.
    EXPECT_NE(ErrorOf("return g.name").find("destroyed"), std::string::npos);
}

TEST_F(CatalogueTest, TransformValuesRoundTrip) {
    engine::GameObject* parent = engine::GameObject::Create("Parent");
    engine::GameObject* child = engine::GameObject::Create("Child", parent->GetTransform());
    child->GetTransform().SetLocalPosition({1.5f, -2, 3});
    m_lua.SetGlobal("p", parent);

    // GetChild counts from 0. The rawequal checks show that one transform is represented by one
    // Lua object, whether it is reached by index, by name or as a parent; the parent of a root is
    // nil.
    EXPECT_EQ(Text("local t = p.transform local c = t:GetChild(0) local v = c.localPosition "
                   "return table.concat({ t.childCount, c.gameObject.name, v.x, v.y, v.z, "
                   "tostring(rawequal(t:Find('Child'), c)), tostring(rawequal(c.parent, t)), "
                   "tostring(t.parent) }, ' ')"),
              "1 Child 1.5 -2 3 true true nil");

    // SetParent(nil) detaches the child, which leaves the old parent with no children. The numbers
    // are exact in binary floating point, so the checks below can use plain equality.
    Run("local c = p.transform:GetChild(0) c.localPosition = Vector3(4, 5.25, -6) "
        "c.localScale = Vector3(2, 2, 2) c:SetParent(nil) v = c.localPosition v.x = 100");
    // A Vector3 is a copy: changing it afterwards leaves the transform alone.
    EXPECT_EQ(child->GetTransform().LocalPosition(), (engine::Vector3{4, 5.25f, -6}));
    EXPECT_EQ(child->GetTransform().LocalScale(), (engine::Vector3{2, 2, 2}));
    EXPECT_EQ(child->GetTransform().Parent(), nullptr);
    EXPECT_EQ(parent->GetTransform().ChildCount(), 0);
    EXPECT_NE(ErrorOf("p.transform.localPosition = 3").find("bad value"), std::string::npos);
}

TEST_F(CatalogueTest, EngineServicesReadTheEngine) {
    // Two frames pass first, so the counter and the delta time are compared after the engine has
    // been running.
    Step();
    Step();
    EXPECT_EQ(Run("return Time.frameCount").As<long>(), engine::Time::FrameCount());
    EXPECT_FLOAT_EQ(Run("return Time.deltaTime").As<float>(), engine::Time::DeltaTime());
    Run("Time.timeScale = 0.5 Application.targetFrameRate = 45");
    EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 0.5f);
    EXPECT_EQ(engine::Application::TargetFrameRate(), 45);
    // Scripts get the platform as its name, not as a number; reachability below is the numeric
    // enumeration value.
    EXPECT_EQ(Text("return Application.platform"),
              std::string(engine::PlatformName(engine::Application::Platform())));
    EXPECT_EQ(Text("return Application.persistentDataPath"),
              engine::Application::PersistentDataPath());
    EXPECT_EQ(Run("return Application.internetReachability").As<int>(),
              static_cast<int>(engine::Application::InternetReachability()));
    // Opening an address is recorded by the engine, which is how the last entry of OpenedURLs can
    // be checked below.
    Run("Time.fixedDeltaTime = 0.01 Screen.sleepTimeout = -1 "
        "Application.OpenURL('https://t.test/')");
    EXPECT_FLOAT_EQ(engine::Time::FixedDeltaTime(), 0.01f);
    EXPECT_EQ(engine::Screen::SleepTimeout(), engine::Screen::NeverSleep);
    EXPECT_EQ(engine::Application::OpenedURLs().back(), "https://t.test/");
    EXPECT_FLOAT_EQ(Run("return Time.unscaledDeltaTime").As<float>(),
                    engine::Time::UnscaledDeltaTime());
    EXPECT_EQ(Text("return SystemInfo.deviceUniqueIdentifier"),
              engine::SystemInfo::DeviceUniqueIdentifier());
    EXPECT_EQ(Run("return Screen.width").As<int>(), engine::Screen::Width());
    EXPECT_EQ(Run("return Application.isMobilePlatform").As<bool>(),
              engine::Application::IsMobilePlatform());

    // The capture must exist before the chunk logs, or it would have nothing to search.
    engine::LogCapture capture;
    Run("Debug.Log('plain') Debug.LogWarning('careful') Debug.LogError('broken')");
    EXPECT_TRUE(capture.Contains(engine::LogType::Log, "plain"));
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "careful"));
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "broken"));

    // The first 15 characters are exactly "web_config_host", the start of the file written by the
    // fixture. A resource that does not exist loads as nil.
    EXPECT_EQ(
        Text("local t = Resources.Load('settings') return t.name .. '|' .. "
             "t.text:sub(1, 15) .. '|' .. #t.bytes .. '|' .. tostring(Resources.Load('none'))"),
        "settings|web_config_host|" +
            std::to_string(engine::Resources::LoadText("settings")->Bytes().size()) + "|nil");
}

TEST_F(CatalogueTest, TimerInfoFieldsAreSharedWithCpp) {
    engine::GameObject* panel = engine::GameObject::Create("Panel");
    m_lua.SetGlobal("panel", panel);
    // Lua's delete field is isDelete in C++, where delete is a keyword.
    Run("info = Tessel.TimerInfo('PanelCtrl', panel) info.tick = 42 info.delete = true "
        "tm = panel:AddComponent('Tessel.TimerManager') tm:AddTimerEvent(info)");
    auto info = m_lua.GetGlobal("info").As<std::shared_ptr<Tessel::TimerInfo>>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->tick, 42);
    EXPECT_TRUE(info->isDelete);
    EXPECT_FALSE(info->stop);
    EXPECT_EQ(info->className, "PanelCtrl");
    EXPECT_EQ(info->target.Get(), panel);
    auto* manager = panel->GetComponent<Tessel::TimerManager>();
    ASSERT_NE(manager, nullptr);
    // Guards the call to front() below, which is invalid on an empty list.
    ASSERT_EQ(manager->Objects().size(), 1u);
    // The manager holds the very object the script made, not a copy, so later changes on either
    // side are shared.
    EXPECT_EQ(manager->Objects().front(), info);

    // Now the other direction: C++ writes, and Lua must read the new values through the handle it
    // already has.
    info->stop = true;
    info->tick = 7;
    EXPECT_EQ(Text("return table.concat({ tostring(info.stop), info.tick, info.className, "
                   "tostring(rawequal(info.target, panel)) }, ' ')"),
              "true 7 PanelCtrl true");
    // Managers are engine behaviours in Lua too.
    EXPECT_EQ(Text("tm.enabled = false return tostring(tm.enabled) .. ' ' .. tm.gameObject.name"),
              "false Panel");
    EXPECT_FALSE(manager->Enabled());
}

// The blocking form post from a script: the body reaches the done function, any other status
// than 200 the fail function, and a missing function is skipped.
TEST_F(CatalogueTest, UtilSendHttpCallsTheScriptFunctions) {
    tessel_test::HttpServer server;
    server.Routes().Post("/ok", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("got " + request.body, "text/plain");
    });
    // 201 counts as success in HTTP but not here, which makes it a good probe for the rule that
    // only 200 reaches done.
    server.Routes().Post("/created", [](const httplib::Request&, httplib::Response& response) {
        response.status = 201;
    });
    server.Start();
    m_lua.SetGlobal("ok", server.Url("/ok"));
    m_lua.SetGlobal("created", server.Url("/created"));
    // Four posts leave two entries: the first reaches done, the second fail, and the last two meet
    // a nil function. As each call blocks, seen is complete when the chunk returns it.
    EXPECT_EQ(Text(R"(
        local seen = {}
        local function done(body) seen[#seen + 1] = "done " .. body end
        local function fail(status) seen[#seen + 1] = "fail " .. status end
        Tessel.Util.SendHttp(ok, "a=1", done, fail)
        Tessel.Util.SendHttp(created, "a=1", done, fail)
        Tessel.Util.SendHttp(created, "a=1", done, nil)
        Tessel.Util.SendHttp(ok, "b=2", nil, fail)
        return table.concat(seen, ", ")
    )"),
              "done got a=1, fail 201");
}

TEST_F(CatalogueTest, GameUtilsPathsMatchCpp) {
    // The paths vary in what the helpers may trip over: an extension, none, no directory at all,
    // and several dots. Expected values come from the C++ functions, so this checks the binding
    // and not the path rules.
    for (const char* path : {"Art/UI/Icons/Star.png", "Prefabs/Hero", "Single", "a/b/c/D.E.f"}) {
        m_lua.SetGlobal("path", std::string(path));
        EXPECT_EQ(Text("return GameUtils.GetAbName(path)"), Tessel::GameUtils::GetAbName(path))
            << path;
        EXPECT_EQ(Text("return GameUtils.GetFileName(path)"), Tessel::GameUtils::GetFileName(path))
            << path;
        EXPECT_EQ(Text("return GameUtils.GetImagePackingTag(path)"),
                  Tessel::GameUtils::GetImagePackingTag(path))
            << path;
    }
}

TEST_F(CatalogueTest, PlatformManagerReadsTheChannelOfThePackConfig) {
    // The channel is read once before InitChannelId, while it is still -99; the call then takes
    // 1001 from the package configuration. The last two checks show that the Android class is the
    // object's own metatable and holds GetChannelId itself.
    EXPECT_EQ(Text(R"(
        local pm = GameObject.New('Platform'):AddComponent('Tessel.PlatformManagerAndroid')
        local before = pm.game_channel_id
        pm:InitChannelId()
        return table.concat({ before, pm:GetChannelId(), pm.game_channel_id, pm:getResVer(),
                              tostring(getmetatable(pm) == Tessel.PlatformManagerAndroid),
                              tostring(rawget(Tessel.PlatformManagerAndroid, 'GetChannelId') ~= nil) }, ' ')
    )"),
              "-99 1001 1001 12 true true");
}

}  // namespace
