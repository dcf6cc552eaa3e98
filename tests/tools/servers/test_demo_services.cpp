// The whole game against the local demo services, as scripts/servers and scripts/run set them up:
// the build's demo assets with its throw-away client certificate and trust file, the account
// server with the demo family, the content server with the demo update. The game launches as the
// host launches it and is driven by touches: the menu's content update (asked, downloaded with
// the progress bar, checked and installed), the profile picker's and the settings' ways to the
// login dialog (each behind the parental gate), a login, the children shown in the picker,
// achievements sent and recorded; then both servers stop, an achievement waits in the retry
// queue, and it is sent once they are back. The game program itself (bugband) then runs headless
// against them with the settings scripts/run gives it. Screenshots of the progress bar, of the
// logged-in picker and of the program's menu go to <build>/screenshots/online/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Achievements.h"
#include "Button9png.h"
#include "DialogSystem.h"
#include "GameApplication.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "StandardButtons.h"
#include "Utils.h"
#include "account/AccountRequest.h"
#include "account/AchievementsSended.h"
#include "account/DialogLogin.h"
#include "account/TovoAccountController.h"
#include "account/TovoAccountItem.h"
#include "band/MenuScene.h"
#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/HeadlessGLView.h"
#include "engine/Image.h"
#include "engine/Menu.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Settings.h"
#include "fmod/Testing.h"
#include "http/HttpClient.h"
#include "parents/Settings.h"
#include "support_run.h"
#include "support_servers.h"
#include "testing/TestDriver.h"
#include "updater/UpdaterDialog.h"
#include "updater/UpdaterManager.h"

namespace {

namespace stdfs = std::filesystem;

const char* const kEmail = "parent@example.org";
const char* const kPassword = "demo password";

std::string buildDir() {
    const char* bin = std::getenv("VQ_BINARY_DIR");
    return bin ? bin : stdfs::current_path().string();
}

std::string sourceDir() {
    const char* source = std::getenv("VQ_SOURCE_DIR");
    return source ? source : "../..";
}

// A frame read back: pixels in design points, origin bottom left (frame and design size agree).
struct Frame {
    engine::RefPtr<engine::Image> image;
    int width = 0, height = 0;
    engine::Color3B at(float x, float y) const {
        const int px = static_cast<int>(x), py = height - 1 - static_cast<int>(y);
        const unsigned char* d = image->getData() + (static_cast<size_t>(py) * static_cast<size_t>(width) + px) * 4;
        return engine::Color3B(d[0], d[1], d[2]);
    }
};

bool near(const engine::Color3B& a, const engine::Color3B& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The build's demo services, started as scripts/servers starts them (with the test controls).
class Services : public ::testing::Test {
  protected:
    void SetUp() override {
        pki = buildDir() + "/demo-pki/";
        served = buildDir() + "/demo-services/";
        assets = buildDir() + "/assets/";
        if (!stdfs::exists(pki + "server.pem") || !stdfs::exists(served + "content") ||
            !stdfs::exists(assets + "client.pem"))
            GTEST_SKIP() << "the build made no demo services (no openssl command?)";
        folder = std::make_unique<testnet::TempDir>();
        testnet::writeFile(folder->path() + "store.json",
                           testnet::readFile(sourceDir() + "/tools/servers/account_store.json"));
        startServers(0, 0);
    }
    void TearDown() override {
        accountServer.reset();
        contentServer.reset();
    }

    // On the given ports (0: any free one).
    void startServers(std::uint16_t accountPort, std::uint16_t contentPort) {
        accountServer = std::make_unique<testnet::TestServer>(
            "tools/servers/account_server.py",
            std::vector<std::string>{"--store", folder->path() + "store.json", "--save", "--avatars",
                                     served + "avatars", "--tls", "--cert", pki + "server.pem", "--key",
                                     pki + "server.key", "--client-ca", pki + "ca.pem", "--control", "--port",
                                     std::to_string(accountPort)},
            true);
        contentServer = std::make_unique<testnet::TestServer>(
            "tools/servers/content_server.py",
            std::vector<std::string>{"--content", served + "content", "--control", "--port",
                                     std::to_string(contentPort)},
            false);
    }
    std::string accountApi() const { return accountServer->base("localhost") + "/api"; }
    std::string contentApi() const { return contentServer->base() + "/asset/application"; }

    // A route of a server, fetched synchronously: the body ("" on failure).
    static std::string fetch(testnet::TestServer& server, const std::string& method, const std::string& path) {
        try {
            const auto t = boost::posix_time::seconds(5);
            httpclient::HttpClient client(httpclient::Method(method), server.base() + path, t, t, t, 65536);
            if (client.method().hasBody()) client.flush();
            if (client.getStatus() != 200) return std::string();
            return client.readBody();
        } catch (const std::exception& e) {
            ADD_FAILURE() << path << ": " << e.what();
            return std::string();
        }
    }

    std::unique_ptr<testnet::TempDir> folder;
    std::unique_ptr<testnet::TestServer> accountServer, contentServer;
    std::string pki, served, assets;
};

// The game in this process, launched as the host launches it, driven by touches.
class DemoServices : public Services {
  protected:
    void SetUp() override {
        Services::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        soundlib::testing::reset();
        soundlib::testing::useManualClock(true);
        engine::testing::TestDriver::Options options;
        options.gl = true;
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assets));
        engine::Settings* settings = engine::Settings::getInstance();
        settings->setStringForKey("AccountServerApi", accountApi());
        settings->setStringForKey("UpdaterServerApi", contentApi());
        settings->setBoolForKey(vq::TovoAccountController::kShowFamilyAccountKey, true);
        settings->setBoolForKey("firstTimeSplashScreen", false);  // a later launch: to the menu
        settings->flush();
        engine::Application::setCurrentLanguageCode("de");
        // The services listen on 127.0.0.1, reachable whatever this machine's interfaces say.
        previousProbe = vq::setNetworkProbe([] { return true; });
    }

    void TearDown() override {
        if (driver) {
            pump([] { return vq::AccountRequest::liveCount() == 0; }, 60);
            vq::UpdaterWrapper::abort();
            GameApplication::destroyInstance();
        }
        Services::TearDown();
        if (!driver) return;
        driver.reset();
        soundlib::testing::reset();
        vq::setNetworkProbe(previousProbe);
    }

    // Steps frames with real time in between (for the network threads) until `done`, for up to
    // two minutes of wall-clock time: the machine may be loaded and the build sanitized.
    bool pump(const std::function<bool()>& done, int limitSeconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            driver->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return done();
    }
    // Frames without waiting.
    void frames(int n) { driver->step(n); }

    std::string sentAchievements() { return fetch(*accountServer, "GET", "/control/achievements"); }

    engine::Scene* scene() { return driver->runningScene(); }
    bool atMenu() { return scene() && scene()->getName() == "menu" && vq::TovoAccountController::liveInstance(); }

    vq::UpdaterManager* updater() {
        for (engine::Node* layer : scene()->getChildren())
            for (engine::Node* child : layer->getChildren())
                if (auto* manager = dynamic_cast<vq::UpdaterManager*>(child)) return manager;
        return nullptr;
    }
    int updaterDialogKind() {
        vq::UpdaterManager* manager = updater();
        return manager && manager->currentDialog() ? manager->currentDialog()->kind() : -1;
    }
    template <class Dialog>
    Dialog* topDialog() {
        const auto stack = vq::DialogManager::getInstance()->getStack();
        return stack.empty() ? nullptr : dynamic_cast<Dialog*>(stack.back());
    }

    // The parental gate on top passed as a parent passes it: the named animal held until its ring
    // fills.
    void passGate() {
        vq::ParentalLock* gate = topDialog<vq::ParentalLock>();
        ASSERT_NE(nullptr, gate);
        frames(30);  // the gate slides in
        const engine::Vec2 named = centreOf(gate->getAnimalPicture(1));
        driver->touchDown(0, named);
        frames(80);  // held until its ring fills (1.1 s)
        driver->touchUp(0, named);
        frames(10);
    }

    static engine::Vec2 centreOf(engine::Node* node) {
        const engine::Size size = node->getContentSize();
        return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    }

    Frame grab(const std::string& name) {
        Frame frame;
        const engine::Size size = driver->view()->getFrameSize();
        frame.width = static_cast<int>(size.width);
        frame.height = static_cast<int>(size.height);
        frame.image = driver->view()->readPixels(engine::Rect(0, 0, size.width, size.height));
        if (frame.image) frame.image->release();  // the RefPtr holds it
        const std::string dir = buildDir() + "/screenshots/online";
        stdfs::create_directories(dir);
        EXPECT_TRUE(driver->screenshot(dir + "/" + name + ".png"));
        return frame;
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    vq::NetworkProbe previousProbe;
};

TEST_F(DemoServices, TheGameLogsInShowsTheChildrenSendsAchievementsAndTakesAContentUpdate) {
    // The German content is new to this device: the menu asks before downloading it. The
    // download is slowed (4 KiB per 0.2 s) so the bar can be seen moving.
    fetch(*contentServer, "POST", "/control/fail?path=/asset/application/file/multiget&status=slow");
    GameApplication::create()->applicationDidFinishLaunching();
    ASSERT_TRUE(pump([&] { return atMenu(); })) << "the main menu with the profile picker";
    ASSERT_TRUE(pump([&] { return updaterDialogKind() == vq::UpdaterMessage::kAsk; }));
    updater()->currentDialog()->simulatePressButton(0);  // its download button
    ASSERT_EQ(vq::UpdaterMessage::kProgress, updaterDialogKind());
    vq::UpdaterProgressBar* bar = updater()->currentDialog()->progressBar();
    ASSERT_NE(nullptr, bar);
    ASSERT_TRUE(pump([&] { return bar->progress() > 0.2f && bar->progress() < 0.7f; }));
    frames(1);
    {
        // Along the bar's middle row: the fill runs from its left end as far as the progress, the
        // grey track beyond.
        const float progress = bar->progress();
        const Frame shot = grab("update-progress");
        const float y = bar->convertToWorldSpace(engine::Vec2::ZERO).y;
        // Only the row inside the track (the bar's one picture that is not the drawn capsule) is
        // read: the dialog's line art, placed at random, and the menu behind lie beside it on the
        // same row.
        engine::Rect track;
        for (engine::Node* child : bar->getChildren()) {
            auto* picture = dynamic_cast<engine::Sprite*>(child);
            if (picture && (!bar->renderTarget() || picture->getTexture() != bar->renderTarget()->getTexture())) {
                track = picture->getBoundingBox();
                break;
            }
        }
        const int left = std::max(0, static_cast<int>(bar->convertToWorldSpace(track.origin).x));
        const int right = std::min(
            shot.width, static_cast<int>(bar->convertToWorldSpace(engine::Vec2(track.getMaxX(), track.getMinY())).x) + 1);
        int teal = 0, grey = 0, first = -1, last = -1;
        for (int x = left; x < right; ++x) {
            const engine::Color3B c = shot.at(static_cast<float>(x), y);
            const bool isTeal = c.g > c.r + 60 && c.b > c.r + 60;
            const bool isGrey = near(c, engine::Color3B(225, 225, 225), 12);
            if (!isTeal && !isGrey) continue;
            if (isTeal) ++teal;
            if (isGrey) ++grey;
            if (first < 0) first = x;
            last = x;
        }
        const float width = static_cast<float>(last - first + 1);
        ASSERT_GT(width, 300) << "the bar at y " << y;
        EXPECT_NEAR(progress, teal / width, 0.1) << teal << " px of fill in " << width;
        EXPECT_NEAR(1 - progress, grey / width, 0.1) << grey << " px of track in " << width;
    }
    ASSERT_TRUE(pump([&] { return updaterDialogKind() == vq::UpdaterMessage::kCompleted; }));
    // Checked and installed where the game reads it: the German logo and the common part's bee.
    const std::string root = engine::FileUtils::getInstance()->getWritablePath() + "assets/";
    EXPECT_EQ(testnet::readFile(served + "content/band/de/android/main_menu/logo.png"),
              testnet::readFile(root + "de/main_menu/logo.png"));
    EXPECT_EQ(testnet::readFile(served + "content/band/all/android/main_menu/bee.png"),
              testnet::readFile(root + "all/main_menu/bee.png"));
    EXPECT_EQ(root + "de/main_menu/logo.png", engine::FileUtils::getInstance()->fullPathForFilename("main_menu/logo.png"));
    updater()->currentDialog()->dialog()->onCloseButton();
    frames(5);

    // Nobody is logged in: the picker shows its ghost button, which leads through the parental
    // gate to the login dialog; the settings (behind the gate too) offer their login button, which
    // leads there as well.
    vq::TovoAccountController* picker = vq::TovoAccountController::liveInstance();
    frames(150);  // the ghost button glides into place
    engine::Node* ghost = picker->getChildByTag(vq::TovoAccountController::kGhostMenuTag);
    ASSERT_NE(nullptr, ghost);
    ASSERT_FALSE(ghost->getChildren().empty());
    driver->tap(0, centreOf(ghost->getChildren().front()));
    frames(5);
    ASSERT_NO_FATAL_FAILURE(passGate());
    ASSERT_NE(nullptr, topDialog<vq::DialogLogin>()) << "the ghost button's login dialog";
    driver->key(engine::EventKeyboard::KeyCode::KEY_BACK);
    frames(30);
    ASSERT_TRUE(vq::DialogManager::getInstance()->getStack().empty());

    MenuScene* menu = nullptr;
    for (engine::Node* child : scene()->getChildren())
        if ((menu = dynamic_cast<MenuScene*>(child))) break;
    ASSERT_NE(nullptr, menu);
    driver->tap(0, centreOf(menu->getButtonBar()->getButton(vq::StandardButtons::kSettings)));
    frames(5);
    ASSERT_NO_FATAL_FAILURE(passGate());
    vq::Settings* settings = topDialog<vq::Settings>();
    ASSERT_NE(nullptr, settings);
    frames(30);  // the dialog opens
    vq::Button9png* loginButton = settings->getAccountButton();
    ASSERT_NE(nullptr, loginButton);
    ASSERT_TRUE(loginButton->isVisible());
    driver->tap(0, centreOf(loginButton));
    frames(10);
    vq::DialogLogin* login = topDialog<vq::DialogLogin>();
    ASSERT_NE(nullptr, login) << "the settings' login dialog";
    login->getEmailField()->setString(kEmail);
    login->getPasswordField()->setString(kPassword);
    login->onLoginClick();

    // The login and the children list come back; the game returns to a new menu whose picker
    // shows the two children, Mia selected first.
    ASSERT_TRUE(pump([&] { return atMenu() && vq::TovoAccountController::liveInstance() != picker; }));
    picker = vq::TovoAccountController::liveInstance();
    ASSERT_TRUE(pump([&] { return picker->bubbles().size() == 2 && picker->isLaidOut() && picker->isMovingAllowed(); }));
    EXPECT_TRUE(vq::AccountRequest::isLoggedIn());
    EXPECT_EQ("Mia", vq::TovoAccountController::getKidStructForUUID("kid-mia").name);
    EXPECT_EQ("kid-mia", vq::Shared::getSelectedProfileId());
    frames(90);
    // A tap on the selected bubble opens the list of both children.
    driver->tap(0, picker->findByUuid("kid-mia")->convertToWorldSpace(engine::Vec2::ZERO));
    frames(90);
    ASSERT_FALSE(picker->isCollapsed());
    {
        const Frame shot = grab("profile-picker");
        const struct {
            const char* uuid;
            engine::Color3B colour;
        } kids[] = {{"kid-mia", engine::Color3B(255, 128, 0)}, {"kid-leo", engine::Color3B(32, 128, 255)}};
        for (const auto& kid : kids) {
            // The bubble's rings and name plate take the child's colour.
            const engine::Vec2 at = picker->findByUuid(kid.uuid)->convertToWorldSpace(engine::Vec2::ZERO);
            int coloured = 0;
            for (float dy = -100; dy <= 60; dy += 2)
                for (float dx = -60; dx <= 60; dx += 2)
                    if (near(shot.at(at.x + dx, at.y + dy), kid.colour, 30)) ++coloured;
            EXPECT_GT(coloured, 150) << kid.uuid << " at " << at.x << "," << at.y;
        }
    }

    // Achievements reach the server: the family's first one right after the login, and a level
    // finished now (the achievement routine a finished band level runs) for the selected child.
    vq::Achievements* table = vq::Shared::getAchievements();
    ASSERT_NE(nullptr, table);
    vq::Shared::sendAchievements(1);
    ASSERT_TRUE(pump([&] { return vq::AccountRequest::liveCount() == 0; }));
    std::string sent = sentAchievements();
    EXPECT_NE(std::string::npos, sent.find("[\"\", \"" + table->bonusAchievement + "\"]")) << sent;
    EXPECT_NE(std::string::npos, sent.find("[\"kid-mia\", \"" + table->levelAchievements[0] + "\"]")) << sent;

    // Both servers stop: the next achievement waits in the retry queue, on disk.
    const std::uint16_t accountPort = accountServer->port(), contentPort = contentServer->port();
    accountServer.reset();
    contentServer.reset();
    vq::Shared::sendAchievements(2);
    ASSERT_TRUE(pump([&] { return vq::AccountRequest::liveCount() == 0; }));
    const vq::AchievementQueueItem waiting{"kid-mia", table->levelAchievements[1]};
    EXPECT_TRUE(vq::AchievementsQueue::shared()->isQueued(waiting));
    EXPECT_NE(std::string::npos, testnet::readFile(engine::FileUtils::getInstance()->getWritablePath() + "achievements.dat")
                                     .find("kid-mia" + table->levelAchievements[1]));

    // They are back: the menu's picker refreshes the children list and resends the queue.
    startServers(accountPort, contentPort);
    vq::TovoAccountController::getGotoMenuCallback()();
    ASSERT_TRUE(pump([&] { return atMenu() && vq::TovoAccountController::liveInstance() != picker; }));
    ASSERT_TRUE(pump([&] { return vq::AchievementsQueue::shared()->getSize() == 0 && vq::AccountRequest::liveCount() == 0; }));
    sent = sentAchievements();
    EXPECT_NE(std::string::npos, sent.find("[\"kid-mia\", \"" + table->levelAchievements[1] + "\"]")) << sent;
}

// The game program itself, headless, with the settings scripts/run gives it while scripts/servers
// runs: a first launch in German takes the update in the update layer; the next launch's menu
// shows the updated logo and the profile picker's button, and the account client has reached the
// account server over TLS with the packaged certificate.
class GameProgram : public Services {
  protected:
    void SetUp() override {
        Services::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // This process talks to the account server too (its test routes), with the same files.
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assets));
        ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(folder->path() + "test"));
    }
};

TEST_F(GameProgram, TakesTheUpdateAtItsFirstLaunchAndOffersTheAccount) {
    if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
    if (access(hosttest::gameHostPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << hosttest::gameHostPath() << " was not built";
    const std::string writable = folder->path() + "writable";
    const std::string out = buildDir() + "/screenshots/online/program";
    stdfs::remove_all(out);  // no screenshot of an earlier run stands in for this one's
    const std::vector<std::string> args = {"--headless", "--no-jvm", "--lang", "de", "--writable", writable,
                                           "--out", out, "--setting", "AccountServerApi=" + accountApi(),
                                           "--setting", "UpdaterServerApi=" + contentApi(), "--setting",
                                           "ShowFamilyAccount=true"};
    // The first launch runs until the update layer has stored the installed update's build number,
    // then ends on a terminate signal as a user's Ctrl-C ends it (the download takes real time).
    std::vector<std::string> first = args;
    for (const char* a : {"--frames", "100000000"}) first.push_back(a);
    const auto installed = [&] {
        return testnet::readFile(writable + "/settings.plist").find("<key>currentBuildNumber</key>") != std::string::npos;
    };
    hosttest::RunOutput run = hosttest::runProgram(hosttest::gameHostPath(), first, {}, 150, installed);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(testnet::readFile(served + "content/band/de/android/main_menu/logo.png"),
              testnet::readFile(writable + "/assets/de/main_menu/logo.png"))
        << run.output;
    EXPECT_EQ(testnet::readFile(served + "content/band/de/android/sounds/voiceover/intro/1.mp3"),
              testnet::readFile(writable + "/assets/de/sounds/voiceover/intro/1.mp3"));

    std::vector<std::string> second = args;
    for (const char* a : {"--frames", "150", "--screenshot-at", "150"}) second.push_back(a);
    run = hosttest::runProgram(hosttest::gameHostPath(), second, {}, 120);
    ASSERT_EQ(0, run.exitCode) << run.output;
    hosttest::Shot menu;
    ASSERT_TRUE(menu.load(out + "/frame-00150.png")) << run.output;
    const struct {
        int x, y;  // frame pixels, origin top left
        hosttest::Rgb colour;
        const char* what;
    } probes[] = {{683, 170, {20, 20, 20}, "the German logo's black band"},
                  {683, 180, {220, 0, 0}, "its red band"},
                  {683, 190, {255, 206, 0}, "its gold band"},
                  {35, 88, {0, 167, 181}, "the profile picker's button"}};
    for (const auto& p : probes) {
        const hosttest::Rgb got = menu.at(p.x, menu.height() - 1 - p.y);
        EXPECT_TRUE(hosttest::near(got, p.colour, 12)) << p.what << ": " << hosttest::toString(got);
    }
    // The start-up refresh of the children list went out over TLS (refused: nobody is logged in).
    EXPECT_NE(std::string::npos, fetch(*accountServer, "GET", "/control/log").find("\"/api/child\""));
}

}  // namespace
