/*
 * Builds and removes the surroundings that the sharing tests run in: a temporary asset folder, a
 * rendering test driver, a running scene and known values in the global settings. Setup fills the
 * folder before the engine is pointed at it, then reloads the share settings and swaps in the
 * effect recorder. Much of this state is global to the process, so teardown has to put it back
 * before the next test starts. Small helpers step the clock and look at the dialog stack.
 */
#include "support_share.h"

#include <cstdlib>
#include <filesystem>

#include "../../ui/ui_assets.h"
#include "DataStorage.h"
#include "DialogSystem.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "SoundsController.h"
#include "Translator.h"
#include "engine/Device.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/Scene.h"
#include "share/ShareSettings.h"
#include "share/SocialShareSDK.h"

namespace sharetest {

// Each call becomes one line that tests compare whole, such as "vqsounds/click.mp3|none|128|once".
// The volume is left out of it, the end callback is noted but not run, and the returned id is 1
// for every call.
int EffectRecorder::playEffect(const char* file, vq::SoundEngine::EndCallback endCallback, int tag, bool loop, float) {
    calls.push_back(std::string(file) + "|" + (endCallback ? "callback" : "none") + "|" + std::to_string(tag) + "|" +
                    (loop ? "loop" : "once"));
    return 1;
}

namespace {

// Paths are joined by plain concatenation, so r has to end with a slash.
void writeAssets(const std::string& r) {
    using uitest::linkFont;
    using uitest::writePng;
    using uitest::writeText;
    writePng(r + "images/dialogs/top_bar.png", 24, 24, 255, 255, 255);
    writePng(r + "images/dialogs/lineart/1.png", 40, 40, 200, 200, 200);
    writePng(r + "images/settings/button_phone.png", 81, 81, 255, 255, 255);
    writePng(r + "images/settings/button_tablet.png", 67, 67, 255, 255, 255);
    writePng(r + "images/internet_failed_conection_icon_mobile.png", 120, 90, 150, 150, 150);
    writePng(r + "images/internet_failed_conection_icon_tablet.png", 100, 75, 150, 150, 150);
    writePng(r + "images/parental_lock/circleForeground.png", 200, 200, 255, 255, 255, 0);
    writePng(r + "images/parental_lock/circleBackground.png", 200, 200, 0, 167, 181);
    for (const char* a : {"bear", "bird", "cat", "dog", "dolphine", "elephant", "frog", "horse"})
        writePng(r + "images/parental_lock/animals/" + a + ".png", 160, 160, 120, 80, 40);
    // The share menu: the Twitter picture is 61 wide, so the mail item sits at 54 + 61.
    writePng(r + "images/share/menu/facebook.png", 50, 50);
    writePng(r + "images/share/menu/facebook_hover.png", 50, 50);
    writePng(r + "images/share/menu/twitter.png", 61, 50);
    writePng(r + "images/share/menu/twitter_hover.png", 61, 50);
    writePng(r + "images/share/menu/mail.png", 50, 50);
    writePng(r + "images/share/menu/mail_hover.png", 50, 50);
    // The same picture names go into the general and the phone folder, so the button finds its
    // petals in either layout.
    for (const char* folder : {"images/share/", "images/share/phone/"}) {
        for (const char* petal : {"facebook", "twitter", "pinterest", "instagram", "mail"})
            writePng(r + folder + petal + ".png", 40, 40, 30, 90, 150);
        writePng(r + folder + "share.png", 70, 70, 0, 167, 181);
        writePng(r + folder + "face.png", 70, 70, 100, 167, 11);
    }
    // The expectations in the button tests repeat these values, for example "sdk-key" as the
    // opened key and "fb text" as the Facebook content. Change both together.
    writeText(r + vq::ShareSettings::kFile, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>facebook_app_id</key><string>fb-id</string>
<key>share_app_key</key><string>sdk-key</string>
<key>facebook_api_key</key><string>fb-key</string>
<key>facebook_app_secret</key><string>fb-secret</string>
<key>twitter_consumer_key</key><string>tw-key</string>
<key>twitter_consumer_secret</key><string>tw-secret</string>
<key>twitter_redirect_uri</key><string>https://r.invalid/tw</string>
<key>pinterest_client_id</key><string>pin-id</string>
<key>image_base_link</key><string>https://i.invalid/</string>
<key>twitter_image_link</key><string>https://i.invalid/tw.png</string>
<key>facebook_text</key><string>fb text</string>
<key>twitter_text</key><string>tw text</string>
<key>pinterest_text</key><string>pin text</string>
<key>mail_text</key><string>mail text</string>
<key>post_title</key><string>Title</string>
</dict></plist>
)");
    const std::string dv = "/usr/share/fonts/truetype/dejavu/";
    linkFont(r, "vqfonts/VARodEvur-Bold.ttf", dv + "DejaVuSans-Bold.ttf");
    linkFont(r, "vqfonts/NotoSans-Bold.ttf", dv + "DejaVuSans-Bold.ttf");
    linkFont(r, "vqfonts/NotoSans-Regular.ttf", dv + "DejaVuSans.ttf");
    linkFont(r, "vqfonts/fontawesome-webfont.ttf", dv + "DejaVuSans.ttf");
}

}  // namespace

void ShareFixture::SetUp() {
    // mkdtemp replaces the X characters in place, hence a writable array and not a string
    // constant.
    char templ[] = "/tmp/vq-share-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(templ));
    assetRoot = templ;
    writeAssets(assetRoot + "/");
    // The density is set before the driver exists and is what separates the phone fixture from the
    // tablet one.
    engine::Device::setDPI(phone() ? 320 : 160);
    engine::testing::TestDriver::Options o;
    o.gl = true;
    driver = std::make_unique<engine::testing::TestDriver>(o);
    // The skip returns from here with the driver made but scene, log and previousEngine still
    // null; TearDown has to cope with that state.
    if (!driver->hasGL()) GTEST_SKIP() << "no EGL display: the share pictures need rendering";
    ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assetRoot));
    engine::FileUtils::getInstance()->setSearchPaths({});
    // Has to follow setAssetRoot, since the settings file written above lies in the new folder.
    vq::ShareSettings::reload();
    vq::DataStorage::resetMemory();
    vq::Shared::rtlActive = false;
    vq::Shared::langString = "en";
    ASSERT_TRUE(vq::tr.setLanguage("en"));  // no tables: every text is its key
    // A fixed seed makes the parental gate's choices the same in each run.
    vq::ParentalLock::seedSource = [] { return 1234u; };
    previousEngine = vq::SoundsController::shared()->getAudioEngine();
    vq::SoundsController::shared()->setAudioEngine(&sounds);
    log = std::make_unique<engine::LogCapture>();
    scene = engine::Scene::create();
    driver->runScene(scene);
    driver->step();
}

void ShareFixture::TearDown() {
    // The driver is null if the folder could not be made. Dialogs are closed while it is still
    // alive.
    if (driver) vq::DialogManager::getInstance()->closeAllDialogs();
    // A test's backend is a member of its fixture, so the global pointer to it must go before the
    // fixture does.
    vq::SocialShareSDK::setBackend(nullptr);
    driver.reset();
    engine::AutoreleasePool::framePool()->drain();
    engine::FontAtlas::removeAllAtlases();
    if (previousEngine) vq::SoundsController::shared()->setAudioEngine(previousEngine);
    vq::ParentalLock::seedSource = &vq::ParentalLock::defaultSeed;
    vq::ShareSettings::reload();
    engine::Device::setDPI(160);
    log.reset();
    // The error_code overload reports a failed removal without throwing, so leftovers do not fail
    // a test.
    std::error_code ec;
    std::filesystem::remove_all(assetRoot, ec);
}

void ShareFixture::run(float seconds) {
    // Adding 0.5 rounds to the nearest frame. If a frame lasts 1/60 s, 0.55 s is 33 frames, and a
    // quotient of 32.9999 would otherwise be cut to 32.
    const int frames = static_cast<int>(seconds / engine::testing::TestDriver::FRAME_DT + 0.5f);
    driver->step(frames);
}

std::vector<vq::Abstract_Dialog*> ShareFixture::dialogs() const { return vq::DialogManager::getInstance()->getStack(); }
vq::Abstract_Dialog* ShareFixture::top() const { return vq::DialogManager::getInstance()->getTopDialog(); }
// Null when no dialog is open or the top one is of another type.
vq::ParentalLock* ShareFixture::gate() const { return dynamic_cast<vq::ParentalLock*>(top()); }

}  // namespace sharetest
