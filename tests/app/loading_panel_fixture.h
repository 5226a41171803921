/*
 * Builds the sample game's loading panel in a running engine, so that a derived test can send
 * messages, step frames and look at the result. The constructor prepares the package files first,
 * then the object tree and last the manager that works on it. The facade, the loaded assets and
 * the text table are reached through static members and outlive the fixture, so the destructor
 * clears them for the next test.
 */
#pragma once

#include <map>
#include <string>
#include <utility>

#include "engine/assets/object_template.h"
#include "engine/assets/packaged_assets.h"
#include "engine/core/game_object.h"
#include "frame/default_i18n_config.h"
#include "frame/facade.h"
#include "frame/loading_manager.h"
#include "frame/manager_name.h"
#include "tests/app/demo_build.h"
#include "tests/support/engine_fixture.h"

namespace tessel_test {

// The sample game's loading panel below "GameManager" with its loading manager, on the manual
// clock, with the start-up texts a test gives. What a subclass adds is gone before the engine
// stops.
class LoadingPanelTest : public EngineTest {
  protected:
    explicit LoadingPanelTest(const std::map<int, std::string>& texts) {
        // Starts from an empty facade, whatever ran before in this process.
        Tessel::AppFacade::Reset();
        CopyDemo(m_package.Path(), {"Resources/UI", "Resources/res_cn"});
        auto table = Tessel::DefaultI18nConfig::EncodeTable(texts);
        // Copying through iterators keeps any zero bytes of the encoded table, which a conversion
        // from a C string would cut off.
        m_package.Write("Resources/Default/Config/languageDefault.bytes",
                        std::string(table.begin(), table.end()));
        auto* gameManager = engine::GameObject::Create("GameManager");
        auto panel = engine::PackagedAssets::LoadTemplate("UI/LoadingPanel");
        engine::Instantiate(*panel, &gameManager->GetTransform())->SetName("Canvas");
        auto& facade = Tessel::AppFacade::Instance();
        facade.AddManager<Tessel::LoadingManager>(Tessel::ManagerName::LoadingManager);
        m_manager = facade.GetManager<Tessel::LoadingManager>(Tessel::ManagerName::LoadingManager);
    }
    ~LoadingPanelTest() override {
        // With the engine stopped first, no frame can run while the facade, the assets and the
        // texts are taken away.
        StopEngine();
        Tessel::AppFacade::Reset();
        engine::PackagedAssets::UnloadUnusedAssets();
        Tessel::DefaultI18nConfig::Config.clear();
    }

    static void Send(const char* name, Tessel::MessageBody body = {}) {
        Tessel::AppFacade::Instance().SendMessageCommand(name, std::move(body));
    }

    engine::Ref<Tessel::LoadingManager> m_manager;
};

}  // namespace tessel_test
