/*
 * Checks the program from three sides: its command-line parser called directly, the built binary
 * run as a child process, and the boot scene inside an engine stepped by hand. The parser cases
 * look at stored settings and at the text of the errors, while the process cases look at exit
 * codes and output. The restart case boots the shell, asks the phone for a restart and steps
 * frames until a different Lua manager has replaced the first. It relies on a facade and a phone
 * shared across the process, so its fixture resets them.
 */
#include <gtest/gtest.h>

#include "app/boot.h"
#include "app/options.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/platform/desktop_phone.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "script/lua_manager.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using Tessel::app::ParseOptions;

TEST(TesselOptions, ReadsCommandAndSettings) {
    auto options = ParseOptions({"--package", "/games/demo", "--data", "/tmp/d", "--platform",
                                 "android", "--reachability", "mobile", "--frames", "12",
                                 "--seconds", "2.5", "--frame-rate", "60", "--device-id", "dev-1"});
    // No command word was given above, so "run" is the default.
    EXPECT_EQ(options.command, "run");
    EXPECT_EQ(options.application.packagePath, "/games/demo");
    EXPECT_EQ(options.application.persistentDataPath, "/tmp/d");
    EXPECT_EQ(options.application.platform, engine::RuntimePlatform::Android);
    EXPECT_EQ(options.application.reachability,
              engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(options.frames, 12);
    EXPECT_EQ(options.seconds, 2.5);
    EXPECT_EQ(options.application.targetFrameRate, 60);
    EXPECT_EQ(options.application.deviceUniqueIdentifier, "dev-1");

    auto exec = ParseOptions({"exec", "tests/a.lua", "--frames", "1"});
    EXPECT_EQ(exec.command, "exec");
    EXPECT_EQ(exec.script, "tests/a.lua");
}

// An option with a bad value, one with no value, an unknown option, a missing script and an
// unknown platform must each be refused with a message that repeats the offending word.
TEST(TesselOptions, BadCommandLinesNameTheProblem) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    for (const Case& c : {Case{{"--frames", "many"}, "option --frames needs a number, not 'many'"},
                          Case{{"--frames"}, "option --frames needs a value"},
                          Case{{"--colour", "red"}, "unknown option '--colour'"},
                          Case{{"exec"}, "exec needs a Lua file"},
                          Case{{"--platform", "amiga"}, "unknown platform 'amiga'"}}) {
        try {
            ParseOptions(c.arguments);
            // Prints the expected message rather than the second argument, because two of the
            // cases have just one argument.
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const engine::ArgumentError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// Nothing is written to the package folder, so the shell has to come up without any game content;
// the frame limit ends the run. Help exits with 0 and prints to standard output, a bad option
// exits with 2 and reports on standard error.
TEST(TesselProgram, BootsTheShellForSomeFrames) {
    tessel_test::TempDir package, data;
    auto run = tessel_test::RunProcess(
        {TESSEL_BINARY, "--package", package.Path(), "--data", data.Path(), "--frames", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err;

    auto help = tessel_test::RunProcess({TESSEL_BINARY, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: tessel"), std::string::npos);

    auto bad = tessel_test::RunProcess({TESSEL_BINARY, "--frames", "x"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("needs a number"), std::string::npos);
}

}  // namespace

namespace {

class Restart : public tessel_test::EngineTest {
  protected:
    Restart() { Tessel::AppFacade::Reset(); }
    // Stops the engine while the facade and the phone are still in place, and resets them
    // afterwards.
    ~Restart() override {
        StopEngine();
        Tessel::AppFacade::Reset();
        engine::DesktopPhone::Reset();
    }
};

TEST_F(Restart, ThePhonesRestartStartsTheShellAgain) {
    Tessel::app::LayOutBootScene();
    Tessel::app::InstallRestartHandler();
    // The boot object's first frame enables the entry component, which starts up in the next.
    Step();
    Step();
    auto* first =
        Tessel::AppFacade::Instance().GetManager<Tessel::LuaManager>(Tessel::ManagerName::Lua);
    ASSERT_NE(first, nullptr);
    // The reference turns false once the manager is destroyed, which a raw pointer cannot tell.
    engine::Ref<Tessel::LuaManager> firstRef(first);
    // Copied now, because the first manager must not be touched after the restart.
    const int firstId = first->InstanceId();

    engine::DesktopPhone::Current()->Call("doRestart", {"500"});
    EXPECT_TRUE(firstRef);  // handed to the next frame, not run inside the call
    Step();                 // the restart runs and lays out a new boot object
    // As at the first boot, two more frames bring up the entry component and its managers.
    Step();
    Step();
    EXPECT_FALSE(firstRef);
    auto* second =
        Tessel::AppFacade::Instance().GetManager<Tessel::LuaManager>(Tessel::ManagerName::Lua);
    ASSERT_NE(second, nullptr);
    // The memory may be reused; the instance id is not.
    EXPECT_NE(second->InstanceId(), firstId);
    // The phone has recorded exactly one request, with its argument unchanged.
    EXPECT_EQ(engine::DesktopPhone::Current()->RestartRequests(),
              (std::vector<std::string>{"500"}));
}

}  // namespace
