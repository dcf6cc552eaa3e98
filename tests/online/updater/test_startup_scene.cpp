// The ready-made start-up updater scene: a white screen that runs the content updater with the gate
// flag and then goes on to the caller's scene, whichever way the update ends.
#include <filesystem>
#include <functional>

#include "DialogSystem.h"
#include "Shared.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "support_updater.h"
#include "updater/UpdaterDialog.h"
#include "updater/UpdaterManager.h"
#include "updater/UpdaterScene.h"

namespace {

using updatertest::slurp;

// Counts in made how often the next scene is asked for, and keeps its own reference to that scene
// so that it can be compared after the switch.
class StartupScene : public updatertest::UpdaterFixture {
  protected:
    void SetUp() override {
        updatertest::UpdaterFixture::SetUp();
        // Set after the base SetUp, which resets the shared values and would wipe the language.
        vq::Shared::langString = "fr";
        next = engine::Scene::create();
        next->retain();
    }
    void TearDown() override {
        // Stops a run that is still going before the base fixture removes the server and the
        // folder under it.
        vq::UpdaterWrapper::abort();
        if (next) next->release();
        updatertest::UpdaterFixture::TearDown();
    }
    void useServer() {
        startServer();
        // base() depends on the server, so the address can be stored only after startServer.
        engine::Settings::getInstance()->setStringForKey(vq::UpdaterServer::kProductionKey, base());
    }
    void useNoServer() {
        engine::Settings::getInstance()->setStringForKey(vq::UpdaterServer::kProductionKey,
                                                         "http://127.0.0.1:9/asset/application");
    }
    // Runs the start-up scene for "band" continuing to `next`; its layer.
    vq::UpdaterScene* show() {
        engine::Scene* scene = vq::UpdaterScene::scene("band", [this] {
            ++made;
            return next;
        });
        // An EXPECT with a return by hand, because ASSERT can only be used in functions that
        // return void.
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        driver->runScene(scene);
        driver->step();
        for (engine::Node* child : scene->getChildren())
            if (auto* layer = dynamic_cast<vq::UpdaterScene*>(child)) return layer;
        return nullptr;
    }
    bool arrived() { return driver->runningScene() == next; }

    engine::Scene* next = nullptr;
    int made = 0;
};

TEST_F(StartupScene, ALayerWithoutANextSceneIsNotMade) {
    // Both forms of a missing callback are covered: a null pointer here and an empty value below.
    EXPECT_EQ(nullptr, vq::UpdaterScene::scene("band", nullptr));
    EXPECT_EQ(nullptr, vq::UpdaterScene::create("band", {}));
}

TEST_F(StartupScene, NewContentIsDownloadedWithoutAskingThenTheGameGoesOn) {
    useServer();
    serve("fr", "voice.txt", "bonjour");
    vq::UpdaterScene* layer = show();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ("band", layer->gameId());
    // A white screen under the updater's dialogs.
    auto* white = dynamic_cast<engine::LayerColor*>(layer->getChildren().front());
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(engine::Color3B(255, 255, 255), white->getColor());
    EXPECT_EQ(255, white->getOpacity());
    vq::UpdaterManager* manager = layer->manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(layer, manager->getParent());
    EXPECT_EQ("fr", manager->language());
    // The download runs on its own thread in real time, so frames are pumped until the switch
    // instead of stepping a fixed number.
    ASSERT_TRUE(pump([&] { return arrived(); }));
    EXPECT_EQ(1, made);
    // On disk the game and platform parts of the address are gone: band/fr/android/voice.txt on
    // the server becomes fr/voice.txt under the root.
    EXPECT_EQ("bonjour", slurp(vq::UpdaterWrapper::root() + "/fr/voice.txt"));
    driver->step(30);
    EXPECT_EQ(1, made) << "the next scene is made once";
}

TEST_F(StartupScene, TheGameGoesOnAfterTheUpdateEndsAnyWay) {
    struct Case {
        const char* name;
        bool server;
        bool upToDate;
    } cases[] = {{"connection failure", false, false}, {"server error", true, false}, {"up to date", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made = 0;
        // Drops the server of the row before, so that the connection failure is a real one and
        // each served row starts a fresh server.
        server.reset();
        if (c.server) {
            useServer();
            if (c.upToDate) {
                serve("all", "a.txt", "a");
                // Installs the served file first with an updater of its own, so that the run
                // started by the scene finds nothing new.
                vq::Updater installer(base(), "band/fr/android", vq::UpdaterWrapper::root(), false);
                updatertest::Recorder recorder;
                runUpdate(installer, recorder);
                ASSERT_EQ(vq::Updater::STATE_FINISHED, recorder.last());
            } else {
                // Makes the server answer 500 for the shared "all" part. The server must already
                // be running to take this order.
                control("/control/fail?path=/asset/application/band/all/android&status=500");
            }
        } else {
            useNoServer();
        }
        ASSERT_NE(show(), nullptr);
        // Error dialogs close by themselves after 3 s; then 0.2 s to the next scene.
        ASSERT_TRUE(pump([&] { return arrived(); }, 12000));
        EXPECT_EQ(1, made);
        EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
        EXPECT_FALSE(vq::UpdaterWrapper::running());
    }
}

TEST_F(StartupScene, WithoutAnUpdaterTheGameGoesOnAtOnce) {
    // A plain file with the folder's name keeps the folder from being created, so the layer gets
    // no manager and goes straight to the delay.
    testnet::writeFile(vq::UpdaterWrapper::root(), "a file where the folder belongs");
    vq::UpdaterScene* layer = show();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(nullptr, layer->manager());
    // With the one frame from show() this makes 6 frames, still within the 0.2 s; the 15 more
    // below make 21 and go past it.
    driver->step(5);
    EXPECT_FALSE(arrived()) << "the 0.2 s delay comes first";
    driver->step(15);
    EXPECT_TRUE(arrived());
    EXPECT_EQ(1, made);
    // The file must go again, or a later run with the same root could not create its folder.
    std::filesystem::remove(vq::UpdaterWrapper::root());
}

TEST_F(StartupScene, ANextSceneThatCannotBeMadeKeepsTheScreen) {
    engine::Scene* scene = vq::UpdaterScene::scene("band", [this] {
        ++made;
        return static_cast<engine::Scene*>(nullptr);
    });
    ASSERT_NE(scene, nullptr);
    // Blocks the updater again, so that the scene reaches the request for the next scene without a
    // download.
    testnet::writeFile(vq::UpdaterWrapper::root(), "a file where the folder belongs");
    driver->runScene(scene);
    driver->step(30);
    // The callback is asked once and not again in the remaining frames, even though it returned
    // null.
    EXPECT_EQ(1, made);
    EXPECT_EQ(scene, driver->runningScene());
    std::filesystem::remove(vq::UpdaterWrapper::root());
}

}  // namespace
