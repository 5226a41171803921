/*
 * Boots the frame with its script host and drives the link between the network manager and Lua
 * both ways. Queued events and the manager's own calls arrive in functions of the global Network
 * table, and a script sends a packet through the manager it fetches itself. Events wait in a
 * static queue until the engine steps, so a test defines its Lua handlers first, then adds events,
 * then steps.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "lua/state.h"
#include "net/network_manager.h"
#include "net/packet.h"
#include "script/lua_manager.h"
#include "tests/support/engine_fixture.h"

namespace {

using Tessel::AppFacade;
using Tessel::ManagerName;

// The booted frame with its script host: the start-up command registered the network command.
class NetworkScripts : public tessel_test::EngineTest {
  protected:
    NetworkScripts() {
        AppFacade::Reset();
        // The queue is static and outlives a fixture, so events left by an earlier test would
        // reach this test's script.
        Tessel::NetworkManager::ClearEvents();
        engine::GameObject::Create("GameManager");
        AppFacade::Instance().StartUp();
        m_host = AppFacade::Instance().GetManager<Tessel::LuaManager>(ManagerName::Lua);
        m_network = AppFacade::Instance().GetManager<Tessel::NetworkManager>(ManagerName::Network);
    }
    ~NetworkScripts() override {
        StopEngine();
        AppFacade::Reset();
    }
    lua::State& State() { return *m_host->GetState(); }

    Tessel::LuaManager* m_host = nullptr;
    Tessel::NetworkManager* m_network = nullptr;
};

TEST_F(NetworkScripts, EventsReachNetworkOnSocketWithTheirPacket) {
    State().Run(R"(
        Network = { seen = {} }
        function Network.OnSocket(code, packet)
            local value = packet and packet:readInt() or -1
            table.insert(Network.seen, code .. ":" .. value)
        end
        function Network.Start() Network.started = true end
        function Network.Unload() Network.unloaded = true end
        function Network.Ping(a, b) Network.pinged = a + b end
    )",
                "network.lua");
    // The high byte comes first: 0, 0, 0, 42 reads back through readInt as 42.
    auto packet = std::make_shared<Tessel::Packet>(std::vector<uint8_t>{0, 0, 0, 42});
    Tessel::NetworkManager::AddEvent(104, packet);
    // A null packet must be falsy in Lua, where the handler then records -1.
    Tessel::NetworkManager::AddEvent(105, nullptr);
    Step();
    EXPECT_EQ(State().Run("return table.concat(Network.seen, ',')", "check")[0].As<std::string>(),
              "104:42,105:-1");

    m_network->OnInit();
    m_network->CallMethod("Ping", {lua::Value(2), lua::Value(3)});
    m_network->Unload();
    EXPECT_TRUE(State().GetGlobal("Network.started").As<bool>());
    EXPECT_EQ(State().GetGlobal("Network.pinged").As<double>(), 5.0);
    EXPECT_TRUE(State().GetGlobal("Network.unloaded").As<bool>());
}

TEST_F(NetworkScripts, ScriptsSendThroughTheRegisteredManager) {
    // Without a connection the TCP client drops what it is given: the call path is what counts.
    State().Run(R"(
        local network = Tessel.LuaHelper.GetNetManager()
        assert(not network:IsTCPConnect())
        local packet = Packet()
        packet:BeginPacket(7)
        packet:writeInt(1)
        packet:EndPacket()
        network:SendMessage(packet)
        network:CloseConnect()
    )",
                "send.lua");
    // Run throws when a Lua assert fails, so getting here is the result.
    SUCCEED();
}

}  // namespace
