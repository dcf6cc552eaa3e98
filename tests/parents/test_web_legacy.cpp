// The native web-view bridge and the legacy pages: page-call parsing, handler registration, the
// removed flag, the entry point's hand-over and handle check, the host calls, and the web node's
// page calls.

#include <string>
#include <thread>
#include <vector>

#include "engine/Ref.h"
#include "parents/IntroDialog.h"
#include "parents/QJWebView.h"
#include "parents/WebViewNode.h"
#if defined(VQ_PARENTS_TEST_JVM)
#include "support_jvm.h"
#endif

#include "test_settings_fixture.h"

namespace {

using Params = QJWebView::Params;

TEST(QJWebViewParse, CallbackNameIsTheHostPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"tovo://getData/", "getData"},
        {"tovo://openApp/?id=bugpaint://", "openApp"},
        {"tovo://closeScene", "closeScene"},
        // Without a "/" before the query the name carries the query, so no handler matches.
        {"tovo://openApp?id=x", "openApp?id=x"},
        {"x:", ""},
        {"no colon at all", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, QJWebView::getHost(c.first)) << c.first;
}

TEST(QJWebViewParse, ParametersNeedExactlyOneEquals) {
    const struct {
        const char* url;
        Params params;
    } cases[] = {
        {"tovo://flurry/?eventName=a%20b&paramKey=k", {{"eventName", "a%20b"}, {"paramKey", "k"}}},
        {"tovo://x/?a=b=c&d=e", {{"d", "e"}}},
        {"tovo://x/?flag&k=v", {{"k", "v"}}},
        {"tovo://x/?k=1&k=2", {{"k", "1"}}},
        {"a=b", {{"a", "b"}}},
        {"tovo://x/", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.params, QJWebView::getParams(c.url)) << c.url;
}

TEST(QJWebViewCallbacks, FirstHandlerWinsAndTheRemovedFlagIsShared) {
    engine::RefPtr<QJWebView> a(new QJWebView());
    a->release();
    engine::RefPtr<QJWebView> b(new QJWebView());
    b->release();
    a->init();
    std::vector<std::string> seen;
    a->addCallback("go", [&](QJWebView*, const Params& p) { seen.push_back("first " + p.at("k")); });
    a->addCallback("go", [&](QJWebView*, const Params&) { seen.emplace_back("second"); });
    a->_callCallback("go", {{"k", "1"}});
    a->_callCallback("unknown", {});
    EXPECT_EQ((std::vector<std::string>{"first 1"}), seen);

    b->removeWebView();
    EXPECT_TRUE(QJWebView::isRemoved());
    a->_callCallback("go", {{"k", "2"}});
    EXPECT_EQ(1u, seen.size()) << "dropped while removed, for every bridge";
    b->init();
    a->_callCallback("go", {{"k", "3"}});
    EXPECT_EQ("first 3", seen.back());
}

TEST(QJWebViewCallbacks, HandlesNameOnlyLiveBridges) {
    jlong handle = 0;
    {
        engine::RefPtr<QJWebView> bridge(new QJWebView());
        bridge->release();
        handle = bridge->getHandle();
        EXPECT_EQ(bridge.get(), QJWebView::fromHandle(handle));
    }
    EXPECT_EQ(nullptr, QJWebView::fromHandle(handle));
    EXPECT_EQ(nullptr, QJWebView::fromHandle(0));
    EXPECT_EQ(nullptr, QJWebView::fromHandle(12345));
}

#if defined(VQ_PARENTS_TEST_JVM)
TEST(QJWebViewEntryPoint, PageCallsReachTheirBridgeOnTheMainThread) {
    JNIEnv* env = vqtest::jvm();
    if (!env) GTEST_SKIP() << "no test VM";
    engine::testing::TestDriver driver;
    engine::RefPtr<QJWebView> bridge(new QJWebView());
    bridge->release();
    bridge->init();
    std::vector<std::string> seen;
    bridge->addCallback("openApp", [&](QJWebView* b, const Params& p) {
        EXPECT_TRUE(engine::isMainThread());
        EXPECT_EQ(bridge.get(), b);
        seen.push_back(p.count("id") ? p.at("id") : "-");
    });
    {
        vqtest::JStr url(env, "tovo://openApp/?id=bugpaint://");
        Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callbackJS(env, nullptr, url, bridge->getHandle());
        // A forged handle is dropped, not followed.
        Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callbackJS(env, nullptr, url, 4096);
    }
    EXPECT_EQ((std::vector<std::string>{"bugpaint://"}), seen);

    std::thread worker([&] {
        JNIEnv* workerEnv = jnisupport::getEnv();
        ASSERT_NE(nullptr, workerEnv);
        vqtest::JStr url(workerEnv, "tovo://openApp/?id=late");
        Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callbackJS(workerEnv, nullptr, url, bridge->getHandle());
    });
    worker.join();
    EXPECT_EQ(1u, seen.size()) << "handed over, not run on the worker";
    driver.step();
    EXPECT_EQ("late", seen.back());

    bridge->removeWebView();
    vqtest::JStr url(env, "tovo://openApp/?id=after");
    Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callbackJS(env, nullptr, url, bridge->getHandle());
    driver.step();
    EXPECT_EQ(2u, seen.size());
    bridge->init();
}

TEST(QJWebViewEntryPoint, HostPageCallsArriveThroughItsQueue) {
    JNIEnv* env = vqtest::jvm();
    if (!env) GTEST_SKIP() << "no test VM";
    engine::RefPtr<QJWebView> bridge(new QJWebView());
    bridge->release();
    bridge->init();
    std::string seen;
    bridge->addCallback("getData", [&](QJWebView*, const Params&) { seen = "getData"; });
    vqtest::JStr url(env, "tovo://getData/");
    vqtest::callVoid("vqhost/HostState", "sendJS", "(Ljava/lang/String;J)V", url.get(), bridge->getHandle());
    EXPECT_EQ("", seen) << "answers never arrive inside the call";
    vqtest::pump();
    EXPECT_EQ("getData", seen);
}

TEST(QJWebViewHostCalls, OutgoingCallsAndTheirArguments) {
    if (!vqtest::jvm()) GTEST_SKIP() << "no test VM";
    engine::RefPtr<QJWebView> bridge(new QJWebView());
    bridge->release();
    bridge->init();
    vqtest::takeCalls();
    bridge->showWebViewWithURL("https://example.com/", 10.9f, 20.2f, 300.5f, 400.99f);
    bridge->showWebViewWithFile("vqHTML/fp.html", 0, 0, 1366, 768);
    bridge->call("di", {{"b", "2"}, {"a", "1"}});
    bridge->removeWebView();
    const std::string h = std::to_string(bridge->getHandle());
    EXPECT_EQ("EnginekitHelperExt.displayWebview(10, 20, 300, 400)\n"
              "EnginekitHelperExt.updateUrl(https://example.com/)\n"
              "EnginekitHelperExt.displayWebview(0, 0, 1366, 768)\n"
              "EnginekitHelperExt.updateUrl()\n"
              "EnginekitHelperExt.loadHtmlFromFile(vqHTML/fp.html, " + h + ")\n"
              "EnginekitHelperExt.callJsOnWebview(di, {a=1, b=2}, " + h + ")\n"
              "EnginekitHelperExt.removeWebview()\n",
              vqtest::takeCalls());
    bridge->init();
}
#endif

// ---- the web node and the page scenes -------------------------------------------------------------

class LegacyPages : public SettingsTestBase {
  protected:
    void SetUp() override {
        SettingsTestBase::SetUp();
        if (IsSkipped()) return;
        auto game = [](const std::string& scheme, bool android, bool amazon) {
            engine::ValueMap release, entry;
            release["android"] = android;
            release["amazon"] = amazon;
            entry["urlscheme"] = scheme;
            entry["release_state"] = engine::Value(release);
            entry["and_store"] = "https://store.example.com/" + scheme.substr(0, scheme.find(':'));
            entry["amz_store"] = "https://amazon.example.com/" + scheme.substr(0, scheme.find(':'));
            return engine::Value(entry);
        };
        engine::ValueMap games;
        games["bugpaint"] = game("bugpaint://", true, false);
        games["bugstory"] = game("bugstory://", false, true);
        writeOverlayPlist("vqlists/ViduradData.plist", engine::Value(games));
        start();
        if (IsSkipped()) return;
        vq::Shared::setGameId("bugband");
#if defined(VQ_PARENTS_TEST_JVM)
        vm = vqtest::jvm() != nullptr;
        if (vm) {
            vqtest::hostSet("installedSchemes", "http://,https://,mailto:,bugpaint://");
            vqtest::takeCalls();
        }
#endif
    }
    void TearDown() override {
#if defined(VQ_PARENTS_TEST_JVM)
        if (vm) {
            vqtest::hostUnset("installedSchemes");
            vqtest::hostUnset("manufacturer");
        }
#endif
        SettingsTestBase::TearDown();
    }
    std::string calls() {
#if defined(VQ_PARENTS_TEST_JVM)
        if (vm) return vqtest::takeCalls();
#endif
        return std::string();
    }
    bool vm = false;
};

TEST_F(LegacyPages, NodeWithoutPageShowsNothingButAnswersCalls) {
    vq::WebViewNode* node = vq::WebViewNode::createWithFile(engine::Size(100, 50), "");
    ASSERT_NE(nullptr, node);
    scene->addChild(node);
    QJWebView* bridge = node->getBridge();
    ASSERT_NE(nullptr, bridge);
    EXPECT_EQ(std::string::npos, calls().find("displayWebview"));
    int menus = 0;
    vq::TovoAccountController::setGotoMenuCallback([&] { ++menus; });
    bridge->_callCallback("closeScene", {});
    EXPECT_EQ(1, menus);
    node->removeFromParent();
    EXPECT_EQ(nullptr, node->getBridge());
}

TEST_F(LegacyPages, NodeShowsItsFileOnItsRectangle) {
    vq::WebViewNode* node = vq::WebViewNode::createWithFile(engine::Size(640, 480), "vqHTML/fp.html");
    node->setPosition(engine::Vec2(12, 34));
    scene->addChild(node);
    const std::string sent = calls();
    if (!vm) GTEST_SKIP() << "no test VM";
    EXPECT_NE(std::string::npos, sent.find("displayWebview(12, 34, 640, 480)")) << sent;
    EXPECT_NE(std::string::npos, sent.find("loadHtmlFromFile(vqHTML/fp.html, ")) << sent;
    node->removeFromParent();
    EXPECT_NE(std::string::npos, calls().find("removeWebview()"));
}

TEST_F(LegacyPages, PageDataOnPhoneAndOnAmazonTablet) {
    if (!vm) GTEST_SKIP() << "no test VM";
    vq::WebViewNode* node = vq::WebViewNode::createWithUrl(engine::Size(10, 10), "https://example.com/");
    scene->addChild(node);
    calls();
    node->getBridge()->_callCallback("getData", {});
    std::string sent = calls();
    EXPECT_NE(std::string::npos, sent.find("callJsOnWebview(di, {gameId=bugband, gameName=" + vq::Shared::getGameName() +
                                           ", isTablet=true, isTouchDevice=true, platform=2}"))
        << sent;
    EXPECT_NE(std::string::npos, sent.find("callJsOnWebview(installedApps, {bugpaint://=}")) << sent;
    EXPECT_NE(std::string::npos, sent.find("callJsOnWebview(releasedGames, {bugpaint=}")) << sent;
    EXPECT_NE(std::string::npos, sent.find("callJsOnWebview(translations, {")) << sent;

    vqtest::hostSet("manufacturer", "Amazon");
    node->getBridge()->_callCallback("getData", {});
    sent = calls();
    EXPECT_NE(std::string::npos, sent.find("isTablet=true, isTouchDevice=true, platform=4}")) << sent;
    EXPECT_NE(std::string::npos, sent.find("callJsOnWebview(releasedGames, {bugstory=}")) << sent;
}

TEST_F(LegacyPages, OpenAppPrefersTheInstalledApp) {
    if (!vm) GTEST_SKIP() << "no test VM";
    vq::WebViewNode* node = vq::WebViewNode::createWithUrl(engine::Size(10, 10), "https://example.com/");
    scene->addChild(node);
    const struct {
        const char* id;
        std::string opened;
    } cases[] = {
        {"bugpaint://", "bugpaint://"},
        {"bugstory://", "https://store.example.com/bugstory"},
        {"vodaduzodiza://", vq::IntroDialog::gatewayStoreLink(false)},
    };
    for (const auto& c : cases) {
        calls();
        node->getBridge()->_callCallback("openApp", {{"id", c.id}});
        EXPECT_NE(std::string::npos, calls().find("openUrl(" + c.opened + ")")) << c.id;
    }
    vqtest::hostSet("installedSchemes", "http://,https://,mailto:,vodaduzodiza://");
    calls();
    node->getBridge()->_callCallback("openApp", {{"id", "vodaduzodiza://"}});
    EXPECT_NE(std::string::npos, calls().find("openUrl(vodaduzodiza://)"));
}

TEST_F(LegacyPages, PageSceneKeepsTheBackKeyAndCleansUpOnLeaving) {
    engine::Settings::getInstance()->setBoolForKey("inHTML", true);
    driver->runScene(vq::ForParentsWebView::scene());
    driver->step();
    auto* page = findNode<vq::ForParentsWebView>(driver->runningScene());
    ASSERT_NE(nullptr, page);
    ASSERT_NE(nullptr, page->getWebNode());
    EXPECT_EQ(driver->view()->getFrameSize(), page->getWebNode()->getContentSize());
    EXPECT_TRUE(page->backPressed());
    const int resumed = mixer.musicResumed;
    driver->runScene(engine::Scene::create());
    driver->step();
    EXPECT_EQ(resumed + 1, mixer.musicResumed);
    EXPECT_FALSE(engine::Settings::getInstance()->getBoolForKey("inHTML", true));
    const std::string sent = calls();
    if (vm) {
        EXPECT_NE(std::string::npos, sent.find("loadHtmlFromFile(vqHTML/fp.html")) << sent;
        EXPECT_NE(std::string::npos, sent.find("hideProgressWheel")) << sent;
    }
}

TEST_F(LegacyPages, DialogShowsAnEmptyViewOnTablets) {
    vq::WebViewDialog* dialog = vq::WebViewDialog::create();
    ASSERT_NE(nullptr, dialog);
    calls();
    dialog->show();
    driver->step();
    ASSERT_NE(nullptr, dialog->getBridge());
    const std::string sent = calls();
    if (vm) {
        EXPECT_NE(std::string::npos, sent.find("displayWebview(283, 84, 800, 600)")) << sent;
    }
    dialog->getBridge()->_callCallback("playSound", {});
    EXPECT_EQ("vqsounds/click.mp3", mixer.effects.back());
    dialog->close();
    driver->step();
}

}  // namespace
