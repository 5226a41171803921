#include <gtest/gtest.h>

#include <typeinfo>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "frame/base.h"
#include "frame/facade.h"
#include "frame/game_manager.h"
#include "frame/loading_manager.h"
#include "frame/lua_helper.h"
#include "frame/main.h"
#include "frame/manager_name.h"
#include "frame/noti_const.h"
#include "frame/start_up_command.h"
#include "frame/thread_manager.h"
#include "net/network_manager.h"
#include "platform/platform_manager_android.h"
#include "resources/object_pool_manager.h"
#include "resources/resource_manager.h"
#include "resources/scene_manager.h"
#include "script/lua_manager.h"
#include "script/timer_manager.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace Tessel;
using Names = std::vector<std::string>;

// A plain view that journals what it receives.
struct Listener : IView {
    explicit Listener(Names& journal, std::string tag) : journal(journal), tag(std::move(tag)) {}
    void OnMessage(IMessage& message) override {
        journal.push_back(tag + ":" + message.Name() + ":" + BodyText(message.Body()));
    }
    Names& journal;
    std::string tag;
};

// A command that journals every message it executes, one new instance each time.
struct CountingCommand : ControllerCommand {
    static inline int instances = 0;
    static inline Names* journal = nullptr;
    CountingCommand() { ++instances; }
    void Execute(IMessage& message) override { journal->push_back("command:" + message.Name()); }
};

class ApplicationFrame : public tessel_test::EngineTest {
  protected:
    ApplicationFrame() {
        CountingCommand::instances = 0;
        CountingCommand::journal = &journal;
    }
    ~ApplicationFrame() override {
        StopEngine();
        AppFacade::Reset();
    }
    // The object that carries the managers; with the boot component it starts up in its first
    // frame.
    engine::GameObject& MakeBootObject(bool withMain = true) {
        auto* object = engine::GameObject::Create("GameManager");
        if (withMain) {
            object->AddComponent<Main>();
        }
        return *object;
    }

    static AppFacade& FreshFacade() {
        AppFacade::Reset();
        return AppFacade::Instance();
    }

    Names journal;
    Facade& facade = FreshFacade();
};

TEST_F(ApplicationFrame, MessageTextShowsNameAndBody) {
    EXPECT_EQ(Message("UpdateBar").ToString(), "Notification Name: UpdateBar\nBody:null");
    EXPECT_EQ(Message("UpdateMessage", std::string("extracting")).ToString(),
              "Notification Name: UpdateMessage\nBody:extracting");
    EXPECT_EQ(Message("UpdateBar", std::vector<float>{3, 10}).ToString(),
              "Notification Name: UpdateBar\nBody:[3, 10]");
    Message typed("n", {}, "t");
    EXPECT_EQ(typed.Type(), "t");
}

TEST_F(ApplicationFrame, ACommandSilencesTheViewsOfItsName) {
    Listener view(journal, "view");
    Controller::Instance().RegisterViewCommand(view, Names{NotiConst::UPDATE_BAR});
    facade.SendMessageCommand(NotiConst::UPDATE_BAR, std::vector<float>{1, 2});
    facade.RegisterCommand(NotiConst::UPDATE_BAR, CommandOf<CountingCommand>());
    EXPECT_TRUE(facade.HasCommand(NotiConst::UPDATE_BAR));
    facade.SendMessageCommand(NotiConst::UPDATE_BAR, std::vector<float>{3, 4});
    facade.SendMessageCommand(NotiConst::UPDATE_BAR, std::vector<float>{5, 6});
    facade.RemoveCommand(NotiConst::UPDATE_BAR);
    facade.SendMessageCommand(NotiConst::UPDATE_BAR, std::vector<float>{7, 8});
    EXPECT_EQ(journal, (Names{"view:UpdateBar:[1, 2]", "command:UpdateBar", "command:UpdateBar",
                              "view:UpdateBar:[7, 8]"}));
    EXPECT_EQ(CountingCommand::instances, 2);  // a new command object per message
}

TEST_F(ApplicationFrame, ViewsReceiveInTheOrderTheyFirstSubscribed) {
    Listener first(journal, "first"), second(journal, "second");
    auto& controller = Controller::Instance();
    controller.RegisterViewCommand(second, Names{"Other"});
    controller.RegisterViewCommand(first, Names{"Ping"});
    controller.RegisterViewCommand(second, Names{"Ping", "Other"});
    facade.SendMessageCommand("Ping");
    EXPECT_EQ(journal, (Names{"second:Ping:null", "first:Ping:null"}));
    EXPECT_EQ(controller.ViewCommands(second), (Names{"Other", "Ping"}));  // each name once
}

TEST_F(ApplicationFrame, AViewWithoutNamesStaysRegisteredAndReceivesNothing) {
    Listener view(journal, "view");
    auto& controller = Controller::Instance();
    controller.RegisterViewCommand(view, Names{"A", "B"});
    controller.RemoveViewCommand(view, Names{"A", "B", "C"});
    facade.SendMessageCommand("A");
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(controller.ViewCommands(view).empty());
    controller.RegisterViewCommand(view, Names{"B"});
    facade.SendMessageCommand("B");
    EXPECT_EQ(journal, (Names{"view:B:null"}));
}

TEST_F(ApplicationFrame, ReceiversMaySendAndResubscribeWhileDispatching) {
    struct Relay : IView {
        Names& journal;
        Listener& late;
        explicit Relay(Names& journal, Listener& late) : journal(journal), late(late) {}
        void OnMessage(IMessage& message) override {
            journal.push_back("relay:" + message.Name());
            Controller::Instance().RegisterViewCommand(late, Names{message.Name()});
            if (message.Name() == "First") {
                AppFacade::Instance().SendMessageCommand("Second");
            }
        }
    };
    Listener late(journal, "late");
    Relay relay(journal, late);
    Controller::Instance().RegisterViewCommand(relay, Names{"First", "Second"});
    facade.SendMessageCommand("First");
    // "late" joined while the messages were being dispatched: it hears only later ones.
    EXPECT_EQ(journal, (Names{"relay:First", "relay:Second"}));
    facade.SendMessageCommand("Second");
    EXPECT_EQ(journal, (Names{"relay:First", "relay:Second", "relay:Second", "late:Second:null"}));
}

TEST_F(ApplicationFrame, AReceiverErrorReachesTheSender) {
    struct Failing : ControllerCommand {
        void Execute(IMessage&) override { throw std::runtime_error("receiver failed"); }
    };
    facade.RegisterCommand("Fail", CommandOf<Failing>());
    EXPECT_THROW(facade.SendMessageCommand("Fail"), std::runtime_error);
    facade.SendMessageCommand("Nobody");  // nobody registered: nothing happens
}

TEST_F(ApplicationFrame, ADestroyedViewComponentIsSkipped) {
    struct ViewProbe : View {
        Names* journal = nullptr;
        void OnMessage(IMessage& message) override {
            journal->push_back("probe:" + message.Name());
        }
    };
    auto* object = engine::GameObject::Create("view");
    auto* probe = object->AddComponent<ViewProbe>();
    probe->journal = &journal;
    probe->RegisterMessage(*probe, Names{"Ping"});
    facade.SendMessageCommand("Ping");
    engine::Object::DestroyImmediate(object);
    Step();  // the destroyed view's memory is gone after the frame
    facade.SendMessageCommand("Ping");
    EXPECT_EQ(journal, (Names{"probe:Ping"}));
}

TEST_F(ApplicationFrame, MultiCommandRegistration) {
    Names names{"A", "B"};
    facade.RegisterMultiCommand(CommandOf<CountingCommand>(), names);
    facade.SendMessageCommand("A");
    facade.SendMessageCommand("B");
    facade.RemoveMultiCommand(names);
    EXPECT_FALSE(facade.HasCommand("A"));
    EXPECT_EQ(journal, (Names{"command:A", "command:B"}));
}

TEST_F(ApplicationFrame, AddManagerAttachesOnceAndReturnsTheFirst) {
    MakeBootObject(false);
    EXPECT_EQ(facade.AddManager<ThreadManager>("X"), nullptr);
    auto* first = facade.GetManager<ThreadManager>("X");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(facade.AddManager<ThreadManager>("X"), first);
    EXPECT_EQ(engine::GameObject::Find("GameManager")->GetComponents<ThreadManager>().size(), 1u);
    EXPECT_THROW(facade.GetManager<LuaManager>("X"), ManagerTypeError);

    // A plain registration keeps the first as well.
    auto* other = engine::GameObject::Create("other")->AddComponent<ThreadManager>();
    facade.AddManager("X", other);
    EXPECT_EQ(facade.GetManager<ThreadManager>("X"), first);
    EXPECT_EQ(facade.GetManager<ThreadManager>("missing"), nullptr);
}

TEST_F(ApplicationFrame, RemovedOrDestroyedManagersAreLookedUpAgain) {
    MakeBootObject(false);
    facade.AddManager<NetworkManager>(ManagerName::Network);
    auto* user = engine::GameObject::Create("user")->AddComponent<View>();
    auto* network = user->NetManager();
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(user->NetManager(), network);

    facade.RemoveManager(ManagerName::Network);
    EXPECT_EQ(facade.GetManager<NetworkManager>(ManagerName::Network), nullptr);
    EXPECT_EQ(user->NetManager(), network);  // the cache holds until the engine destroys it
    Step();
    EXPECT_EQ(user->NetManager(), nullptr);

    // A destroyed manager no longer holds its name: a new one can take it.
    EXPECT_EQ(facade.AddManager<NetworkManager>(ManagerName::Network), nullptr);
    EXPECT_NE(user->NetManager(), nullptr);
    facade.RemoveManager("never registered");
}

// The hot-path handle follows the registry at once: removal, a new registration, destruction.
TEST_F(ApplicationFrame, AManagerHandleFollowsTheRegistry) {
    MakeBootObject(false);
    ManagerHandle<NetworkManager> handle(ManagerName::Network);
    EXPECT_EQ(handle.Get(), nullptr);
    facade.AddManager<NetworkManager>(ManagerName::Network);
    auto* first = facade.GetManager<NetworkManager>(ManagerName::Network);
    EXPECT_EQ(handle.Get(), first);

    facade.RemoveManager(ManagerName::Network);
    EXPECT_EQ(handle.Get(), nullptr);
    Step();
    facade.AddManager<NetworkManager>(ManagerName::Network);
    auto* second = facade.GetManager<NetworkManager>(ManagerName::Network);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(handle.Get(), second);

    engine::Object::DestroyImmediate(second);
    EXPECT_EQ(handle.Get(), nullptr);

    facade.AddManager("X", engine::GameObject::Create("other")->AddComponent<ThreadManager>());
    EXPECT_THROW(ManagerHandle<LuaManager>("X").Get(), ManagerTypeError);
}

TEST_F(ApplicationFrame, StartUpCreatesTheTenManagersInOrderBeforeAnyFirstFrame) {
    auto& boot = MakeBootObject();
    AppFacade::Instance().StartUp();
    // No frame has run since: every registry entry is there before any manager's Start.
    const std::vector<std::pair<const char*, const std::type_info*>> expected = {
        {ManagerName::Lua, &typeid(LuaManager)},
        {ManagerName::Timer, &typeid(TimerManager)},
        {ManagerName::Network, &typeid(NetworkManager)},
        {ManagerName::Resource, &typeid(ResourceManager)},
        {ManagerName::Thread, &typeid(ThreadManager)},
        {ManagerName::ObjectPool, &typeid(ObjectPoolManager)},
        {ManagerName::ThirdPlatform, &typeid(PlatformManagerAndroid)},
        {ManagerName::SceneManager, &typeid(SceneManager)},
        {ManagerName::LoadingManager, &typeid(LoadingManager)},
        {ManagerName::Game, &typeid(GameManager)},
    };
    // Components are attached, and their creation hooks run, in registration order.
    ASSERT_EQ(boot.ComponentCount(), 2 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        engine::Component* component = boot.ComponentAt(2 + i);
        EXPECT_EQ(typeid(*component), *expected[i].second) << expected[i].first;
        EXPECT_EQ(facade.GetManager<engine::Component>(expected[i].first), component)
            << expected[i].first;
    }
    EXPECT_FALSE(facade.HasCommand(NotiConst::START_UP));
    EXPECT_TRUE(facade.HasCommand(NotiConst::DISPATCH_MESSAGE));  // the network command

    // A second start-up message reaches nobody.
    AppFacade::Instance().StartUp();
    facade.SendMessageCommand(NotiConst::START_UP);
    EXPECT_EQ(boot.ComponentCount(), 2 + expected.size());
}

TEST_F(ApplicationFrame, TheBootComponentStartsUpInItsFirstFrame) {
    MakeBootObject();
    EXPECT_EQ(LuaHelper::GetGameManager(), nullptr);
    Step();
    EXPECT_NE(LuaHelper::GetGameManager(), nullptr);
    EXPECT_NE(LuaHelper::GetResManager(), nullptr);
    EXPECT_NE(LuaHelper::GetNetManager(), nullptr);
    EXPECT_NE(LuaHelper::GetTimerManager(), nullptr);
    EXPECT_NE(LuaHelper::GetSceneManager(), nullptr);
    EXPECT_NE(dynamic_cast<PlatformManagerAndroid*>(LuaHelper::GetPlatformManager()), nullptr);
    EXPECT_NE(LuaHelper::GetObjectPoolManager(), nullptr);
    EXPECT_NE(LuaHelper::GetLoadingManager(), nullptr);
    Step();
}

TEST_F(ApplicationFrame, GetTypeKnowsTheProgramsOwnClasses) {
    const ShellType* type = LuaHelper::GetType("Tessel.GameManager");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->type, std::type_index(typeid(GameManager)));
    EXPECT_EQ(LuaHelper::GetType("GameManager"), nullptr);  // full names only
    EXPECT_EQ(LuaHelper::GetType("System.String"), nullptr);
    ASSERT_NE(LuaHelper::GetType("DefaultPackConfig"), nullptr);
    EXPECT_FALSE(LuaHelper::GetType("DefaultPackConfig")->addComponent);

    auto* object = engine::GameObject::Create("o");
    engine::Component* added = LuaHelper::GetType("Tessel.LuaManager")->addComponent(*object);
    EXPECT_EQ(object->GetComponent<LuaManager>(), added);
}

TEST_F(ApplicationFrame, WithoutABootObjectManagersCannotBeAttached) {
    EXPECT_THROW(facade.AddManager<LuaManager>(ManagerName::Lua), engine::MissingReferenceError);
}

}  // namespace
