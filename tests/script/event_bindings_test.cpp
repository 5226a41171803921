/*
 * Checks how script functions are bound to buttons, toggles, pointer events and timers, and what
 * reaches them when an event is raised. The base fixture starts a script host with a Lua recorder;
 * a test binds recorders through the panel, raises events on objects and compares the text that
 * Log() returns. Reading that text also empties it, so each expectation covers just the events
 * since the previous read. The timer fixture derives from the base one and adds a timer manager,
 * whose Run() is called directly except in the one test that lets frames drive the schedule. The
 * facade is global state, so it is reset before and after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/ui/event_delivery.h"
#include "engine/ui/input_router.h"
#include "engine/ui/selectable.h"
#include "frame/facade.h"
#include "frame/lua_helper.h"
#include "frame/manager_name.h"
#include "lua/class.h"
#include "script/lua_behaviour.h"
#include "script/lua_event_trigger.h"
#include "script/lua_manager.h"
#include "script/scroll_index_callback.h"
#include "script/timer_manager.h"
#include "tests/support/engine_fixture.h"
#include "util/log_tools.h"

namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::LogType;
using Tessel::AppFacade;
using Tessel::LogTools;
using Tessel::LuaBehaviour;
using Tessel::LuaEventTrigger;
using Tessel::ManagerName;
using Tessel::TimerInfo;
using Tessel::TimerManager;

// Script functions made by `Recorder(tag)` append "tag:<object name>[:<extra>]" to the global
// list `log`.
constexpr const char* kPrelude = R"(
log = {}
function Recorder(tag)
    return function(go, extra)
        local line = tag .. ':' .. (go and go.name or 'nil')
        if type(extra) ~= 'table' and extra ~= nil then line = line .. ':' .. tostring(extra) end
        log[#log + 1] = line
    end
end
function Log() local text = table.concat(log, ',') log = {} return text end
)";

class EventBindingsTest : public tessel_test::EngineTest {
  protected:
    // The order matters: the facade is emptied before a manager is added, the Lua manager is
    // fetched before State() can be used, and the prelude must have run before Recorder() or Log()
    // is called.
    EventBindingsTest() {
        AppFacade::Reset();
        m_package.Write("Resources/econfig.txt", "k3yT3xt!");
        LogTools::Reopen();
        GameObject::Create("GameManager");
        AppFacade::Instance().AddManager<Tessel::LuaManager>(ManagerName::Lua);
        m_host = AppFacade::Instance().GetManager<Tessel::LuaManager>(ManagerName::Lua);
        // The recorder reads go.name, so scripts need this property before an event hands them an
        // object.
        lua::Class<GameObject>(State(), "GameObject").Property("name", [](const GameObject& go) {
            return go.Name();
        });
        State().Run(kPrelude, "prelude");
        m_events = GameObject::Create("InputRouter")->AddComponent<engine::InputRouter>();
        m_panel = GameObject::Create("Panel")->AddComponent<LuaBehaviour>();
    }
    // This body runs before the EngineTest part is destroyed, so the writer and the facade are
    // dealt with while the base fixture still exists.
    ~EventBindingsTest() override {
        LogTools::Writer()->Release();
        AppFacade::Reset();
    }

    lua::State& State() { return *m_host->GetState(); }
    // Runs a one-line chunk to make a new closure. The tag is pasted into Lua source between
    // quotes, so it must not contain a quote or a backslash.
    lua::Function Recorder(const std::string& tag) {
        return State().Run("return Recorder('" + tag + "')", "recorder").at(0).AsFunction();
    }
    // The lines recorded since the last read.
    std::string Log() { return State().Run("return Log()", "log").at(0).As<std::string>(); }
    // Hands `go` a pointer event the way the input router delivers it.
    template <class Listener>
    static void Deliver(GameObject& go, void (Listener::*method)(engine::PointerEvent&)) {
        engine::PointerEvent event;
        engine::EventDelivery::DeliverUpwards(go, event, method);
    }
    // Delivers the click alone, with no press or release before it.
    static void Click(GameObject& go) { Deliver(go, &engine::ClickListener::OnPointerClick); }

    Tessel::LuaManager* m_host = nullptr;
    engine::InputRouter* m_events = nullptr;
    LuaBehaviour* m_panel = nullptr;
};

// The button's listener list grows with each AddClick, while the panel's map holds one entry per
// object. Both recorders therefore run on the click, in the order they were added, but the entry
// for Ok holds just the second. The null object and the empty function add neither an entry nor a
// recorded line.
TEST_F(EventBindingsTest, AddClickTwiceFiresBothAndKeepsTheSecond) {
    GameObject* go = GameObject::Create("Ok");
    auto* button = go->AddComponent<engine::Button>();
    m_panel->AddClick(go, Recorder("first"));
    m_panel->AddClick(go, Recorder("second"));
    m_panel->AddClick(nullptr, Recorder("none"));
    m_panel->AddClick(go, lua::Function());

    Click(*go);
    EXPECT_EQ(Log(), "first:Ok,second:Ok");
    ASSERT_EQ(m_panel->Buttons().size(), 1u);
    // The map is keyed by instance id. Calling the stored function directly, without the button,
    // shows which of the two bindings it holds.
    m_panel->Buttons().at(go->InstanceId()).func.Call(go);
    EXPECT_EQ(Log(), "second:Ok");

    // Removal drops every listener of the button, others' too.
    button->onClick.AddListener([] {});
    m_panel->RemoveClick(go);
    EXPECT_TRUE(m_panel->Buttons().empty());
    EXPECT_EQ(button->onClick.ListenerCount(), 0u);
    Click(*go);
    EXPECT_EQ(Log(), "");
}

// RemoveClick empties a button's listener list only when the panel has a binding for that object.
// Other was not bound through the panel, so its own listener still counts the click, and the entry
// for Bound stays.
TEST_F(EventBindingsTest, RemoveClickOfAnUnboundButtonKeepsItsListeners) {
    GameObject* bound = GameObject::Create("Bound");
    bound->AddComponent<engine::Button>();
    GameObject* other = GameObject::Create("Other");
    auto* button = other->AddComponent<engine::Button>();
    m_panel->AddClick(bound, Recorder("bound"));
    int clicks = 0;
    button->onClick.AddListener([&clicks] { ++clicks; });

    m_panel->RemoveClick(other);
    m_panel->RemoveClick(nullptr);
    EXPECT_EQ(m_panel->Buttons().size(), 1u);
    Click(*other);
    EXPECT_EQ(clicks, 1);
}

// Clearing works on the panel's maps and leaves the controls alone, so one listener remains on
// each. A later RemoveClick would find no entry and, as the test above shows, would leave that
// listener in place.
TEST_F(EventBindingsTest, ClearClickAndClearToggleEventEmptyTheMapsButKeepTheListeners) {
    GameObject* go = GameObject::Create("Both");
    auto* button = go->AddComponent<engine::Button>();
    GameObject* tg = GameObject::Create("Tg");
    auto* toggle = tg->AddComponent<engine::Toggle>();
    m_panel->AddClick(go, Recorder("click"));
    m_panel->AddToggleValueChange(tg, Recorder("toggle"));
    m_panel->ClearClick();
    m_panel->ClearToggleEvent();
    EXPECT_TRUE(m_panel->Buttons().empty());
    EXPECT_TRUE(m_panel->Toggles().empty());
    EXPECT_EQ(button->onClick.ListenerCount(), 1u);
    EXPECT_EQ(toggle->onValueChanged.ListenerCount(), 1u);
}

// A toggle takes one binding per object, unlike a button: the second add throws and the first
// listener remains the only one.
TEST_F(EventBindingsTest, ToggleBindsOnceAndPassesTheNewState) {
    GameObject* go = GameObject::Create("Sound");
    auto* toggle = go->AddComponent<engine::Toggle>();
    m_panel->AddToggleValueChange(go, Recorder("first"));
    EXPECT_THROW(m_panel->AddToggleValueChange(go, Recorder("second")), engine::ArgumentError);

    // The toggle starts off, so SetIsOn(true) fires with true. The click then flips it back and
    // fires with false.
    toggle->SetIsOn(true);
    Click(*go);
    EXPECT_EQ(Log(), "first:Sound:true,first:Sound:false");
    EXPECT_EQ(toggle->onValueChanged.ListenerCount(), 1u);

    m_panel->RemoveToggleValueChange(go);
    EXPECT_TRUE(m_panel->Toggles().empty());
    EXPECT_EQ(toggle->onValueChanged.ListenerCount(), 0u);
    // Unbound now, so it can be bound again.
    m_panel->AddToggleValueChange(go, Recorder("again"));
    toggle->SetIsOn(true);
    EXPECT_EQ(Log(), "again:Sound:true");
}

// Binding to an object that lacks the control logs one error but still stores the function, and
// the remove call still clears it. Buttons and toggles go through the same steps, with each row
// supplying its own calls and the start of the expected message.
TEST_F(EventBindingsTest, MissingControlsAreLoggedAndTheFunctionStaysBound) {
    struct Case {
        const char* name;
        std::function<void(LuaBehaviour&, GameObject*, lua::Function)> add;
        // Returns a reference to the panel's own map. The lambdas below spell out const auto&
        // because a plain auto return would copy the map, and the reference made from that
        // temporary copy would dangle.
        std::function<const LuaBehaviour::Bindings&(const LuaBehaviour&)> map;
        std::function<void(LuaBehaviour&, GameObject*)> remove;
        const char* line;
    };
    const Case cases[] = {
        {"button", [](LuaBehaviour& b, GameObject* go, lua::Function f) { b.AddClick(go, f); },
         [](const LuaBehaviour& b) -> const auto& {return b.Buttons();
}
, [](LuaBehaviour& b, GameObject* go) { b.RemoveClick(go); },
    "the object has no button component: Plain"
}  // namespace
, {"toggle",
   [](LuaBehaviour& b, GameObject* go, lua::Function f) { b.AddToggleValueChange(go, f); },
   [](const LuaBehaviour& b) -> const auto& {return b.Toggles();
}
, [](LuaBehaviour& b, GameObject* go) { b.RemoveToggleValueChange(go); },
    "the object has no toggle component: Plain"
}
,
}
;
for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* go = GameObject::Create("Plain");
    // A new capture for each row keeps the error of the button row out of the count for the toggle
    // row.
    LogCapture capture;
    c.add(*m_panel, go, Recorder(c.name));
    // Whatever LogTools still holds has to reach the capture before the entries are counted.
    LogTools::Flush();
    ASSERT_EQ(capture.Count(LogType::Error), 1u);
    const std::string line = capture.Entries().at(0).message;
    EXPECT_NE(line.find(c.line), std::string::npos) << line;
    // The stack trace follows the message.
    EXPECT_GT(line.size(), line.find(c.line) + std::string(c.line).size()) << line;
    EXPECT_EQ(c.map(*m_panel).size(), 1u);
    c.remove(*m_panel, go);
    EXPECT_TRUE(c.map(*m_panel).empty());
}
}

// Press and release have one slot each on a single trigger component per object, so the second
// AddPointDown replaces the first: down2 is recorded and down1 is not. With AddClick both would
// have fired.
TEST_F(EventBindingsTest, PressAndReleaseCallTheLatestFunction) {
    GameObject* go = GameObject::Create("Stick");
    m_panel->AddPointDown(go, Recorder("down1"));
    m_panel->AddPointDown(go, Recorder("down2"));
    m_panel->AddPointUp(go, Recorder("up"));
    EXPECT_EQ(go->GetComponents<LuaEventTrigger>().size(), 1u);

    Deliver(*go, &engine::PressListener::OnPointerDown);
    Deliver(*go, &engine::ReleaseListener::OnPointerUp);
    EXPECT_EQ(Log(), "down2:Stick,up:Stick");

    m_panel->RemovePointDown(go);
    m_panel->RemovePointUp(go);
    // The same two events are delivered again, now with both slots emptied.
    Deliver(*go, &engine::PressListener::OnPointerDown);
    Deliver(*go, &engine::ReleaseListener::OnPointerUp);
    EXPECT_EQ(Log(), "");
}

// Removing a press from an object without a trigger creates the component and leaves both
// callbacks empty. A null object is ignored. Get() hands back the existing component instead of
// adding a second one, and gives null for null.
TEST_F(EventBindingsTest, RemovingPressesOnAPlainObjectAddsAnEmptyTrigger) {
    GameObject* go = GameObject::Create("Bare");
    m_panel->RemovePointDown(go);
    m_panel->RemovePointUp(nullptr);
    auto* trigger = go->GetComponent<LuaEventTrigger>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_FALSE(trigger->onDown);
    EXPECT_FALSE(trigger->onUp);
    EXPECT_EQ(LuaEventTrigger::Get(go), trigger);
    EXPECT_EQ(LuaEventTrigger::Get(nullptr), nullptr);
}

// Each row pairs one callback field, held as a pointer to member, with a way to raise its event.
// The loop sets just that field and expects exactly one call that carries the object itself.
// Pointer events are delivered straight to the object; select, deselect and move go through the
// router, because they depend on which object is selected.
TEST_F(EventBindingsTest, TriggerTurnsEachEngineEventIntoItsCallback) {
    using Field = LuaEventTrigger::VoidDelegate LuaEventTrigger::*;
    struct Case {
        const char* name;
        Field field;
        std::function<void(engine::InputRouter&, GameObject&)> raise;
    };
    const Case cases[] = {
        {"click", &LuaEventTrigger::onClick, [](auto&, auto& go) { Click(go); }},
        {"down", &LuaEventTrigger::onDown,
         [](auto&, auto& go) { Deliver(go, &engine::PressListener::OnPointerDown); }},
        {"up", &LuaEventTrigger::onUp,
         [](auto&, auto& go) { Deliver(go, &engine::ReleaseListener::OnPointerUp); }},
        {"enter", &LuaEventTrigger::onEnter,
         [](auto&, auto& go) { Deliver(go, &engine::EnterListener::OnPointerEnter); }},
        {"exit", &LuaEventTrigger::onExit,
         [](auto&, auto& go) { Deliver(go, &engine::ExitListener::OnPointerExit); }},
        {"select", &LuaEventTrigger::onSelect, [](auto& router, auto& go) { router.Select(&go); }},
        {"deselect", &LuaEventTrigger::onDeSelect,
         [](auto& router, auto& go) {
             // Only a selected object can lose the selection, so this row raises both events. Its
             // onSelect is not set, so seen still gets one entry.
             router.Select(&go);
             router.Select(nullptr);
         }},
        {"drop", &LuaEventTrigger::onDrop,
         [](auto&, auto& go) { Deliver(go, &engine::DropListener::OnDrop); }},
        {"scroll", &LuaEventTrigger::onScroll,
         [](auto&, auto& go) { Deliver(go, &engine::ScrollListener::OnScroll); }},
        {"move", &LuaEventTrigger::onMove,
         [](auto& router, auto& go) {
             // Move() takes no target and goes to the selected object, so the selection has to
             // come first.
             router.Select(&go);
             router.Move(engine::MoveDirection::Left);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* go = GameObject::Create(c.name);
        auto* trigger = LuaEventTrigger::Get(go);
        std::vector<GameObject*> seen;
        // Holds this row's seen by reference, so the callback must not run once the loop body has
        // ended.
        trigger->*c.field = [&seen](GameObject* target) { seen.push_back(target); };
        c.raise(*m_events, *go);
        EXPECT_EQ(seen, std::vector<GameObject*>{go});
        // Clears the selection left behind by the select and move rows, so that the next row
        // starts with nothing selected.
        m_events->Select(nullptr);
    }

    // Update-selected arrives once a frame while the object is selected.
    GameObject* go = GameObject::Create("selected");
    int updates = 0;
    LuaEventTrigger::Get(go)->onUpdateSelect = [&updates, go](GameObject* target) {
        // One number checks both count and target: two right calls give 2, while one right and one
        // wrong call would give 101.
        updates += target == go ? 1 : 100;
    };
    m_events->Select(go);
    Step();
    Step();
    EXPECT_EQ(updates, 2);
}

// The row index goes to Game.GetCtrlCellDisplay together with the name set by SetLuaCallbackCtrl
// and the cell object. Until that name is set, the message calls nothing. Row 4 under "bag" on the
// object Cell is recorded as bag:4:Cell.
TEST_F(EventBindingsTest, ScrollCellIndexAsksTheScriptsToFillTheCell) {
    State().Run(R"(Game = { GetCtrlCellDisplay = function(ctrl, idx, cell)
        log[#log + 1] = ctrl .. ':' .. idx .. ':' .. cell.name end })",
                "game");
    GameObject* cell = GameObject::Create("Cell");
    auto* callback = cell->AddComponent<Tessel::ScrollIndexCallback>();

    cell->SendMessage("ScrollCellIndex", 4LL);
    EXPECT_EQ(Log(), "");
    callback->SetLuaCallbackCtrl("bag");
    cell->SendMessage("ScrollCellIndex", 4LL);
    // The return message reaches the component as well but adds no line to the log.
    cell->SendMessage("ScrollCellReturn");
    EXPECT_EQ(Log(), "bag:4:Cell");

    LogCapture capture;
    // An argument of the wrong type is reported in the log and does not reach the script, so Log()
    // stays empty afterwards.
    cell->SendMessage("ScrollCellIndex", std::string("four"));
    bool reported = false;
    for (const auto& entry : capture.Entries()) {
        reported |= entry.message.find("needs an integer row index") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(Log(), "");
}

// The panel finds its script table by the name of its own object, here the fixture's "Panel".
// OnClick() has no object to pass, so the type test in the script gives "none"; OnClickEvent()
// passes the clicked object.
TEST_F(EventBindingsTest, PanelEventsGoToTheTableNamedAfterTheObject) {
    State().Run(R"(Panel = {
        OnClick = function(go) log[#log + 1] = 'click:' .. (type(go) == 'userdata' and go.name or 'none') end,
        TimerUpdate = function() log[#log + 1] = 'tick' end })",
                "panel");
    GameObject* go = GameObject::Create("Close");
    m_panel->OnClick();
    m_panel->OnClickEvent(go);
    m_panel->TimerUpdate();
    EXPECT_EQ(Log(), "click:none,click:Close,tick");
}

// No AddAsset() call was made, so the panel has no bundle names when it is destroyed, and that is
// what the warning reports.
TEST_F(EventBindingsTest, PanelDestroyedWithoutBundlesWarnsAndReleasesItsFunctions) {
    GameObject* go = GameObject::Create("Ok");
    auto* button = go->AddComponent<engine::Button>();
    m_panel->AddClick(go, Recorder("click"));
    LogCapture capture;
    // Destroys the object within this call, so no frame has to run before the warning is checked.
    // m_panel must not be used after it.
    GameObject::DestroyImmediate(&m_panel->GetGameObject());
    LogTools::Flush();
    // The text is matched exactly as it is logged, spelling included.
    EXPECT_TRUE(capture.Contains(LogType::Warning, "destory error ,AbName is null .."));
    // The listener outlives the panel's map.
    EXPECT_EQ(button->onClick.ListenerCount(), 1u);
}

// Names are not merged: "ui/bag" is added twice and stays at positions 0 and 2.
TEST_F(EventBindingsTest, AddAssetKeepsEveryNameInOrder) {
    m_panel->AddAsset("ui/bag");
    m_panel->AddAsset("ui/common");
    m_panel->AddAsset("ui/bag");
    EXPECT_EQ(m_panel->AssetBundleNames(),
              (std::vector<std::string>{"ui/bag", "ui/common", "ui/bag"}));
}

// A timer receiver that runs an action inside its tick.
class Ticker : public engine::Behaviour, public Tessel::ITimerBehaviour {
  public:
    void TimerUpdate() override {
        // Counted before the action runs, so a tick whose action throws still shows here, although
        // the timer manager leaves it out of its own count.
        ++updates;
        if (action) {
            action();
        }
    }
    int updates = 0;
    std::function<void()> action;
};

// Inherits the panel and the recorder, which the panel test below needs. The base constructor runs
// first, so the facade is already reset and the GameManager object exists when the timer manager
// is added.
class TimerManagerTest : public EventBindingsTest {
  protected:
    TimerManagerTest() {
        // Its schedule starts with the first frame; the tests of the tick itself run none.
        AppFacade::Instance().AddManager<TimerManager>(ManagerName::Timer);
        m_timers = AppFacade::Instance().GetManager<TimerManager>(ManagerName::Timer);
    }
    // Creates an object with a Ticker and registers an entry for it. The ticker is handed out
    // through the pointer so that a test can set its action; the returned entry is shared, so its
    // counts can still be read after the manager has dropped it.
    std::shared_ptr<TimerInfo> Entry(const char* name, Ticker** ticker) {
        *ticker = GameObject::Create(name)->AddComponent<Ticker>();
        auto info = std::make_shared<TimerInfo>(name, *ticker);
        m_timers->AddTimerEvent(info);
        return info;
    }
    TimerManager* m_timers = nullptr;
};

// Counting frames of 0.25 s from the first, the tick comes in frame 2 and then one second apart
// measured from frame 1, in frames 5 and 9. The checks sit after frames 1, 2, 4, 6, 8 and 9, on
// both sides of each due time.
TEST_F(TimerManagerTest, StartTicksNowAndEverySecondUntilStopped) {
    TimerManager* timers = m_timers;
    Ticker* ticker = nullptr;
    auto info = Entry("t", &ticker);

    // The first frame starts the manager; a repeating invocation made in a frame first runs
    // in the next one. Frames are a quarter second (the engine clamps longer ones).
    auto advance = [this](int frames) {
        for (int i = 0; i < frames; ++i) {
            Step(0.25);
        }
    };
    advance(1);
    EXPECT_EQ(timers->Interval(), 1.0f);
    EXPECT_EQ(info->tick, 0);
    advance(1);
    EXPECT_EQ(info->tick, 1);
    advance(2);
    EXPECT_EQ(info->tick, 1);
    advance(2);
    EXPECT_EQ(info->tick, 2);
    // A new interval alone does not reschedule.
    timers->SetInterval(0.25f);
    // Frames 7 and 8 would each tick at the new interval. The count stays at 2 because the old
    // schedule holds until frame 9.
    advance(2);
    EXPECT_EQ(info->tick, 2);
    advance(1);
    EXPECT_EQ(info->tick, 3);
    timers->StopTimer();
    // Eight frames are two seconds, long enough for two more ticks even at the old interval.
    advance(8);
    EXPECT_EQ(info->tick, 3);
    EXPECT_EQ(ticker->updates, 3);
}

// Run 1 ticks, runs 2 and 3 find the entry stopped, and run 4 ticks after the resume: four runs,
// two ticks. A stopped entry stays registered, so resuming needs no second add.
TEST_F(TimerManagerTest, StoppedEntriesAreSkippedAndCountOnlyDeliveredTicks) {
    Ticker* ticker = nullptr;
    auto info = Entry("a", &ticker);
    m_timers->Run();
    m_timers->StopTimerEvent(info);
    m_timers->Run();
    m_timers->Run();
    EXPECT_TRUE(info->stop);
    m_timers->ResumeTimerEvent(info);
    m_timers->Run();
    EXPECT_EQ(info->tick, 2);
    EXPECT_EQ(ticker->updates, 2);
}

// Adding the same entry twice leaves one registration. Entries are matched by identity, not by
// receiver: stranger shares its ticker with the registered entry, yet removing or stopping it
// changes neither its own flags nor the list. A null entry is refused with an exception.
TEST_F(TimerManagerTest, UnregisteredEntriesAreLeftAlone) {
    Ticker* ticker = nullptr;
    auto registered = Entry("a", &ticker);
    m_timers->AddTimerEvent(registered);
    auto stranger = std::make_shared<TimerInfo>("b", ticker);
    m_timers->RemoveTimerEvent(stranger);
    m_timers->StopTimerEvent(stranger);
    EXPECT_FALSE(stranger->isDelete);
    EXPECT_FALSE(stranger->stop);
    EXPECT_EQ(m_timers->Objects(), std::vector<std::shared_ptr<TimerInfo>>{registered});
    EXPECT_THROW(m_timers->AddTimerEvent(nullptr), engine::ArgumentError);
}

// An entry removed during a pass stays in the list until the pass ends, so the action still sees 2
// entries. The running entry a gets its tick counted, while b, removed before its turn, is skipped
// and stays at 0.
TEST_F(TimerManagerTest, RemovalDuringATickTakesEffectAtItsEnd) {
    Ticker* first = nullptr;
    Ticker* second = nullptr;
    auto a = Entry("a", &first);
    auto b = Entry("b", &second);
    size_t countInside = 0;
    first->action = [&] {
        m_timers->RemoveTimerEvent(a);
        m_timers->RemoveTimerEvent(b);
        countInside = m_timers->Objects().size();
    };
    m_timers->Run();
    EXPECT_EQ(countInside, 2u);
    EXPECT_EQ(a->tick, 1);
    EXPECT_EQ(b->tick, 0);
    EXPECT_EQ(second->updates, 0);
    EXPECT_TRUE(m_timers->Objects().empty());
}

// The action removes c and then throws. The error is logged under the name of the entry, the pass
// goes on to b, and a stays registered although it failed.
TEST_F(TimerManagerTest, AFailingTickIsLoggedAndTheOthersStillTick) {
    Ticker* broken = nullptr;
    Ticker* healthy = nullptr;
    Ticker* leaving = nullptr;
    auto a = Entry("a", &broken);
    auto b = Entry("b", &healthy);
    auto c = Entry("c", &leaving);
    broken->action = [&] {
        m_timers->RemoveTimerEvent(c);
        throw std::runtime_error("panel broke");
    };
    engine::LogCapture log;
    m_timers->Run();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "TimerUpdate of a: panel broke"));
    EXPECT_EQ(a->tick, 0);  // only delivered ticks count
    EXPECT_EQ(b->tick, 1);
    EXPECT_EQ(healthy->updates, 1);
    // The removal made before the failure still takes effect at the end of the tick.
    EXPECT_EQ(m_timers->Objects(), (std::vector<std::shared_ptr<TimerInfo>>{a, b}));
}

// The pass picks up entries appended while it is running, so the one added from inside a's tick
// gets its turn before Run() returns.
TEST_F(TimerManagerTest, EntriesAddedDuringATickAreTickedInTheSamePass) {
    Ticker* first = nullptr;
    Ticker* late = GameObject::Create("late")->AddComponent<Ticker>();
    auto added = std::make_shared<TimerInfo>("late", late);
    auto a = Entry("a", &first);
    first->action = [&] { m_timers->AddTimerEvent(added); };
    m_timers->Run();
    EXPECT_EQ(added->tick, 1);
    EXPECT_EQ(late->updates, 1);
    EXPECT_EQ(m_timers->Objects().size(), 2u);
}

// The panel itself is the receiver here, and its TimerUpdate() calls the function of that name in
// the Panel table. Once its object is destroyed, a further run neither throws nor raises the count
// above 2.
TEST_F(TimerManagerTest, PanelsTakeTicksThroughTheirScriptTable) {
    State().Run("Panel = { TimerUpdate = function() log[#log + 1] = 'tick' end }", "panel");
    auto info = std::make_shared<TimerInfo>("Panel", m_panel);
    m_timers->AddTimerEvent(info);
    m_timers->Run();
    m_timers->Run();
    EXPECT_EQ(Log(), "tick,tick");
    // A destroyed target cannot be ticked.
    GameObject::DestroyImmediate(&m_panel->GetGameObject());
    m_timers->Run();
    EXPECT_EQ(info->tick, 2);
}

// The bytes arrive as one Lua string with the zero byte and the high byte intact: length 3, first
// byte 0, third byte 255. An empty function is not called, but its data is still logged, so four
// calls give four warnings.
TEST_F(EventBindingsTest, HelperHandsBytesAndJsonToTheScript) {
    State().Run(R"(function Bytes(s) log[#log + 1] = #s .. ':' .. s:byte(1) .. ':' .. s:byte(3) end
        function Json(s) log[#log + 1] = s end)",
                "helper");
    LogCapture capture;
    const std::vector<uint8_t> bytes{0x00, 0x41, 0xFF};
    Tessel::LuaHelper::OnCallLuaFunc(bytes, State().GetFunction("Bytes"));
    Tessel::LuaHelper::OnCallLuaFunc(bytes, lua::Function());
    // Five characters of the basic plane and one beyond it, which is two UTF-16 units.
    const std::string json = "h\xC3\xA9llo\xF0\x9F\x98\x80";
    Tessel::LuaHelper::OnJsonCallFunc(json, State().GetFunction("Json"));
    Tessel::LuaHelper::OnJsonCallFunc("{}", lua::Function());

    EXPECT_EQ(Log(), "3:0:255," + json);
    std::vector<std::string> warnings;
    for (const auto& entry : capture.Entries()) {
        if (entry.type == LogType::Warning) {
            warnings.push_back(entry.message);
        }
    }
    // The JSON length counts UTF-16 units: five for the letters and two for the last character
    // make 7, although the string has 10 bytes.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "OnCallLuaFunc length:>>3",
                            "OnCallLuaFunc length:>>3",
                            "OnJsonCallback data:>>" + json + " lenght:>>7",
                            "OnJsonCallback data:>>{} lenght:>>2",
                        }));
}

}  // namespace
