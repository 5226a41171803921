#include "frame/loading_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/assets/packaged_assets.h"
#include "engine/assets/texture2d.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/platform/desktop_phone.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "frame/default_i18n_config.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "frame/noti_const.h"
#include "platform/platform_manager_android.h"
#include "tests/support/engine_fixture.h"
#include "util/util.h"

namespace {

using namespace Tessel;
using Pair = std::vector<float>;

// The wording differs from the captions designed into the panel, so a test can tell a text set by
// the manager from one that was there before. Only id 11 takes an argument, the download size.
const std::map<int, std::string> kTexts = {
    {6, "Notice"},
    {7, "The update failed."},
    {8, "A new version is out."},
    {9, "Download"},
    {10, "Later"},
    {11, "Download {0} over mobile data?"},
    {12, "No network."},
    {13, "Retry"},
    {14, "Quit"},
    {15, "Restart"},
    {16, "Downloading the update"},
    {17, "Not enough space."},
};

// The demo's panel template and pictures in the test's package, a text table, and the boot
// object "GameManager" with the panel below it, as the boot scene lays it out.
class LoadingScreen : public tessel_test::EngineTest {
  protected:
    LoadingScreen() {
        // Clears what an earlier test may have left in the shared facade and text table before
        // anything of this test is set up.
        AppFacade::Reset();
        DefaultI18nConfig::Config.clear();
        namespace fs = std::filesystem;
        fs::path resources = fs::path(m_package.Path()) / "Resources";
        fs::create_directories(resources);
        // The panel template comes from one folder and the pictures from the other; both must be
        // in the package before Boot loads the panel.
        for (const char* folder : {"UI", "res_cn"}) {
            fs::copy(fs::path(TESSEL_DEMO_RESOURCES) / folder, resources / folder,
                     fs::copy_options::recursive);
        }
        // Only the file is written here. Config stays empty, so the texts reach the dialogs only
        // if the table is loaded after this.
        auto table = DefaultI18nConfig::EncodeTable(kTexts);
        m_package.Write("Resources/Default/Config/languageDefault.bytes",
                        std::string(table.begin(), table.end()));
    }
    ~LoadingScreen() override {
        // The engine stops first, while the facade and the loaded assets still exist; the shared
        // state is dropped after that.
        StopEngine();
        AppFacade::Reset();
        engine::DesktopPhone::Reset();
        engine::PackagedAssets::UnloadUnusedAssets();
        DefaultI18nConfig::Config.clear();
    }

    // Lays out the panel (changed by `alter` first), creates the manager and runs its first
    // frame.
    LoadingManager& Boot(const std::function<void(engine::GameObject& canvas)>& alter = {},
                         bool withPlatform = false) {
        // The name matters: Part and the clean-up between rounds find the boot object by it.
        auto* gameManager = engine::GameObject::Create("GameManager");
        auto panel = engine::PackagedAssets::LoadTemplate("UI/LoadingPanel");
        // This records a failure but does not stop, so a template that cannot be loaded also
        // breaks the dereference below.
        EXPECT_NE(panel, nullptr);
        engine::GameObject* canvas = engine::Instantiate(*panel, &gameManager->GetTransform());
        // Part builds its paths from "Canvas", so the instance must not keep whatever name it was
        // created with.
        canvas->SetName("Canvas");
        if (alter) {
            // Runs before the manager exists, so the manager meets the changed panel from its
            // first moment, as if it had been packaged that way.
            alter(*canvas);
        }
        auto& facade = AppFacade::Instance();
        // Left out by default, so most tests run without a platform manager. The restart test
        // needs one for its request to reach the phone.
        if (withPlatform) {
            facade.AddManager<PlatformManagerAndroid>(ManagerName::ThirdPlatform);
        }
        facade.AddManager<LoadingManager>(ManagerName::LoadingManager);
        m_manager = facade.GetManager<LoadingManager>(ManagerName::LoadingManager);
        Step();
        return *m_manager;
    }

    static void Send(const char* name, MessageBody body = {}) {
        // The body is moved on, which is why the loops that pass a stored body hand over a copy.
        AppFacade::Instance().SendMessageCommand(name, std::move(body));
    }

    static engine::GameObject* Part(std::string_view path) {
        std::string full = "Canvas/Layer0/LoadingPanel";
        // An empty path means the panel itself. A part that is not there gives null, which some
        // tests check for.
        if (!path.empty()) {
            full += "/" + std::string(path);
        }
        auto* found = engine::GameObject::Find("GameManager")->GetTransform().Find(full);
        return found ? &found->GetGameObject() : nullptr;
    }
    static engine::Text& TextAt(std::string_view path) {
        // Neither the part nor the component is checked, so the path must name an existing object
        // with a Text on it.
        return *Part(path)->GetComponent<engine::Text>();
    }
    static engine::Image& ImageAt(std::string_view path) {
        return *Part(path)->GetComponent<engine::Image>();
    }
    static float Bar(std::string_view which) {
        // Takes the bar's own name, such as "SdTop", and gives its fill from 0 to 1.
        return ImageAt(std::string("schedule/SdRate/") + std::string(which)).FillAmount();
    }
    // Needs the panel to be there: once it is destroyed ReadDisplay gives nothing and value()
    // throws.
    LoadingManager::Display Shown() const { return m_manager->ReadDisplay().value(); }

    void RunFor(double seconds) {
        // The small margin absorbs the rounding error of adding 0.1 again and again, so 4.8
        // seconds are exactly 48 steps and never 49.
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            Step(0.1);
        }
    }

    // Set by Boot and replaced by the next Boot, so it refers to the manager of the latest round.
    engine::Ref<LoadingManager> m_manager;
};

TEST_F(LoadingScreen, ThePackagedPanelHasEveryPartWithItsComponent) {
    Boot();
    struct Case {
        const char* path;
        // typeid on a component reference gives the type of the actual object, so the comparison
        // below is exact and a class derived from the expected one would not count.
        const std::type_info& component;
    };
    for (const Case& c : {
             Case{"schedule/SdRate/SdBottom", typeid(engine::Image)},
             Case{"schedule/SdRate/SdTop", typeid(engine::Image)},
             Case{"schedule/Synchronization/TxtRate", typeid(engine::Text)},
             Case{"schedule/Synchronization/TxtSynchronization", typeid(engine::Text)},
             Case{"schedule/Download/TxtNum", typeid(engine::Text)},
             Case{"schedule/DownloadSize/TxtNum", typeid(engine::Text)},
             Case{"schedule/hotfixTxt", typeid(engine::Text)},
             Case{"1/Des1", typeid(engine::RawImage)},
             Case{"2/Des2", typeid(engine::RawImage)},
             Case{"CommonDialog/Dialog_1/titleText", typeid(engine::Text)},
             Case{"CommonDialog/Dialog_1/contentText", typeid(engine::Text)},
             Case{"CommonDialog/Dialog/titleText", typeid(engine::Text)},
             Case{"CommonDialog/Dialog/contentText", typeid(engine::Text)},
             Case{"CommonDialog/Buttons/btnSure", typeid(engine::Button)},
             Case{"CommonDialog/Buttons/btnCancel", typeid(engine::Button)},
             Case{"CommonDialog/Buttons/btnSure/textSure", typeid(engine::Text)},
             Case{"CommonDialog/Buttons/btnCancel/textCancel", typeid(engine::Text)},
         }) {
        engine::GameObject* part = Part(c.path);
        // Stops the test at the first missing part, because the loop below would dereference null.
        ASSERT_NE(part, nullptr) << c.path;
        bool found = false;
        for (size_t i = 0; i < part->ComponentCount(); ++i) {
            const engine::Component& component = *part->ComponentAt(i);
            found = found || typeid(component) == c.component;
        }
        EXPECT_TRUE(found) << c.path;
    }
    // The dialog starts hidden while the panel around it is visible.
    EXPECT_FALSE(Part("CommonDialog")->ActiveSelf());
    EXPECT_TRUE(m_manager->GetPanelObject()->ActiveInHierarchy());
    EXPECT_FALSE(Shown().dialogShown);
}

TEST_F(LoadingScreen, ExtractionAndDownloadViews) {
    Boot();
    // 3 of 12 is 0.25, a value a float holds exactly, so the bars can be compared without a
    // tolerance.
    Send(NotiConst::UPDATE_BAR, Pair{3, 12});
    auto shown = Shown();
    EXPECT_EQ(shown.percent, "25%");
    EXPECT_EQ(shown.fileCounter, "3/12");
    EXPECT_TRUE(Part("schedule/Download")->ActiveSelf());
    EXPECT_TRUE(Part("schedule/Synchronization")->ActiveSelf());
    EXPECT_EQ(Bar("SdBottom"), 0.25f);
    EXPECT_EQ(Bar("SdTop"), 0.25f);

    // 12.5 of 50 is again 25%, so what tells the two views apart is the size text, the phase text
    // and the hidden file counter.
    Send(NotiConst::UPDATE_BARDOWNLOAD, Pair{12.5f, 50});
    shown = Shown();
    EXPECT_EQ(shown.percent, "25%");
    EXPECT_EQ(shown.downloadedSize, "12.5mb/50mb");
    EXPECT_EQ(shown.phase, "Downloading the update");
    EXPECT_FALSE(Part("schedule/Download")->ActiveSelf());
    EXPECT_EQ(shown.fileCounter, "");  // its group is hidden
    EXPECT_TRUE(Part("schedule/Synchronization")->ActiveSelf());

    // "UpdateProgress" draws without recording the pair: the counter keeps the last bar's.
    Send(NotiConst::UPDATE_PROGRESS, Pair{1, 3});
    shown = Shown();
    EXPECT_EQ(shown.percent, "33%");
    // The counter is readable again, so this message has also brought back the group that the
    // download view hid.
    EXPECT_EQ(shown.fileCounter, "12.5/50");
}

TEST_F(LoadingScreen, PercentagesAreTheWholePartAndNumbersTheirShortestForm) {
    Boot();
    struct Case {
        float done, total;
        const char* percent;
        const char* counter;
    };
    // A total of 0 must give 0% and not a division by zero. 2 of 3 is 66.67 and is cut to 66, not
    // rounded to 67. A negative total is carried through as it is: 5 of -10 gives -50%.
    for (Case c : {Case{0, 0, "0%", "0/0"}, Case{2, 3, "66%", "2/3"}, Case{0.1f, 2, "5%", "0.1/2"},
                   Case{5, -10, "-50%", "5/-10"}, Case{1e7f, 3e7f, "33%", "1e+07/3e+07"}}) {
        Send(NotiConst::UPDATE_BAR, Pair{c.done, c.total});
        // Reads the Text components directly, so the check does not depend on how ReadDisplay
        // collects them.
        EXPECT_EQ(TextAt("schedule/Synchronization/TxtRate").GetText(), c.percent) << c.done;
        EXPECT_EQ(TextAt("schedule/Download/TxtNum").GetText(), c.counter) << c.done;
    }
    EXPECT_EQ(Util::FloatText(3), "3");
    EXPECT_EQ(Util::FloatText(12.5f), "12.5");
    EXPECT_EQ(Util::FloatText(0.1f), "0.1");
}

TEST_F(LoadingScreen, AFirstCompletePairMakesTheNextCompleteValuePlayTheFill) {
    struct Case {
        std::vector<Pair> first;
        bool animates;
    };
    // Being complete is not enough to arm the fill: (2, 2) does not, while (1, 1) and (111, 111)
    // do. In the third case the arming pair comes second, after an ordinary one.
    for (const Case& c :
         {Case{{{1, 1}}, true}, Case{{{111, 111}}, true}, Case{{{3, 12}, {1, 1}}, true},
          Case{{{2, 2}}, false}, Case{{{3, 12}}, false}}) {
        Boot();
        for (const Pair& pair : c.first) {
            Send(NotiConst::UPDATE_BAR, pair);
        }
        // A marker and a half bar show whether the second complete value draws or animates.
        TextAt("schedule/Synchronization/TxtRate").SetText("marker");
        // 0.3 is neither empty nor full, so a bar that was left alone, one that is moving and one
        // drawn at once all read differently.
        ImageAt("schedule/SdRate/SdBottom").SetFillAmount(0.3f);
        ImageAt("schedule/SdRate/SdTop").SetFillAmount(0.3f);
        Send(NotiConst::UPDATE_BAR, Pair{1, 1});
        if (c.animates) {
            EXPECT_EQ(TextAt("schedule/Synchronization/TxtRate").GetText(), "marker");
            // Sending the message only starts the fill: until the next frame both the text and the
            // bar stay as they were.
            EXPECT_FLOAT_EQ(Bar("SdTop"), 0.3f);
            std::vector<float> frames;
            for (int i = 0; i < 5; ++i) {
                Step();
                frames.push_back(Bar("SdTop"));
                EXPECT_EQ(Bar("SdBottom"), Bar("SdTop"));
            }
            // The fill grows by 0.2 a frame: 0.3, 0.5, 0.7, 0.9, then 1.0 where 1.1 would
            // overshoot. The fifth frame shows that it stays there.
            EXPECT_FLOAT_EQ(frames[0], 0.5f);
            EXPECT_FLOAT_EQ(frames[1], 0.7f);
            EXPECT_FLOAT_EQ(frames[2], 0.9f);
            EXPECT_EQ(frames[3], 1.0f);
            EXPECT_EQ(frames[4], 1.0f);
        } else {
            // Without the fill the message itself draws the final state, so no Step is needed
            // before looking.
            EXPECT_EQ(TextAt("schedule/Synchronization/TxtRate").GetText(), "100%");
            EXPECT_EQ(Bar("SdTop"), 1.0f);
        }
        // Every case has now recorded (1, 1), so a complete download value plays the fill too.
        TextAt("schedule/Synchronization/TxtRate").SetText("marker");
        Send(NotiConst::UPDATE_BARDOWNLOAD, Pair{50, 50});
        EXPECT_EQ(TextAt("schedule/Synchronization/TxtRate").GetText(), "marker");
        // The next round creates another "GameManager". Destroying this one at once, not at the
        // end of a frame, keeps the lookup by name from finding the old tree.
        engine::Object::DestroyImmediate(engine::GameObject::Find("GameManager"));
        AppFacade::Reset();
    }
}

TEST_F(LoadingScreen, TwoDialogsInARowKeepOnlyTheSecondsActions) {
    LoadingManager& manager = Boot();
    Send(NotiConst::UPDATE_NOWIFI, 7.5f);
    auto shown = Shown();
    EXPECT_TRUE(shown.dialogShown);
    EXPECT_EQ(shown.title, "Notice");
    // The number is written in its shortest form, gets "Mb" added and then fills {0} of text 11:
    // 7.5 becomes "7.5Mb".
    EXPECT_EQ(shown.body, "Download 7.5Mb over mobile data?");
    EXPECT_EQ(shown.confirmCaption, "Download");
    EXPECT_EQ(shown.cancelCaption, "Later");

    Send(NotiConst::UPDATE_UPDATEFAIL, std::string("failed"));
    shown = Shown();
    EXPECT_EQ(shown.body, "The update failed.");
    EXPECT_EQ(shown.confirmCaption, "Retry");
    EXPECT_EQ(shown.cancelCaption, "Quit");
    // Two dialogs were shown but one listener is left on each button, so showing a dialog replaces
    // the actions instead of adding to them.
    EXPECT_EQ(manager.ConfirmButton()->onClick.ListenerCount(), 1u);
    EXPECT_EQ(manager.CancelButton()->onClick.ListenerCount(), 1u);

    // No start-up driver here: the retry hides the dialog and names what it skipped.
    engine::LogCapture log;
    manager.ConfirmButton()->onClick.Invoke();
    EXPECT_FALSE(Shown().dialogShown);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "the new version check is skipped"));
    // "The hot update" belongs to the first dialog's confirm action. Finding it here would mean
    // that action had survived.
    EXPECT_FALSE(log.Contains(engine::LogType::Warning, "the hot update"));
    EXPECT_FALSE(engine::Application::IsQuitRequested());

    // Invoke calls the listeners directly, so the cancel action still runs although the dialog is
    // already hidden.
    manager.CancelButton()->onClick.Invoke();
    EXPECT_TRUE(engine::Application::IsQuitRequested());
}

TEST_F(LoadingScreen, EachDialogsTextsAndActions) {
    struct Case {
        const char* message;
        MessageBody body;
        const char* text;
        const char* confirm;
        const char* cancel;
        const char* skipped;  // the driver operation the confirm button asks for
    };
    // Without a start-up driver the confirm action can only log what it skipped, and that text
    // shows which operation the button was wired to. An empty body is fine for the two messages
    // that carry no value.
    for (const Case& c : {
             Case{NotiConst::UPDATE_NONET,
                  {},
                  "No network.",
                  "Retry",
                  "Quit",
                  "the extraction check is skipped"},
             Case{NotiConst::UPDATE_NOWIFI, 12.0f, "Download 12Mb over mobile data?", "Download",
                  "Later", "the hot update is skipped"},
             Case{NotiConst::UPDATE_UPDATEFAIL,
                  {},
                  "The update failed.",
                  "Retry",
                  "Quit",
                  "the new version check is skipped"},
         }) {
        // A fresh screen for each case, so no title, caption or action can come from the dialog
        // before.
        LoadingManager& manager = Boot();
        Send(c.message, c.body);
        auto shown = Shown();
        EXPECT_EQ(shown.title, "Notice") << c.message;
        EXPECT_EQ(shown.body, c.text);
        EXPECT_TRUE(shown.confirmShown && shown.cancelShown) << c.message;
        EXPECT_EQ(shown.confirmCaption, c.confirm);
        EXPECT_EQ(shown.cancelCaption, c.cancel);
        engine::LogCapture log;
        manager.ConfirmButton()->onClick.Invoke();
        EXPECT_TRUE(log.Contains(engine::LogType::Warning, c.skipped)) << c.message;
        EXPECT_FALSE(Shown().dialogShown) << c.message;
        engine::Object::DestroyImmediate(engine::GameObject::Find("GameManager"));
        AppFacade::Reset();
    }
}

TEST_F(LoadingScreen, ThePackageDialogOpensTheAddressAndStays) {
    LoadingManager& manager = Boot();
    Send(NotiConst::UPDATE_APKDOWNLOAD, std::string("https://example.org/game.apk"));
    EXPECT_EQ(Shown().body, "A new version is out.");
    manager.ConfirmButton()->onClick.Invoke();
    // The second press shows that the action and its address survive the first, since this dialog
    // does not close on confirm.
    manager.ConfirmButton()->onClick.Invoke();
    EXPECT_EQ(
        engine::Application::OpenedURLs(),
        (std::vector<std::string>{"https://example.org/game.apk", "https://example.org/game.apk"}));
    EXPECT_TRUE(Shown().dialogShown);
    EXPECT_FALSE(engine::Application::IsQuitRequested());
    manager.CancelButton()->onClick.Invoke();
    EXPECT_TRUE(engine::Application::IsQuitRequested());
}

TEST_F(LoadingScreen, NotEnoughSpaceKeepsTheEarlierTitleAndCaptions) {
    LoadingManager& manager = Boot();
    // This message sets the body text and both actions but neither the title nor the captions, so
    // those depend on what was shown before.
    Send(NotiConst::UPDATE_ApaceNotEnough);
    auto shown = Shown();
    EXPECT_EQ(shown.body, "Not enough space.");
    // Nothing shown before: the captions of the panel's design.
    EXPECT_EQ(shown.title, TextAt("CommonDialog/Dialog_1/titleText").GetText());
    EXPECT_EQ(shown.title, "提示");
    EXPECT_EQ(shown.confirmCaption, "确定");
    EXPECT_EQ(shown.cancelCaption, "取消");

    // Another dialog first, to give the title and captions new values that the next message must
    // leave alone.
    Send(NotiConst::UPDATE_NONET);
    Send(NotiConst::UPDATE_ApaceNotEnough);
    shown = Shown();
    EXPECT_EQ(shown.title, "Notice");
    EXPECT_EQ(shown.body, "Not enough space.");
    EXPECT_EQ(shown.confirmCaption, "Retry");
    EXPECT_EQ(shown.cancelCaption, "Quit");
    // The caption still says "Retry", but the action behind it was replaced along with the body.
    manager.ConfirmButton()->onClick.Invoke();  // both buttons quit
    EXPECT_TRUE(engine::Application::IsQuitRequested());
    EXPECT_EQ(manager.ConfirmButton()->onClick.ListenerCount(), 1u);
}

TEST_F(LoadingScreen, TheRestartDialogAsksThePhoneToRestart) {
    LoadingManager& manager = Boot({}, true);
    // Fills the two-button dialog first, so that the checks below can see which of the two text
    // blocks the restart dialog writes to.
    Send(NotiConst::UPDATE_NONET);
    Send(NotiConst::APP_RESTART);
    auto shown = Shown();
    EXPECT_EQ(shown.title, "Notice");
    EXPECT_EQ(shown.body, "Downloading the update");
    EXPECT_EQ(TextAt("CommonDialog/Dialog/contentText").GetText(), "Downloading the update");
    // The restart dialog uses the block "Dialog"; the earlier text stays untouched in "Dialog_1".
    EXPECT_EQ(TextAt("CommonDialog/Dialog_1/contentText").GetText(), "No network.");
    EXPECT_TRUE(shown.confirmShown);
    EXPECT_FALSE(shown.cancelShown);
    EXPECT_EQ(shown.confirmCaption, "Restart");
    // The cancel button is hidden but keeps the caption of the earlier dialog.
    EXPECT_EQ(TextAt("CommonDialog/Buttons/btnCancel/textCancel").GetText(), "Quit");

    manager.ConfirmButton()->onClick.Invoke();
    EXPECT_EQ(engine::DesktopPhone::Current()->RestartRequests(),
              (std::vector<std::string>{"500"}));
    EXPECT_FALSE(engine::Application::IsQuitRequested());

    // The next dialog shows the cancel button again.
    Send(NotiConst::UPDATE_NONET);
    EXPECT_TRUE(Shown().cancelShown);
}

TEST_F(LoadingScreen, PicturesRotateEveryFiveSecondsFromTheirTables) {
    Boot();
    auto number = [](const char* path) {
        // Cuts the prefix off the texture's name and reads the rest as a number. A missing texture
        // gives 0, which fails both range checks below.
        auto texture = Part(path)->GetComponent<engine::RawImage>()->GetTexture();
        EXPECT_NE(texture, nullptr);
        return texture ? std::stoi(texture->Name().substr(std::string("loading_des").size())) : 0;
    };
    auto* picture1 = Part("1/Des1")->GetComponent<engine::RawImage>();
    std::set<int> odd, even;
    for (int period = 0; period < 25; ++period) {
        picture1->SetTexture(nullptr);  // a choice puts a texture back
        // Stops just short of five seconds, so a picture that changes too early is caught by the
        // assertion that follows.
        RunFor(4.8);
        ASSERT_EQ(picture1->GetTexture(), nullptr) << "chosen early in period " << period;
        int steps = 0;
        // The limit of 10 steps ends the loop even if no picture is ever chosen.
        while (!picture1->GetTexture() && steps < 10) {
            Step(0.1);
            ++steps;
        }
        // Three steps after 4.8 seconds reach 5.1, which leaves one frame of slack around the five
        // seconds.
        EXPECT_LE(steps, 3) << "chosen late in period " << period;
        int n1 = number("1/Des1"), n2 = number("2/Des2");
        // The first picture draws from the odd numbers 1 to 35 and the second from the even
        // numbers 2 to 36, so the two can never show the same one.
        EXPECT_TRUE(n1 >= 1 && n1 <= 35 && n1 % 2 == 1) << n1;
        EXPECT_TRUE(n2 >= 2 && n2 <= 36 && n2 % 2 == 0) << n2;
        odd.insert(n1);
        even.insert(n2);
    }
    // Asks only that the choice varies over the 25 periods, not that every number turns up.
    EXPECT_GT(odd.size(), 1u);
    EXPECT_GT(even.size(), 1u);
}

TEST_F(LoadingScreen, AfterDestroyingThePanelNothingIsUpdated) {
    LoadingManager& manager = Boot();
    Send(NotiConst::UPDATE_BAR, Pair{3, 12});
    manager.DestroyLoadingGO();
    // The manager lets go of the panel at once, while the object itself is looked for only after
    // the next frame.
    EXPECT_EQ(manager.GetPanelObject(), nullptr);
    EXPECT_FALSE(manager.ReadDisplay().has_value());
    Step();
    EXPECT_EQ(Part(""), nullptr);
    engine::LogCapture log;
    Send(NotiConst::UPDATE_BAR, Pair{6, 12});
    // A complete pair is included because it is the kind of value that can start the fill, which
    // has no bar to work on now.
    Send(NotiConst::UPDATE_BARDOWNLOAD, Pair{1, 1});
    Send(NotiConst::UPDATE_HOTFIX_MESSAGE, std::string("fix"));
    manager.Show(true);
    Send(NotiConst::UPDATE_NONET);
    // A dialog request without a panel is reported as a warning; the progress and text messages
    // must not log errors either.
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "no dialog"));
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
    // Longer than the five seconds between pictures, so a rotation still running would have tried
    // to change one.
    RunFor(6);  // the rotation was stopped with the panel
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
    manager.DestroyLoadingGO();  // a second time finds nothing
}

TEST_F(LoadingScreen, AMissingBarMakesProgressDoNothing) {
    // Opened before Boot, because the warning about the missing part is logged while the manager
    // starts.
    engine::LogCapture log;
    Boot([](engine::GameObject& canvas) {
        engine::Object::DestroyImmediate(&canvas.GetTransform()
                                              .Find("Layer0/LoadingPanel/schedule/SdRate/SdTop")
                                              ->GetGameObject());
    });
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "schedule/SdRate/SdTop"));
    // A working progress message would show this group again, so hiding it first makes "did
    // nothing" visible.
    Part("schedule/Download")->SetActive(false);
    Send(NotiConst::UPDATE_BAR, Pair{3, 12});
    Send(NotiConst::UPDATE_BARDOWNLOAD, Pair{12.5f, 50});
    EXPECT_EQ(TextAt("schedule/Synchronization/TxtRate").GetText(), "");
    EXPECT_EQ(TextAt("schedule/DownloadSize/TxtNum").GetText(), "");
    EXPECT_FALSE(Part("schedule/Download")->ActiveSelf());
    // The bar that does exist must not move either: one missing bar switches off the whole
    // progress display, not half of it.
    EXPECT_EQ(Bar("SdBottom"), 0.0f);
    // The dialogs do not need the bars.
    Send(NotiConst::UPDATE_NONET);
    EXPECT_TRUE(Shown().dialogShown);
}

TEST_F(LoadingScreen, OtherMessagesAndBadBodies) {
    LoadingManager& manager = Boot();
    Send(NotiConst::UPDATE_HOTFIX_MESSAGE, std::string("hot fix 3"));
    EXPECT_EQ(Shown().hotfix, "hot fix 3");
    // A snapshot of everything displayed; comparing whole values catches a change in a field no
    // single check looks at.
    auto before = Shown();
    Send(NotiConst::UPDATE_MESSAGE, std::string("extracting (3/12)"));
    Send(NotiConst::UPDATE_DOWNLOAD, std::string("/data/a.zip"));
    Send(NotiConst::PRELOADING_PROGRESS, Pair{1, 2});
    // These three messages are sent with sensible bodies and still change nothing on the screen.
    EXPECT_EQ(Shown(), before);

    struct Case {
        const char* message;
        MessageBody body;
    };
    // The bodies are wrong in different ways: text where a pair or a number is due, a pair with
    // one element, a number where text is due, and nothing at all.
    for (const Case& c :
         {Case{NotiConst::UPDATE_BAR, std::string("3/12")}, Case{NotiConst::UPDATE_BAR, Pair{3}},
          Case{NotiConst::UPDATE_BARDOWNLOAD, {}},
          Case{NotiConst::UPDATE_NOWIFI, std::string("12")}, Case{NotiConst::UPDATE_APKDOWNLOAD, 5},
          Case{NotiConst::UPDATE_HOTFIX_MESSAGE, {}}}) {
        // A new capture for each case, so an error logged by an earlier one cannot satisfy the
        // check.
        engine::LogCapture log;
        Send(c.message, c.body);
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.message)) << c.message;
        // A refused body leaves no partial update: the display still equals the snapshot.
        EXPECT_EQ(Shown(), before) << c.message;
    }
    // Scripts may send doubles.
    Send(NotiConst::UPDATE_BAR, std::vector<double>{6, 12});
    // 6 of 12 is 50%, so a list of doubles is accepted just like one of floats.
    EXPECT_EQ(Shown().percent, "50%");

    // Show switches the panel off without destroying it, so ReadDisplay still answers and the
    // panel can be switched on again.
    manager.Show(false);
    EXPECT_FALSE(Shown().panelShown);
    manager.Show(true);
    EXPECT_TRUE(Shown().panelShown);
}

}  // namespace
