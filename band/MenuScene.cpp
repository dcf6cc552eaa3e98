/*
 * Runs the main menu and the static flows that lead from it to level selection, runs and free
 * play. onEnter registers for keys, starts the duration timer, the language update and the music,
 * and builds the pictures and button bar on the first entry; onExit unregisters and reports the
 * duration. Play and logo taps meet in keyPlayClicked, where _leaving lets one scene change
 * through per entry. The level callbacks are static, so they work without a menu layer.
 */
#include "band/MenuScene.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "AlertDialog2.h"
#include "DataStorage.h"
#include "Debugger.h"
#include "Shared.h"
#include "StandardButtons.h"
#include "TimestampTimer.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "band/AppCommon.h"
#include "band/BandScene.h"
#include "band/SelectLevelDialog.h"
#include "band/SelectLevelScene.h"
#include "band/TransitionLayer.h"
#include "effects/BlendMode.h"
#include "effects/MenuItemSpriteBlended.h"
#include "engine/ActionEase.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "parents/GameplayTimer.h"
#include "parents/IntroDialog.h"
#include "parents/Settings.h"
#include "platform/MediaCapture.h"
#include "platform/VqLocalytics.h"
#include "runner/RunScene.h"
#include "sound/SoundsController.h"
#include "account/TovoAccountController.h"
#include "updater/UpdaterManager.h"

namespace {

const char* const kTag = "MenuScene";
// Upper bound for the level number that bgMusicPath puts into a path.
constexpr int kLevelCount = 10;
// The menu's duration event reports the timer's seconds divided by this.
constexpr int kDurationDivisor = 10000;
constexpr float kFocusMoveSeconds = 0.1f;
constexpr int kFocusZ = 10000000;

engine::Scene* runningScene() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    return runner ? runner->getRunningScene() : nullptr;
}

// A picture at the visible centre plus `offset`; null (logged) when the file is missing.
engine::Sprite* addPicture(engine::Node* parent, const std::string& file, const engine::Vec2& offset, int z) {
    engine::Sprite* sprite = engine::Sprite::create(file);
    if (!sprite) {
        engine::logPrint(engine::LOG_ERROR, kTag, "picture %s missing", file.c_str());
        return nullptr;
    }
    sprite->setPosition(VisibleRect::center() + offset);
    parent->addChild(sprite, z);
    return sprite;
}

}  // namespace

std::string MenuScene::lastLanguage;

// ---- factories and static flows ------------------------------------------------------------------

MenuScene* MenuScene::create(bool fade) {
    auto* layer = new MenuScene(fade);
    if (!layer->init()) {
        // A failed layer has not been autoreleased yet, so it is deleted directly.
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

engine::Scene* MenuScene::scene(bool fade) {
    engine::Scene* scene = engine::Scene::create();
    MenuScene* layer = create(fade);
    if (!scene || !layer) return nullptr;
    scene->setName("menu");
    scene->addChild(layer);
    return scene;
}

engine::Scene* MenuScene::createSelectLevelScene() {
    // Neither callback captures a menu, so the selection scene can outlive the one that opened it.
    return SelectLevelScene::scene(
        "plists/selectscene.plist",
        [](const std::string& callbackText, int) { levelButtonCallback(callbackText); },
        [] { backCallback(); });
}

void MenuScene::goToRunScene(int level) {
    vq::SoundsController::shared()->stopBackgroundMusic();
    if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->purgeCachedData();
    // The crash count starts from 0 for each run begun here.
    vq::DataStorage::set("currentRunCrashes", 0, false);
    AppCommon::playClick();
    vq::VqLocalytics::tagEvent("Level Select Run", "part", "Level " + std::to_string(level));
    // The level is captured by value because the scene may be built after this function has
    // returned.
    AppCommon::replaceScene([level] { return RunScene::scene(level, 1); });
}

void MenuScene::goToBandScene(int level) {
    vq::SoundsController::shared()->stopBackgroundMusic();
    vq::VqLocalytics::tagEvent("Level Select Free Play", "part", "Level " + std::to_string(level));
    AppCommon::replaceScene([level] { return BandScene::scene(level); });
}

void MenuScene::backCallback() {
    AppCommon::replaceScene([] { return MenuScene::scene(true); });
}

// Skips the first six characters unread and parses the number from index 6: "Level 12" gives 12,
// and so does "Level 12b", since parsing stops at the letter. 0 means that no level was found.
int MenuScene::levelFromButtonText(const std::string& text) {
    constexpr size_t kPrefix = 6;
    // The digit test also rejects the blanks and signs that strtol would accept. The cast matters
    // because isdigit is undefined for negative char values.
    if (text.size() <= kPrefix || !std::isdigit(static_cast<unsigned char>(text[kPrefix]))) return 0;
    const long value = std::strtol(text.c_str() + kPrefix, nullptr, 10);
    // The upper limit keeps the cast to int in range, and an overflowing number, which strtol
    // clamps to the largest long, is rejected by it too.
    return value > 0 && value <= 1000000 ? static_cast<int>(value) : 0;
}

void MenuScene::levelButtonCallback(const std::string& text) {
    const int level = levelFromButtonText(text);
    if (level <= 0) {
        engine::logPrint(engine::LOG_ERROR, kTag, "level button \"%s\" names no level", text.c_str());
        return;
    }
    const int finished = vq::Shared::getNumberOfFinishedLevel(false);
    const int lastHalf = vq::DataStorage::get("highestHalfCompletedLevel", true, 0);
    // A level beyond the finished count starts its run directly, unless its half is the one
    // recorded. With 3 levels finished, level 3 opens the chooser and level 4 starts a run, but
    // level 4 opens the chooser too once highestHalfCompletedLevel is 4.
    if (finished < level && lastHalf != level) {
        goToRunScene(level);
        return;
    }
    engine::Scene* scene = runningScene();
    SelectLevelDialog* chooser = SelectLevelDialog::create(level);
    if (!scene || !chooser) {
        engine::logPrint(engine::LOG_ERROR, kTag, "cannot open the half chooser of level %d", level);
        return;
    }
    // This callback has no layer of its own, so the chooser is attached to whichever scene is
    // running.
    scene->addChild(chooser);
}

std::string MenuScene::bgMusicPath(int finishedLevels) {
    // Picks the track of the level after the last finished one: 0 finished gives 1, 3 gives 4, and
    // 10 gives min(11, 10) = 10. A negative count falls back to 1.
    const int n = finishedLevels < 0 ? 1 : std::min(finishedLevels + 1, kLevelCount);
    return "sounds/levels/" + std::to_string(n) + "/tracks/backing-track.mp3";
}

void MenuScene::playBgMusic() {
    vq::SoundsController* sounds = vq::SoundsController::shared();
    // Music that is already playing goes on, so entering the menu again does not restart the
    // track.
    if (sounds->isBackgroundMusicPlaying()) return;
    const std::string path = bgMusicPath(vq::Shared::getNumberOfFinishedLevel(false));
    sounds->playBackgroundMusic(path.c_str(), true);
    const float volume = engine::Settings::getInstance()->getFloatForKey("BackgroundMusicVolume", 1.0f);
    sounds->setBackgroundMusicVolume(volume, true);
}

// ---- the layer ------------------------------------------------------------------------------------

MenuScene::~MenuScene() {
    // Gives back the retain taken in setFocus.
    if (_focus) _focus->release();
}

// Can run more than once on the same layer, so the per-entry flags are reset here while the
// pictures and the bar are kept.
void MenuScene::onEnter() {
    engine::Layer::onEnter();
    _entered = true;
    _leaving = false;
    vq::SplashFade::hide(0.5f);
    if (_focus) {
        _focus->removeFromParent();
        _focus->release();
        // Nulled after the release so that the destructor does not release it again and setFocus
        // makes a fresh one.
        _focus = nullptr;
    }
    AppCommon::setGameProgressDimension();
    vq::BackKeyController::shared()->addDelegate(this, 0);
    if (_fade) {
        if (TransitionLayer* cover = TransitionLayer::create()) {
            addChild(cover);
            cover->fadeOut();
        }
    }
    // Read back in onExit, which reports the time spent in the menu.
    vq::TimestampTimer::setTimer("MainMenuDuration");
    vq::VqLocalytics::screenFlow("Main Menu");
    startBackgroundUpdate();

    const engine::ValueMap config = AppCommon::getABTestingConfig();
    const auto intro = config.find("ShowIntro");
    // An absent ShowIntro key counts the same as false; either way dimension 6 is set.
    if (intro != config.end() && intro->second.asBool()) {
        vq::VqLocalytics::setDimension("True", 6);
        vq::IntroDialog::show(this, [] {}, [] {});
    } else {
        vq::VqLocalytics::setDimension("False", 6);
    }

    playBgMusic();
    // The pictures and the bar are built once; a menu that enters again keeps them.
    if (!_buttonBar) {
        addPictures();
        addButtonBar();
    }
    vq::KeyController::shared()->addDelegate(this, 0);
}

void MenuScene::startBackgroundUpdate() {
    const std::string current = vq::Shared::langString;
    if (current != "en" && current != "zh") {
        // True only when an earlier menu recorded another language: a first entry with "de" gives
        // false, a later one with "fr" gives true.
        const bool changed = !lastLanguage.empty() && lastLanguage != current;
        if (vq::UpdaterManager* updater = vq::UpdaterManager::create("band", this, changed, false, false, "")) {
            // Set before update() is called, so the updater can be taken off the menu whenever it
            // reports back.
            updater->setCallback([updater] { updater->removeFromParentAndCleanup(true); });
            addChild(updater);
            updater->update();
        }
    }
    // Recorded for "en" and "zh" as well, so going from "en" to "de" counts as a change.
    lastLanguage = current;
}

void MenuScene::addPictures() {
    addPicture(this, "main_menu/bg.png", engine::Vec2::ZERO, kBackgroundZ);
    if (engine::Sprite* fg = addPicture(this, "main_menu/fg.png", engine::Vec2::ZERO, kForegroundZ)) {
        // Starts at the scale where the cycle below ends, so the 5.4 s breathing between 1.02 and
        // 1.0 repeats without a jump.
        fg->setScale(1.02f);
        fg->runAction(engine::RepeatForever::create(
            engine::Sequence::create(engine::EaseInOut::create(engine::ScaleTo::create(2.7f, 1.0f), 2),
                                     engine::EaseInOut::create(engine::ScaleTo::create(2.7f, 1.02f), 2))));
    }
    if (engine::ParticleSystem* particles = engine::ParticleSystem::create("particles/main-menu.plist")) {
        particles->setPosition(VisibleRect::center());
        addChild(particles, kParticlesZ);
    }
    addPicture(this, "main_menu/bee.png", engine::Vec2(-300, -90), kCharactersZ);
    addPicture(this, "main_menu/genie.png", engine::Vec2(330, -130), kCharactersZ);
}

void MenuScene::addButtonBar() {
    _buttonBar = vq::StandardButtons::create();
    if (!_buttonBar) {
        engine::logPrint(engine::LOG_ERROR, kTag, "no button bar");
        // _buttonBar stays null here, which is why the transition hooks and setFocus test it.
        return;
    }
    // The layer moves the bar itself, from onEnterTransitionDidFinish and
    // onExitTransitionDidStart.
    _buttonBar->setSlideWithTransitions(false);
    vq::StandardButtons::setPlayButtonOffset(engine::Vec2(0, -90));
    _buttonBar->setSoundEnabled(true);
    _buttonBar->addButton(vq::StandardButtons::kPlay, [this](engine::Ref*) { keyPlayClicked(); });
    _buttonBar->addButton(vq::StandardButtons::kSettings, [this](engine::Ref*) { settingsBtnCallback(); });
    _buttonBar->addButton(vq::StandardButtons::kMoreGames, vq::MenuCallback());
    _buttonBar->addButton(vq::StandardButtons::kForParents, vq::MenuCallback());
    _buttonBar->addStandardAccountControll(vq::MenuCallback(), vq::MenuCallback(), vq::MenuCallback());
    addChild(_buttonBar, kButtonBarZ);
    // Where the family account is offered, its profile picker sits over the menu.
    if (vq::TovoAccountController::familyAccountShown()) {
        if (vq::TovoAccountController* picker = vq::TovoAccountController::create(this, nullptr, nullptr, nullptr))
            picker->show();
    }
    // The order defines the indices setFocus takes: 0 is play, 1 settings, 2 more games and 3 for
    // parents.
    _focusList = {vq::StandardButtons::kPlay, vq::StandardButtons::kSettings, vq::StandardButtons::kMoreGames,
                  vq::StandardButtons::kForParents};

    const std::string logoFile = vq::Shared::langString == "zh" ? "main_menu/logo_zh.png" : "main_menu/logo.png";
    engine::Sprite* picture = engine::Sprite::create(logoFile);
    // A missing picture and a failed menu item both leave logo null and share the error path
    // below; the bar is already in place by then and works without a logo.
    vq::MenuItemSpriteBlended* logo =
        picture ? vq::MenuItemSpriteBlended::create(picture, [this](engine::Ref*) { onLogoClicked(); },
                                                    vq::BlendOverlay(engine::Color4F(0.2f, 0.2f, 0.2f, 0.5f)),
                                                    vq::BlendDesaturate(0.8f))
                : nullptr;
    if (!logo) {
        engine::logPrint(engine::LOG_ERROR, kTag, "logo %s missing", logoFile.c_str());
        return;
    }
    logo->setPosition(engine::Vec2(0, 200));
    // The logo joins the bar's own menu, so its position (0, 200) is in that menu's coordinates
    // and not relative to the layer.
    if (vq::MMenu* menu = _buttonBar->getMenu()) menu->addChild(logo);
}

void MenuScene::onEnterTransitionDidFinish() {
    engine::Layer::onEnterTransitionDidFinish();
    // Waits for the transition to finish, so the bar slides in on a scene that is fully shown.
    if (_buttonBar) _buttonBar->moveIn();
}

void MenuScene::onExitTransitionDidStart() {
    engine::Layer::onExitTransitionDidStart();
    if (_buttonBar) _buttonBar->moveOut();
}

void MenuScene::onExit() {
    // instanceOrNull lets the exit go on when the controller does not exist, for example while the
    // program shuts down.
    if (vq::BackKeyController* keys = vq::BackKeyController::instanceOrNull()) keys->removeDelegate(this);
    if (vq::KeyController* keys = vq::KeyController::instanceOrNull()) keys->removeDelegate(this);
    // Each entry reports its duration at most once; an exit without a matching onEnter reports
    // nothing.
    if (_entered) {
        _entered = false;
        const int seconds = vq::TimestampTimer::getTimer("MainMenuDuration", true);
        // Integer division drops the remainder: a timer value of 25000 is reported as 2, and one
        // below 10000 as 0.
        vq::VqLocalytics::tagEvent("Main Menu Duration", "Duration", seconds / kDurationDivisor);
    }
    engine::Layer::onExit();
}

bool MenuScene::keyPressed(int) { return false; }

bool MenuScene::backPressed() {
    // The dialog's callback holds this reference, so the menu stays alive until the answer has
    // been handled.
    engine::RefPtr<MenuScene> self(this);
    vq::AlertDialog2* alert = vq::AlertDialog2::create(
        this, [self](bool yes) { self->exitDialogClosed(yes); }, vq::Translator::Result("LABEL_DIALOG_EXIT"),
        vq::Translator::emptyResult);
    if (!alert) {
        engine::logPrint(engine::LOG_ERROR, kTag, "cannot make the exit question");
        // The key press counts as handled even when no dialog could be made, so a failure here
        // does not leave the menu.
        return true;
    }
    alert->showNegativeButton(engine::Color3B(153, 153, 153));
    alert->showPositiveButton(engine::Color3B(0, 167, 181));
    alert->show(false);
    return true;
}

void MenuScene::exitDialogClosed(bool yes) {
    // Any answer but yes leaves the menu as it was.
    if (!yes) return;
    if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->end();
}

void MenuScene::keyPlayClicked() {
    // Tagged before the guard below, so repeated taps are counted even though they change no
    // scene.
    vq::VqLocalytics::tagEvent("Main Menu Click", "action", "Play Button Click");
    // One scene change per menu: a second tap during the cover's delay would build a second scene.
    if (_leaving) return;
    _leaving = true;
    // Any finished level, or the debug flag, opens the level selection; with a count of 0 the
    // player goes straight into level 1.
    if (vq::Shared::getNumberOfFinishedLevel(false) != 0 || vq::Debugger::flag6) {
        AppCommon::replaceScene(MenuScene::createSelectLevelScene);
    } else {
        goToRunScene(1);
    }
}

// Asks the gameplay timer first and goes on to the play flow only when it reports no timeout.
// Otherwise this call ends, and the second callback comes back through here, so the timer is asked
// again before anything starts.
void MenuScene::onLogoClicked() {
    // Keeps the menu alive for as long as the timer holds the retry callback.
    engine::RefPtr<MenuScene> self(this);
    const bool over =
        vq::GameplayTimer::getInstance()->checkTimeout("Main Menu", [] {}, [self] { self->onLogoClicked(); });
    if (over) return;
    keyPlayClicked();
}

void MenuScene::settingsBtnCallback() {
    if (vq::Settings* settings = vq::Settings::create()) settings->show();
}

void MenuScene::setFocus(int index) {
    // _focusList is filled together with the bar, so any index is refused before that; afterwards
    // 0 to 3 are valid.
    if (!_buttonBar || index < 0 || static_cast<size_t>(index) >= _focusList.size()) return;
    if (!_focus) {
        _focus = vq::KeyController::createFocus();
        if (!_focus) return;
        // The extra retain keeps the pointer valid apart from the parent's hold on it, until
        // onEnter or the destructor gives it back.
        _focus->retain();
        addChild(_focus, kFocusZ);
    }
    // Ends a move still under way, so that two moves do not pull the focus to different buttons;
    // it sets off from where it stands.
    _focus->stopAllActions();
    _focus->runAction(engine::MoveTo::create(kFocusMoveSeconds, _buttonBar->getButtonPosition(_focusList[index])));
}
