// The foreground flow (wrapper and manager node with its dialogs), the background updater's pauses
// and the updater dialogs.
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "Debugger.h"
#include "DialogSystem.h"
#include "Shared.h"
#include "Utils.h"
#include "core/Translator.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/RenderTexture.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "support_updater.h"
#include "updater/AutoUpdateManager.h"
#include "updater/UpdaterDialog.h"
#include "updater/UpdaterManager.h"

namespace {

using updatertest::exists;
using updatertest::slurp;

// One counter for each callback of the manager. Tests compare them to see which way a flow ended
// and assign Calls() to start again. The order of the fields matters, because the table of
// expected values below fills them by position.
struct Calls {
    int end = 0, cancel = 0, success = 0, loaded = 0, downloaded = 0;
};

// The fixture has two sides: the run on its worker thread and the manager node in the scene, which
// notices changes only when frames are stepped. Tests therefore use pump() or driver->step()
// before they look at dialogs or counters.
class ManagerFlow : public updatertest::UpdaterFixture {
  protected:
    void SetUp() override {
        updatertest::UpdaterFixture::SetUp();
        // The language must be set before a manager is created, as the updater made with it takes
        // the current language.
        vq::Shared::langString = "fr";
        scene = engine::Scene::create();
        driver->runScene(scene);
        driver->step();
    }
    void TearDown() override {
        // A test may end while its run still waits for a confirmation. That run is stopped first,
        // before the scene and the base fixture's folders go.
        vq::UpdaterWrapper::abort();
        scene = nullptr;
        updatertest::UpdaterFixture::TearDown();
    }
    // The address goes into the settings, where the foreground updater looks it up. Call this
    // before creating a manager.
    void useServer() {
        startServer();
        engine::Settings::getInstance()->setStringForKey(vq::UpdaterServer::kProductionKey, base());
    }
    // No server is expected at this local port, so the run fails with a connection error and needs
    // no outside network.
    void useNoServer() {
        engine::Settings::getInstance()->setStringForKey(vq::UpdaterServer::kProductionKey,
                                                         "http://127.0.0.1:9/asset/application");
    }
    // The two flags are notice and gate; the additional-content flag stays false, so tests of that
    // flow call create() themselves. The result is null when no updater can be made, which callers
    // have to check. The callbacks use the fixture, so the manager must not outlive it.
    vq::UpdaterManager* make(bool notice, bool gate) {
        vq::UpdaterManager* manager = vq::UpdaterManager::create("band", scene, notice, false, gate, "");
        if (!manager) return nullptr;
        manager->setCallback([this] { ++calls.end; });
        manager->setOnCancelCallback([this] { ++calls.cancel; });
        manager->setOnSuccessCallback([this] { ++calls.success; });
        manager->setOnLoadedCallback([this] { ++calls.loaded; });
        manager->setDownloadedCallback([this] { ++calls.downloaded; });
        scene->addChild(manager);
        return manager;
    }
    // The kinds start at 0, so -1 is free to mean that the manager has no dialog.
    int shownKind(vq::UpdaterManager* manager) {
        vq::UpdaterDialog* dialog = manager->currentDialog();
        return dialog ? dialog->kind() : -1;
    }
    // This looks at the stack shared by all dialogs, not at the manager. A manager may have let go
    // of its dialog while it is still closing on the screen.
    bool dialogOpen() { return !vq::DialogManager::getInstance()->getStack().empty(); }
    // A separate updater fills the foreground root and blocks until it is done, so the manager
    // tested afterwards finds ready content. The assertion ends only this helper, not the calling
    // test.
    void installEverything() {
        vq::Updater updater(base(), "band/fr/android", vq::UpdaterWrapper::root(), false);
        updatertest::Recorder recorder;
        runUpdate(updater, recorder);
        ASSERT_EQ(4, recorder.last());
    }

    engine::Scene* scene = nullptr;
    Calls calls;
};

TEST_F(ManagerFlow, UpToDateContentEndsSilently) {
    useServer();
    serve("all", "a.txt", "a");
    // The number is set before the installation, and the check below expects it in the settings
    // after the manager's run.
    control("/control/build?number=31");
    installEverything();
    vq::UpdaterManager* manager = make(false, false);
    ASSERT_NE(manager, nullptr);
    manager->update();
    EXPECT_TRUE(vq::UpdaterWrapper::running());
    ASSERT_TRUE(pump([] { return !vq::UpdaterWrapper::running(); }));
    // The run has ended on its thread; the extra frames let the manager see that and show a dialog
    // or call back if it wrongly wanted to.
    driver->step(3);
    EXPECT_FALSE(dialogOpen());
    // The counters only go up, so a sum of 0 proves that each of them is 0.
    EXPECT_EQ(0, calls.end + calls.cancel + calls.success + calls.loaded + calls.downloaded);
    EXPECT_EQ(31, engine::Settings::getInstance()->getIntegerForKey("currentBuildNumber", -1));
    EXPECT_EQ(manager->getParent(), scene) << "the manager stays with its poll stopped";
}

// Whether a label under `node` shows `text`.
bool showsText(engine::Node* node, const std::string& text) {
    // The text has to match in full. A label that doesn't match is still searched for children,
    // like any other node.
    if (auto* label = dynamic_cast<engine::Label*>(node)) {
        if (label->getString() == text) return true;
    }
    // The search goes depth first and ends at the first match.
    for (engine::Node* child : node->getChildren()) {
        if (showsText(child, text)) return true;
    }
    return false;
}

// Without a network the run never starts: each kind of manager ends, passes on or explains.
TEST_F(ManagerFlow, WithoutANetworkEachFlowEndsPassesOnOrSaysSo) {
    ASSERT_TRUE(vq::tr.setLanguage("en"));  // no tables: every text is its key
    useServer();
    serve("fr", "voice.txt", "bonjour");
    // The probe replaces the network check for the whole program. The former one is kept and put
    // back further down, when the test needs the network again.
    const vq::NetworkProbe previous = vq::setNetworkProbe([] { return false; });
    // The three flags pick the flow, and direct calls downloadDirectly() in place of update(). A
    // kind of -1 means that the flow ends without any dialog.
    struct Case {
        const char* name;
        bool additional, gate, direct;
        int kind;  // the dialog shown, -1 for none
        const char* text;
        Calls expected;  // end, cancel, success, loaded, downloaded
    } cases[] = {
        {"the menu's check", false, false, false, -1, "", {1, 0, 0, 0, 0}},
        {"the first-run gate", false, true, false, -1, "", {1, 1, 0, 0, 0}},
        {"a direct download", false, false, true, vq::UpdaterMessage::kNoConnection,
         "UPDATER_NEED_INTERNET_CONNECTION", {0, 0, 0, 0, 0}},
        {"additional content", true, false, false, vq::UpdaterMessage::kNoConnection, "DLC_NO_INTERNET",
         {0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = Calls();
        // make() can't be used here, because it does not pass on the additional flag.
        vq::UpdaterManager* manager = vq::UpdaterManager::create("band", scene, true, c.additional, c.gate, "");
        ASSERT_NE(manager, nullptr);
        std::string order;
        // The string records the order of the calls, which counters can't show. These callbacks
        // refer to a local of this loop pass, so the manager is removed before the pass ends.
        manager->setCallback([&] { ++calls.end, order += "end "; });
        manager->setOnCancelCallback([&] { ++calls.cancel, order += "cancel "; });
        manager->setOnLoadedCallback([&] { ++calls.loaded; });
        manager->setDownloadedCallback([&] { ++calls.downloaded; });
        scene->addChild(manager);
        if (c.direct)
            manager->downloadDirectly();
        else
            manager->update();
        driver->step(5);
        // Without a network the run must not even start, which is more than starting and failing.
        EXPECT_FALSE(vq::UpdaterWrapper::running());
        EXPECT_EQ(c.kind, shownKind(manager));
        if (c.kind >= 0) {
            ASSERT_TRUE(dialogOpen());
            EXPECT_TRUE(showsText(manager->currentDialog()->dialog(), c.text));
        } else {
            EXPECT_FALSE(dialogOpen());
        }
        EXPECT_EQ(c.expected.end, calls.end);
        EXPECT_EQ(c.expected.cancel, calls.cancel);
        EXPECT_EQ(c.expected.loaded, calls.loaded);
        EXPECT_EQ(0, calls.downloaded);
        // The gate uses both callbacks, and the cancel callback has to come first.
        if (c.gate) {
            EXPECT_EQ("cancel end ", order);
        }
        if (c.additional) {
            // The loaded callback has already come while the dialog was opening; cancelling waits
            // for the close button.
            manager->currentDialog()->dialog()->onCloseButton();
            EXPECT_EQ(1, calls.cancel) << "its close button cancels";
        }
        // The dialogs are on a shared stack and would otherwise still be open when the next case
        // checks it.
        vq::DialogManager::getInstance()->closeAllDialogs();
        scene->removeChild(manager, true);
    }
    // The file has been on the server all along, so its absence shows that none of the four flows
    // downloaded anything.
    EXPECT_FALSE(exists(vq::UpdaterWrapper::root() + "/fr/voice.txt"));
    // With the network back the same check starts the run.
    vq::setNetworkProbe(previous);
    calls = Calls();
    // The gate flow is used because it downloads without a question, so the test doesn't have to
    // answer one.
    vq::UpdaterManager* manager = make(true, true);
    ASSERT_NE(manager, nullptr);
    manager->update();
    EXPECT_TRUE(vq::UpdaterWrapper::running());
    // For the gate the cancel callback also marks the normal end: it is how the flow passes on
    // after a successful download.
    ASSERT_TRUE(pump([&] { return calls.cancel > 0; }));
    EXPECT_EQ("bonjour", slurp(vq::UpdaterWrapper::root() + "/fr/voice.txt"));
    vq::setNetworkProbe(previous);
}

TEST_F(ManagerFlow, TheGateDownloadsWithoutAskingAndPassesOn) {
    useServer();
    serve("fr", "voice.txt", "bonjour");
    vq::UpdaterManager* manager = make(true, true);
    ASSERT_NE(manager, nullptr);
    manager->update();
    // A small download may be over before a frame shows the progress dialog, so reaching the end
    // is accepted as well.
    ASSERT_TRUE(pump([&] { return shownKind(manager) == vq::UpdaterMessage::kProgress || calls.cancel > 0; }));
    ASSERT_TRUE(pump([&] { return calls.cancel > 0; }));
    EXPECT_EQ(1, calls.cancel);
    EXPECT_EQ(nullptr, manager->currentDialog());
    // The manager has already dropped its dialog. The dialog itself needs these frames to leave
    // the stack.
    driver->step(2);
    EXPECT_FALSE(dialogOpen()) << "the progress dialog closed at the end";
    EXPECT_EQ("bonjour", slurp(vq::UpdaterWrapper::root() + "/fr/voice.txt"));
}

TEST_F(ManagerFlow, TheGateClosesItsErrorDialogsByItselfAfterThreeSeconds) {
    // Without a server the connection fails; with one, a 500 on the first listing is an answer
    // that reports an error. The two must lead to different dialogs, and both close by themselves.
    struct Case {
        const char* name;
        bool server;
        int kind;
    } cases[] = {{"connection failure", false, vq::UpdaterMessage::kNoConnection},
                 {"server error", true, vq::UpdaterMessage::kServerError}};
    for (const Case& c : cases) {
        calls = Calls();
        if (c.server) {
            useServer();
            control("/control/fail?path=/asset/application/band/all/android&status=500");
        } else {
            useNoServer();
        }
        vq::UpdaterManager* manager = make(true, true);
        ASSERT_NE(manager, nullptr) << c.name;
        manager->update();
        ASSERT_TRUE(pump([&] { return manager->currentDialog() != nullptr; })) << c.name;
        EXPECT_EQ(c.kind, shownKind(manager)) << c.name;
        // The callback has to wait for the dialog to close and must not come together with the
        // failure.
        EXPECT_EQ(0, calls.cancel) << c.name;
        // Sixty steps make one second, so the 150 that follow bring the total to 210 steps or 3.5
        // seconds, just past the limit of three.
        driver->step(60);  // one second: still open
        EXPECT_TRUE(dialogOpen()) << c.name;
        driver->step(150);  // past three seconds, without a touch
        EXPECT_EQ(1, calls.cancel) << c.name;
        EXPECT_FALSE(dialogOpen()) << c.name;
        scene->removeChild(manager, true);
        server.reset();
    }
}

TEST_F(ManagerFlow, InPreparationShowsTheNoticeWhoseCloseButtonCancels) {
    useServer();
    vq::UpdaterManager* manager = make(true, true);
    ASSERT_NE(manager, nullptr);
    // The server runs but has no content, so both listings are empty and the updater reports state
    // 7, which becomes this notice.
    manager->update();
    ASSERT_TRUE(pump([&] { return manager->currentDialog() != nullptr; }));
    EXPECT_EQ(vq::UpdaterMessage::kInPreparation, shownKind(manager));
    manager->currentDialog()->dialog()->onCloseButton();
    // Closing the notice reports only a cancel. The end callback, which the gate also uses when
    // there is no network, stays silent here.
    EXPECT_EQ(1, calls.cancel);
    EXPECT_EQ(0, calls.end);
}

TEST_F(ManagerFlow, AskingThenDecliningOrAccepting) {
    useServer();
    serve("fr", "voice.txt", "bonjour");
    {
        // With neither notice nor gate the manager stops at the question, and the run waits on its
        // thread for the answer.
        vq::UpdaterManager* manager = make(false, false);
        ASSERT_NE(manager, nullptr);
        manager->update();
        ASSERT_TRUE(pump([&] { return manager->currentDialog() != nullptr; }));
        EXPECT_EQ(vq::UpdaterMessage::kAsk, shownKind(manager));
        // The test answers through the manager directly and doesn't press the button in the
        // dialog, so it needs no rendering.
        manager->confirmDownload(false);
        EXPECT_EQ(1, calls.end);
        // No frame is stepped in between: the run must be over when confirmDownload() returns.
        EXPECT_FALSE(vq::UpdaterWrapper::running()) << "declining aborts the run";
        EXPECT_FALSE(exists(vq::UpdaterWrapper::root() + "/fr/voice.txt"));
        // The first manager and its dialog are cleared away, so the second pass starts from the
        // same state as the first.
        scene->removeChild(manager, true);
        vq::DialogManager::getInstance()->closeAllDialogs();
    }
    calls = Calls();
    vq::UpdaterManager* manager = make(false, false);
    ASSERT_NE(manager, nullptr);
    manager->update();
    ASSERT_TRUE(pump([&] { return manager->currentDialog() != nullptr; }));
    manager->confirmDownload(true);
    // The question gives way to the progress dialog inside the call itself, before any further
    // frame.
    EXPECT_EQ(vq::UpdaterMessage::kProgress, shownKind(manager));
    ASSERT_TRUE(pump([&] { return shownKind(manager) == vq::UpdaterMessage::kCompleted; }));
    EXPECT_EQ("bonjour", slurp(vq::UpdaterWrapper::root() + "/fr/voice.txt"));
    // The number of calls is left open; what matters is that the callback came before the
    // completed dialog was closed.
    EXPECT_GE(calls.downloaded, 1);
    // The download is complete, but the flow ends only when the user closes the completed dialog.
    // Until then the end callback must not come.
    EXPECT_EQ(0, calls.end);
    manager->currentDialog()->dialog()->onCloseButton();
    EXPECT_EQ(1, calls.end);
}

TEST_F(ManagerFlow, AdditionalContentAsksCountsAndReportsSuccess) {
    useServer();
    serve("all", "extra.txt", "extra");
    // The counter starts at a known 4, so the single step up to 5 can be checked below.
    engine::Settings::getInstance()->setIntegerForKey("pages_visited_counter", 4);
    // The fourth argument marks additional content. With it the flow reports a loaded callback
    // when its question appears and ends with success in place of end.
    vq::UpdaterManager* manager = vq::UpdaterManager::create("band", scene, false, true, false, "");
    ASSERT_NE(manager, nullptr);
    manager->setCallback([this] { ++calls.end; });
    manager->setOnSuccessCallback([this] { ++calls.success; });
    manager->setOnLoadedCallback([this] { ++calls.loaded; });
    manager->setDownloadedCallback([this] { ++calls.downloaded; });
    // This is set before update(), so that it is known from the start of the flow.
    manager->setLocalyticsInfo("menu");
    scene->addChild(manager);
    manager->update();
    ASSERT_TRUE(pump([&] { return manager->currentDialog() != nullptr; }));
    EXPECT_EQ(vq::UpdaterMessage::kAsk, shownKind(manager));
    EXPECT_EQ(1, calls.loaded);
    EXPECT_EQ(5, engine::Settings::getInstance()->getIntegerForKey("pages_visited_counter", 0));
    manager->confirmDownload(true);
    EXPECT_EQ(vq::UpdaterMessage::kProgress, shownKind(manager));
    EXPECT_EQ(manager, manager->currentDialog()->owner()) << "the progress dialog keeps the manager alive";
    ASSERT_TRUE(pump([&] { return shownKind(manager) == vq::UpdaterMessage::kCompleted; }));
    // The flag in the settings must already be there when the completed dialog shows, not only
    // after it is closed.
    EXPECT_TRUE(engine::Settings::getInstance()->getBoolForKey("addContentDownloaded", false));
    EXPECT_EQ("extra", slurp(vq::UpdaterWrapper::root() + "/all/extra.txt"));
    EXPECT_GE(calls.downloaded, 1);
    // Closing the dialog by code, without its close button, also has to report the success.
    manager->currentDialog()->dialog()->close();
    EXPECT_EQ(1, calls.success);
    EXPECT_EQ(0, calls.end);
}

TEST_F(ManagerFlow, AFailureDuringTheDownloadReplacesTheProgressDialog) {
    useServer();
    // The body is large so that a cut in the transfer falls inside the file.
    serve("fr", "voice.txt", std::string(100000, 'v'));
    vq::UpdaterManager* manager = make(false, false);
    ASSERT_NE(manager, nullptr);
    manager->update();
    ASSERT_TRUE(pump([&] { return manager->currentDialog() != nullptr; }));
    // The listings have been answered and the run waits at the question. The request for the
    // contents goes out after the confirmation, so the fault is in place in time.
    control("/control/fail?path=/asset/application/file/multiget&status=cut");
    manager->confirmDownload(true);
    vq::UpdaterDialog* progress = manager->currentDialog();
    ASSERT_NE(progress, nullptr);
    ASSERT_EQ(vq::UpdaterMessage::kProgress, progress->kind());
    ASSERT_TRUE(pump([&] { return shownKind(manager) == vq::UpdaterMessage::kNoConnection; }));
    // Six steps are 0.1 seconds, twice the delay after which the old dialog closes.
    driver->step(6);  // the progress dialog goes 0.05 s later
    const auto stack = vq::DialogManager::getInstance()->getStack();
    // The error dialog opens before the progress dialog is gone, so for a moment both are on the
    // stack. Only the error dialog may remain, and it must be the one the manager points to.
    ASSERT_EQ(1u, stack.size());
    EXPECT_EQ(manager->currentDialog()->dialog(), stack.back());
    EXPECT_FALSE(exists(vq::UpdaterWrapper::root() + "/fr/voice.txt"));
    EXPECT_FALSE(vq::UpdaterWrapper::running());
}

TEST_F(ManagerFlow, ClosingTheUpdateQuestionLeavesTheRunWaiting) {
    useServer();
    serve("fr", "voice.txt", "v1");
    // The first version is installed with its markers, so the next run is an update of ready
    // content and not a first installation.
    installEverything();
    serve("fr", "voice.txt", "v2");
    vq::UpdaterManager* manager = make(false, false);
    ASSERT_NE(manager, nullptr);
    manager->update();
    ASSERT_TRUE(pump([&] { return manager->currentDialog() != nullptr; }));
    EXPECT_EQ(vq::UpdaterMessage::kAsk, shownKind(manager)) << "the update question for ready content";
    // The close button is not an answer: unlike confirmDownload(false), it neither calls back nor
    // aborts the run.
    manager->currentDialog()->dialog()->onCloseButton();
    // Thirty frames, half a second, give a late callback the chance to show up.
    driver->step(30);
    EXPECT_EQ(0, calls.end + calls.cancel + calls.downloaded);
    EXPECT_TRUE(vq::UpdaterWrapper::running()) << "still waiting for the confirmation";
    EXPECT_EQ("v1", slurp(vq::UpdaterWrapper::root() + "/fr/voice.txt"));
    scene->removeChild(manager, true);
    // With the dialog gone the run has no one left to confirm it, so removing the manager is what
    // stops it.
    EXPECT_FALSE(vq::UpdaterWrapper::running());
}

TEST_F(ManagerFlow, TheForegroundUpdaterFollowsDebugFlagEightAndTheLanguage) {
    engine::Settings* settings = engine::Settings::getInstance();
    // Empty settings count as not set, so the built-in address is used. The same holds for the
    // test address until it is filled in below.
    settings->setStringForKey(vq::UpdaterServer::kProductionKey, "");
    settings->setStringForKey(vq::UpdaterServer::kTestKey, "");
    EXPECT_EQ(vq::UpdaterServer::kProductionDefault, vq::UpdaterServer::current());
    // The flag switches to the test server with its own key, and it takes effect on the next call
    // of current(). It is global and has to be set back.
    vq::Debugger::flag8 = true;
    EXPECT_EQ(vq::UpdaterServer::kTestDefault, vq::UpdaterServer::current());
    settings->setStringForKey(vq::UpdaterServer::kTestKey, "http://127.0.0.1:1/asset/application");
    EXPECT_EQ("http://127.0.0.1:1/asset/application", vq::UpdaterServer::current());
    vq::Debugger::flag8 = false;

    // The language comes before set(), because the updater created there takes it over.
    vq::UpdaterWrapper::setLang("de");
    vq::UpdaterWrapper::set("band", false);
    ASSERT_NE(nullptr, vq::UpdaterWrapper::updater());
    EXPECT_EQ("de", vq::UpdaterWrapper::updater()->language());
    EXPECT_EQ(driver->writablePath() + "assets", vq::UpdaterWrapper::root());
    // The fallback is the "fr" that SetUp() put into the global language, not the "de" set just
    // before.
    vq::UpdaterWrapper::setLang("");
    EXPECT_EQ("fr", vq::UpdaterWrapper::getLang()) << "empty means the current language";
}

TEST_F(ManagerFlow, OneRunAtATime) {
    useServer();
    serve("fr", "voice.txt", "bonjour");
    vq::UpdaterManager* first = make(false, false);
    ASSERT_NE(first, nullptr);
    first->update();
    // Holding the pointer keeps the first updater alive. Were it freed, the second one could get
    // the same address and the comparison below would mean nothing.
    std::shared_ptr<vq::Updater> running = vq::UpdaterWrapper::updater();
    vq::UpdaterManager* second = make(false, false);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(running, vq::UpdaterWrapper::updater()) << "the second creation replaces the updater";
    // Creating a second manager is allowed during a run, but starting it is not. The check goes by
    // the run in progress, although the wrapper already holds another updater.
    EXPECT_THROW(vq::UpdaterWrapper::update(second, false), std::runtime_error);
}

TEST_F(ManagerFlow, LeavingTheSceneAbortsTheRun) {
    useServer();
    serve("fr", "voice.txt", "bonjour");
    vq::UpdaterManager* manager = make(false, false);
    ASSERT_NE(manager, nullptr);
    manager->update();
    ASSERT_TRUE(pump([&] { return manager->currentDialog() != nullptr; }));
    // Removing the node has to end the run and release the updater at once, without another frame.
    // Otherwise the worker would go on waiting for an answer that can't come.
    scene->removeChild(manager, true);
    EXPECT_FALSE(vq::UpdaterWrapper::running());
    EXPECT_EQ(nullptr, vq::UpdaterWrapper::updater());
}

TEST_F(ManagerFlow, AnUpdaterThatCannotBeMadeGivesNoManager) {
    // With a file in its place the root can't hold the part folders, so the updater's constructor
    // throws. create() has to turn that into a null result.
    testnet::writeFile(vq::UpdaterWrapper::root(), "a file where the folder belongs");
    EXPECT_EQ(nullptr, vq::UpdaterManager::create("band", scene, false, false, true, ""));
    std::filesystem::remove(vq::UpdaterWrapper::root());
}

TEST(BackgroundUpdater, PausesFollowTheLastState) {
    // The caller owns the error counter and passes it by reference, so the pauses can be tested
    // without a thread, a server or the fixture.
    int errors = 0;
    EXPECT_EQ(3600, vq::AutoUpdateManager::pauseAfter(4, errors));
    EXPECT_EQ(3600, vq::AutoUpdateManager::pauseAfter(7, errors));
    EXPECT_EQ(60, vq::AutoUpdateManager::pauseAfter(6, errors));
    EXPECT_EQ(0, vq::AutoUpdateManager::pauseAfter(3, errors));
    EXPECT_EQ(0, vq::AutoUpdateManager::pauseAfter(0, errors));
    // None of the states so far, not even the connection failure 6, has touched the counter.
    EXPECT_EQ(0, errors);
    std::vector<int> pauses;
    // Each state 5 adds 10 to the pause, from 10 up to 110 at the eleventh call. The twelfth and
    // thirteenth stay there.
    for (int i = 0; i < 13; ++i) pauses.push_back(vq::AutoUpdateManager::pauseAfter(5, errors));
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 110, 110}), pauses);
    // A good run has its own long pause but doesn't clear the counter, so the next error starts
    // from the longest pause again.
    EXPECT_EQ(3600, vq::AutoUpdateManager::pauseAfter(4, errors));
    EXPECT_EQ(110, vq::AutoUpdateManager::pauseAfter(5, errors)) << "the counter is never lowered";
}

class BackgroundRun : public updatertest::UpdaterFixture {};

TEST_F(BackgroundRun, StartsOnceAndFillsItsOwnRoot) {
    startServer();
    engine::Settings::getInstance()->setStringForKey(vq::UpdaterServer::kProductionKey, base());
    vq::Shared::langString = "fr";
    // The key becomes part of the game name, so this content is found under "auto.k1" and not
    // under "band". The files are put straight into the server's folder.
    std::filesystem::create_directories(content() + "auto.k1/all/android");
    testnet::writeFile(content() + "auto.k1/all/android/bg.txt", "background");
    vq::AutoUpdateManager* manager = vq::AutoUpdateManager::shared();
    manager->run("k1");
    // The second call must be ignored while the first is active, which the key below proves.
    manager->run("k2");
    EXPECT_TRUE(manager->isStarted());
    EXPECT_EQ("k1", manager->key());
    const std::string installed = vq::Shared::getWritablePath() + "/assets/all/bg.txt";
    // The loop only sleeps, for at most ten seconds, and steps no frames. The background thread
    // therefore has to do its work without the main loop.
    for (int i = 0; i < 400 && !exists(installed); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ("background", slurp(installed));
    EXPECT_FALSE(exists(vq::UpdaterWrapper::root() + "/all/bg.txt")) << "the foreground root is separate";
    // The manager is a shared object that outlives the test. Without the reset its thread would go
    // on into the next tests.
    manager->resetForTesting();
    EXPECT_FALSE(manager->isStarted());
}

class UpdaterDialogs : public updatertest::UpdaterFixture {
  protected:
    // A fatal failure in SetUp() makes gtest skip the test body, so the tests can rely on texts
    // being their keys. The running scene is where they add their bars.
    void SetUp() override {
        updatertest::UpdaterFixture::SetUp();
        ASSERT_TRUE(vq::tr.setLanguage("en"));  // no tables: every text is its key
        driver->runScene(engine::Scene::create());
        driver->step();
    }
};

TEST_F(UpdaterDialogs, ProgressLabelAndShift) {
    // The shift is 1.85 * (1 - p), negative from left to right and positive from right to left: at
    // 0.5 it is 0.925, at 1 it is 0. The percentage is cut, not rounded, so 0.999 shows as 99%.
    struct Case {
        float p;
        bool rtl;
        const char* text;
        float shift;
    } cases[] = {{0, false, "0% UPDATER_COMPLETED_PROGRESS", -1.85f},
                 {0.999f, false, "99% UPDATER_COMPLETED_PROGRESS", -0.00185f},
                 {1, false, "100% UPDATER_COMPLETED_PROGRESS", 0},
                 {0, true, "UPDATER_COMPLETED_PROGRESS 0%", 1.85f},
                 {0.5f, true, "UPDATER_COMPLETED_PROGRESS 50%", 0.925f}};
    for (const Case& c : cases) {
        // The label follows this global and the shift follows the argument of create(), so both
        // are set to the same direction.
        vq::Shared::rtlActive = c.rtl;
        vq::UpdaterProgressBar* bar = vq::UpdaterProgressBar::create(c.rtl);
        ASSERT_NE(bar, nullptr);
        bar->setProgress(c.p);
        ASSERT_NE(bar->label(), nullptr);
        EXPECT_EQ(c.text, bar->label()->getString()) << c.p;
        EXPECT_NEAR(c.shift, vq::UpdaterProgressBar::shiftFor(c.p, c.rtl), 1e-5) << c.p;
        // Element 12 of the column-major matrix is the translation along x. The matrix must hold
        // the value that shiftFor() computes.
        EXPECT_NEAR(c.shift, bar->movingMatrix().m[12], 1e-5) << c.p;
    }
    vq::Shared::rtlActive = false;
}

TEST_F(UpdaterDialogs, OnlyTheProgressKindHasABarAndOnlyTheAskButtonAnswers) {
    if (!driver->hasGL()) GTEST_SKIP() << "the download button's pictures need rendering";
    for (int kind = 0; kind <= 6; ++kind) {
        // A yes adds 1 and a no adds 100, so one number shows which answer came and how often.
        int answers = 0;
        vq::UpdaterDialog* dialog =
            vq::UpdaterDialog::create(kind, [&](bool yes) { answers += yes ? 1 : 100; }, vq::Translator::Result(), false);
        ASSERT_NE(dialog, nullptr) << kind;
        EXPECT_EQ(kind == vq::UpdaterMessage::kProgress, dialog->progressBar() != nullptr) << kind;
        dialog->setProgress(0.5f);  // nothing without a bar
        bool closed = false;
        dialog->dialog()->setCloseCallback([&] { closed = true; });
        dialog->dialog()->open();
        // Only the question has a footer button, so for the other kinds index 0 is the cross. One
        // call then tests both: the button answers without closing, the cross closes without
        // answering.
        dialog->simulatePressButton(0);  // the footer button when there is one, else the cross
        EXPECT_EQ(kind == vq::UpdaterMessage::kAsk ? 1 : 0, answers) << kind;
        EXPECT_EQ(kind != vq::UpdaterMessage::kAsk, closed) << kind << ": the cross runs only the close callback";
        EXPECT_FALSE(dialog->keyPressed(4)) << "no key is handled";
        // The question is still open after its answer, so the stack is emptied before the next
        // kind.
        vq::DialogManager::getInstance()->closeAllDialogs();
    }
}

}  // namespace

namespace {

// Alpha of the target's pixel at x (0..1 of the width), mid height; -1 when unreadable.
int alphaAt(engine::RenderTexture* target, float x) {
    // newImage() hands over an image that the caller has to release, which is done only after the
    // pixel has been read from its data.
    engine::Image* image = target->newImage();
    if (!image) return -1;
    // The width less one keeps x = 1 inside the row. With a width of 100, x = 0.5 gives 49.5, cut
    // to column 49.
    const int px = static_cast<int>(x * static_cast<float>(image->getWidth() - 1));
    const int py = image->getHeight() / 2;
    // A pixel takes four bytes, with alpha as the last. The factors are widened to size_t before
    // multiplying, so a large picture can't overflow an int.
    const int alpha = image->getData()[(static_cast<size_t>(py) * static_cast<size_t>(image->getWidth()) + px) * 4 + 3];
    image->release();
    return alpha;
}

TEST_F(UpdaterDialogs, TheCapsuleGrowsFromItsFixedEndAndTheProgramIsBuiltOnce) {
    if (!driver->hasGL()) GTEST_SKIP() << "drawing needs rendering";
    // At 0 the capsule still shows at its fixed end, on the left at 0.01 or on the right at 0.99
    // when mirrored, while the middle is empty. At 1 it fills the bar, so there is no empty point
    // to test.
    struct Case {
        float p;
        bool mirror;
        float filled;  // a point inside the capsule
        float empty;   // a point outside it (< 0: none)
    } cases[] = {{0, false, 0.01f, 0.5f}, {1, false, 0.5f, -1}, {0.5f, false, 0.3f, 0.8f}, {0, true, 0.99f, 0.5f}};
    // Another test may have built the program already. Counting from here allows for one build or
    // none, whichever order the tests run in.
    const int builds = vq::UpdaterProgressBar::shaderBuilds();
    for (const Case& c : cases) {
        vq::UpdaterProgressBar* bar = vq::UpdaterProgressBar::create(c.mirror);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->renderTarget(), nullptr);
        bar->setProgress(c.p);
        driver->runningScene()->addChild(bar);
        // The target is drawn during a frame, so its pixels can be read only after this step.
        driver->step();
        // The limit lies below 255 to leave room for soft edges, while a point outside has to be
        // fully transparent.
        EXPECT_GT(alphaAt(bar->renderTarget(), c.filled), 200) << c.p << " mirror " << c.mirror;
        if (c.empty >= 0) {
            EXPECT_EQ(0, alphaAt(bar->renderTarget(), c.empty)) << c.p << " mirror " << c.mirror;
        }
        bar->removeFromParent();
    }
    EXPECT_GT(vq::UpdaterProgressBar::shaderProgram(), 0);
    EXPECT_LE(vq::UpdaterProgressBar::shaderBuilds(), builds + 1) << "one program for every bar";
}

TEST_F(UpdaterDialogs, TheBarStopsUpdatingAtTheEnd) {
    vq::UpdaterProgressBar* bar = vq::UpdaterProgressBar::create(false);
    ASSERT_NE(bar, nullptr);
    driver->runningScene()->addChild(bar);
    // A new bar updates from the start, before any progress is set. It stops only when the
    // progress reaches 1, so a finished bar costs no more work per frame.
    EXPECT_TRUE(bar->updating());
    bar->setProgress(0.5f);
    EXPECT_TRUE(bar->updating());
    bar->setProgress(1);
    EXPECT_FALSE(bar->updating());
    bar->removeFromParent();
}

}  // namespace
