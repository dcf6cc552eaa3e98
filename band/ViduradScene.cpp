/*
 * Builds a certificate page once, on first entry, from the data entry of the current game id, and
 * wires up its buttons. A photo runs as a chain: hide the bar, capture during rendering, flash,
 * save to the gallery, show a dialog, then bring the bar back. The link to another game is settled
 * on entry and opened only after the parental gate is passed. The capture, dialog and gate
 * callbacks hold a weak reference to _alive and do nothing once the layer is gone.
 */
#include "band/ViduradScene.h"

#include <cstdio>

#include "Label.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "StandardButtons.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "account/TovoAccountController.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/RenderCommand.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Touch.h"
#include "platform/NativeManager.h"
#include "platform/VqLocalytics.h"
#include "sound/SoundsController.h"

namespace vq {

namespace {

const char* const kTag = "ViduradScene";
const char* const kFont = "vqfonts/VARodEvur-Regular.ttf";
const char* const kDurationEvent = "Diplom duration";
const engine::Color3B kTextGrey(109, 108, 108);
constexpr float kGameTextWidth = 900;
constexpr int kCaptureZ = 0x7fffffff;

// init() copies this into each new layer, so a later change reaches only pages made afterwards.
std::string defaultLink = "https://www.bugband.example/";

// Captures the frame as drawn up to its place in the render queue (it is added above every other
// child, so the whole page), then hands the result to `done` in its next update, outside the
// render pass. Removes itself after reporting.
class ScreenCapture : public engine::Node {
public:
    using Done = std::function<void(bool ok, const std::string& path)>;

    static ScreenCapture* create(const std::string& path, Done done) {
        auto* node = new ScreenCapture();
        if (!node->init()) {
            delete node;
            return nullptr;
        }
        node->_path = path;
        node->_done = std::move(done);
        node->autorelease();
        return node;
    }

    void onEnter() override {
        engine::Node::onEnter();
        scheduleUpdate();
    }

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override {
        // Only the first draw queues the command, so one node takes one screenshot however many
        // frames pass before it is removed.
        if (_state != State::Waiting) return;
        _state = State::Queued;
        _command.init(0, transform, flags);
        // Runs when the renderer reaches the command, after what was queued before it; that is why
        // the node is added at kCaptureZ. A missing view counts as a failed capture.
        _command.func = [this] {
            engine::GLView* view = engine::SceneRunner::getInstance()->getGLView();
            _ok = view && view->saveScreenshot(_path);
            _state = State::Captured;
        };
        renderer->addCommand(&_command);
    }

    void update(float) override {
        // The state moves from Waiting through Queued and Captured to Reported. Updates before the
        // capture fall out here, and so would a later one, so the result is handed over once.
        if (_state != State::Captured) return;
        _state = State::Reported;
        // Removal from the parent may drop the last other reference. This one keeps _ok and _path
        // valid until the callback has returned.
        engine::RefPtr<ScreenCapture> self(this);
        Done done = std::move(_done);
        removeFromParentAndCleanup(true);
        if (done) done(_ok, _path);
    }

private:
    enum class State { Waiting, Queued, Captured, Reported };
    State _state = State::Waiting;
    engine::CustomCommand _command;
    std::string _path;
    Done _done;
    bool _ok = false;
};

// Places a picture relative to the centre of the visible area; an offset of (0, -300) puts it 300
// units below. A missing file is logged and gives null, so callers must check the result before
// using it.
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

engine::Sprite* frameOrNull(const std::string& name) {
    // The cache is asked first, so an empty or unknown name ends as a logged null and no sprite is
    // attempted.
    if (name.empty() || !engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "sprite frame \"%s\" missing", name.c_str());
        return nullptr;
    }
    return engine::Sprite::createWithSpriteFrameName(name);
}

bool hit(engine::Node* node, engine::Touch* touch) {
    if (!node || !node->isVisible() || !node->getParent()) return false;
    // A bounding box is given in the parent's coordinates, so the touch is converted to the
    // parent's space and not to the node's own. That is also why a node without a parent cannot be
    // hit.
    return node->getBoundingBox().containsPoint(node->getParent()->convertToNodeSpace(touch->getLocation()));
}

}  // namespace

const char* const ViduradScene::kDataFile = "vqlists/ViduradData.plist";
const char* const ViduradScene::kScreenshotFile = "screenshot.png";

void ViduradScene::setDefaultLink(const std::string& link) { defaultLink = link; }
const std::string& ViduradScene::getDefaultLink() { return defaultLink; }

// ---- factories ------------------------------------------------------------------------------------

engine::Scene* ViduradScene::scene(const NextCallback& next) {
    ViduradScene* layer = create();
    engine::Scene* scene = layer ? engine::Scene::create() : nullptr;
    if (!scene) return nullptr;
    layer->setNextCallback(next);
    scene->setName("vidurad");
    scene->addChild(layer);
    return scene;
}

ViduradScene* ViduradScene::create() {
    auto* layer = new ViduradScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool ViduradScene::init() {
    if (!engine::LayerColor::initWithColor(engine::Color4B(255, 255, 255, 255))) return false;
    _link = defaultLink;
    return true;
}

ViduradScene::~ViduradScene() {
    *_alive = false;
    // onExit() releases the listener and clears the pointer, so this matters only for a layer
    // destroyed without that step.
    if (_listener) _listener->release();
}

// ---- labels ---------------------------------------------------------------------------------------

std::string ViduradScene::getGameIconLabel() {
    return tr["VIDURAD_LABEL_GAME_PREFIX"].str() + " " + Shared::getGameName();
}

std::string ViduradScene::getSkillIconLabel() {
    return tr["VIDURAD_LABEL_SKILL_PREFIX"].str() + " " + tr["FP2_TEACHES_VALUE"].str();
}

// Subtracts the years, then takes one off when this year's birthday is still to come. For
// "2015-09-20" on 5 March 2021 that is 6 - 1 = 5; from 20 September on it is 6. Someone born on 31
// December 2020 is 0 on 1 January 2021, which is a valid result and not an error.
int ViduradScene::ageInYears(const std::string& birthday, const std::tm& today) {
    int year = 0, month = 0, day = 0;
    char dash1 = 0, dash2 = 0;
    // All five fields must be read and both separators must be the same character: "2015/09/20"
    // passes, "2015-09/20" gives -1.
    if (std::sscanf(birthday.c_str(), "%4d%c%2d%c%2d", &year, &dash1, &month, &dash2, &day) != 5 ||
        dash1 != dash2 || (dash1 != '-' && dash1 != '/' && dash1 != '.') || month < 1 || month > 12 || day < 1 ||
        day > 31)
        return -1;
    // std::tm counts years from 1900 and months from 0, so 121 and 2 stand for March 2021.
    const int thisYear = today.tm_year + 1900, thisMonth = today.tm_mon + 1, thisDay = today.tm_mday;
    if (year >= thisYear) return -1;
    int years = thisYear - year;
    if (thisMonth < month || (thisMonth == month && thisDay < day)) --years;
    return years;
}

std::string ViduradScene::getNameAndAgeLabel() {
    const Kid kid = TovoAccountController::getKidStructForUUID(Shared::getSelectedProfileId());
    std::string text = kid.name;
    if (kid.birthDay.empty()) return text;
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const int years = ageInYears(kid.birthDay, today);
    // A birthday that gives -1 leaves the name alone on the label; an age of 0 is still printed.
    if (years >= 0) text += ", " + std::to_string(years) + " " + tr["VIDURAD_LABEL_YEARS"].str();
    return text;
}

// ---- entering and leaving ---------------------------------------------------------------------------

std::string ViduradScene::dataText(const engine::ValueMap& map, const std::string& key) const {
    // A missing key reads as empty text, so callers treat an absent value and an empty one alike.
    auto it = map.find(key);
    if (it == map.end()) return std::string();
    return it->second.asString();
}

void ViduradScene::onEnter() {
    engine::LayerColor::onEnter();
    // Stands before the early return because onExit() takes the delegate off each time, so each
    // entry has to add it again.
    BackKeyController::shared()->addDelegate(this, 0);
    if (_entered) return;  // the page is built once
    _entered = true;

    // The icon frames must be in the cache before addPictures() looks up the skill and next-game
    // icons by name.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("images/icons/icons.plist");
    _listener = engine::EventListenerTouchOneByOne::create();
    _listener->retain();
    _listener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) { return touchBegan(touch, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
    // The colour and the data entry must both be set before addPictures(), which tints and chooses
    // pictures from them.
    _profileColor = Shared::getSelectedProfileColorAsColor3B();
    const engine::ValueMap all = engine::FileUtils::getInstance()->getValueMapFromFile(kDataFile);
    auto entry = all.find(Shared::getGameId());
    // An absent entry, or one that is no dictionary, leaves _data empty. The page is still built,
    // with the standard text size, no skill picture, no next-game icon and the default link.
    if (entry != all.end() && entry->second.getType() == engine::Value::Type::MAP) {
        _data = entry->second.asValueMap();
    } else {
        engine::logPrint(engine::LOG_WARN, kTag, "%s has no entry for game \"%s\"", kDataFile,
                         Shared::getGameId().c_str());
    }

    _buttonBar = StandardButtons::create();
    if (_buttonBar) {
        _buttonBar->setSoundEnabled(true);
        _nextButton = _buttonBar->addButton(StandardButtons::kNext, [this](engine::Ref* s) { menuHandler(s); });
        _buttonBar->addButton(StandardButtons::kPhoto, [this](engine::Ref* s) { takePhoto(s); });
        addChild(_buttonBar, kButtonBarZ);
    } else {
        engine::logPrint(engine::LOG_ERROR, kTag, "no button bar");
    }

    addPictures();
    readNextGame();
}

void ViduradScene::addPictures() {
    _diploma = addPicture(this, "images/vidurad/vidurad.png", engine::Vec2::ZERO, 0);
    // Lies over the diploma at the same spot, one z-step higher. Tinting only this sprite gives
    // the page the profile's colour and leaves the picture beneath unchanged.
    _coloured = addPicture(this, "images/vidurad/vidurad-to-color.png", engine::Vec2::ZERO, 1);
    if (_coloured) _coloured->setColor(_profileColor);

    const engine::Vec2 center = VisibleRect::center();
    const engine::Vec2 iconAt(-200, 100), skillAt(200, 100);
    _appIcon = engine::FileUtils::getInstance()->isFileExist("icon.webp") ? engine::Sprite::create("icon.webp") : nullptr;
    // Serves as the fallback both when the webp file is absent and when it exists but cannot be
    // loaded.
    if (!_appIcon) _appIcon = engine::Sprite::create("icon.png");
    if (_appIcon) {
        _appIcon->setScale(0.4f);
        _appIcon->setPosition(center + iconAt);
        addChild(_appIcon, 2);
    } else {
        engine::logPrint(engine::LOG_ERROR, kTag, "no app icon");
    }
    if (Label* label = Label::create(getGameIconLabel(), getFont(kFont), 20)) {
        label->setColor(kTextGrey);
        // Adds to the icon's own offset, so the caption sits at (-200, 25) from the centre, 75
        // below the icon.
        label->setPosition(center + iconAt + engine::Vec2(0, -75));
        addChild(label, 2);
    }

    _skill = frameOrNull(dataText(_data, "skill_image"));
    if (_skill) {
        _skill->setPosition(center + skillAt);
        addChild(_skill, 2);
    }
    if (Label* label = Label::create(getSkillIconLabel(), getFont(kFont), 20)) {
        label->setColor(kTextGrey);
        label->setPosition(center + skillAt + engine::Vec2(0, -75));
        addChild(label, 2);
    }

    _avatar = TovoAccountController::getSpriteFromUUID(Shared::getSelectedProfileId(), kAvatarSize);
    if (_avatar) {
        _avatar->setPosition(center + engine::Vec2(0, 275));
        addChild(_avatar, 2);
    }
    if (Label* label = Label::create(getNameAndAgeLabel(), getFont(kFont), 46)) {
        label->setColor(kTextGrey);
        label->setPosition(center + engine::Vec2(0, 175));
        addChild(label, 2);
    }
    if (Label* label = Label::create(tr["VIDURAD_LABEL_CONGRATULATIONS"], getFont(kFont), 48)) {
        label->setColor(kTextGrey);
        label->setPosition(center + engine::Vec2(0, -150));
        addChild(label, 2);
    }
    float textSize = 24;
    auto size = _data.find("vidurad_text_size");
    // A missing, zero or negative size keeps 24.
    if (size != _data.end() && size->second.asFloat() > 0) textSize = size->second.asFloat();
    if (Label* label = Label::create(tr["VIDURAD_LABEL_GAME_TEXT"], getFont(kFont), textSize,
                                     engine::Size(kGameTextWidth, 0), engine::TextHAlignment::CENTER)) {
        label->setColor(kTextGrey);
        label->setPosition(center + engine::Vec2(0, -240));
        addChild(label, 2);
    }
    _medal = addPicture(this, "images/vidurad/vidurad-medaile.png", engine::Vec2(0, -300), 10);

    _nextGameButton = addPicture(this, "images/vidurad/button-game.png", engine::Vec2(490, -370), 10);
    // Without a usable entry an empty map stands in. Its icon then reads as empty text, and the
    // button picture stays on the page without a menu item.
    auto next = _data.find("next_game");
    const engine::ValueMap nextGame =
        next != _data.end() && next->second.getType() == engine::Value::Type::MAP ? next->second.asValueMap()
                                                                                  : engine::ValueMap();
    if (_nextGameButton) {
        engine::Sprite* normal = frameOrNull(dataText(nextGame, "icon"));
        // The normal and pressed looks need a sprite each, because a node can have only one
        // parent; this one is darkened to tell them apart.
        engine::Sprite* selected = frameOrNull(dataText(nextGame, "icon"));
        if (normal && selected) {
            selected->setColor(engine::Color3B(180, 180, 180));
            auto* item = engine::MenuItemSprite::create(normal, selected,
                                                        [this](engine::Ref* s) { onNextGameCallback(s); });
            item->setScale(0.7f);
            const engine::Size box = _nextGameButton->getContentSize();
            item->setPosition(engine::Vec2(box.width / 2, box.height / 2));
            engine::Menu* menu = engine::Menu::create(item);
            // With the menu at the picture's origin, the item's position counts in the picture's
            // own coordinates, and half the content size centres it.
            menu->setPosition(engine::Vec2::ZERO);
            _nextGameButton->addChild(menu);
        }
    }
}

void ViduradScene::readNextGame() {
    auto next = _data.find("next_game");
    if (next == _data.end() || next->second.getType() != engine::Value::Type::MAP) return;
    const engine::ValueMap& game = next->second.asValueMap();
    _nextGameName = dataText(game, "name");
    const std::string id = dataText(game, "id");
    // An id that is empty or "0" names no other game: the default link stays, although the name
    // read above is kept for the analytics events.
    if (id.empty() || id == "0") return;
    NativeManager* native = NativeManager::shared();
    // The choices are applied from weakest to strongest. The default link gives way to the store
    // link for this device's shop, and that gives way to the URL scheme if the device can open it.
    // With both in the data, an installed game is opened directly and one not installed leads to
    // its store page.
    const std::string store = dataText(game, native->isAmazon() ? "amz_store" : "and_store");
    if (!store.empty()) _link = store;
    const std::string scheme = dataText(game, "urlscheme");
    if (!scheme.empty() && native->canOpenUrl(scheme)) {
        _nextGameInstalled = true;
        _link = scheme;
    }
}

void ViduradScene::onEnterTransitionDidFinish() {
    engine::LayerColor::onEnterTransitionDidFinish();
    // Starts a timed event that onExit() ends. Starting it here keeps the entry transition out of
    // the measured time.
    FlurryAnalytics::logEvent(kDurationEvent, true);
}

void ViduradScene::onExit() {
    if (BackKeyController* keys = BackKeyController::instanceOrNull()) keys->removeDelegate(this);
    if (_listener) {
        // The listener leaves the dispatcher before the layer's reference is dropped. Clearing the
        // pointer then keeps the destructor from releasing it a second time.
        getEventDispatcher()->removeEventListener(_listener);
        _listener->release();
        _listener = nullptr;
    }
    FlurryAnalytics::endTimedEvent(kDurationEvent);
    engine::LayerColor::onExit();
}

// ---- photo ----------------------------------------------------------------------------------------

void ViduradScene::takePhoto(engine::Ref*) {
    // The flag stays set until the button of the final dialog is pressed, so presses during
    // capture, saving or the dialog are dropped.
    if (_photoInProgress) return;
    _photoInProgress = true;
    FlurryAnalytics::logEvent("DIPLOM - CAMERA");
    // Hidden now because the capture happens in a later draw and would otherwise include the bar.
    if (_buttonBar) _buttonBar->setVisible(false);
    SoundsController::shared()->playEffect("vqsounds/photo.mp3", false);
    const std::string path = engine::FileUtils::getInstance()->getWritablePath() + kScreenshotFile;
    // The callback holds a weak reference so as not to prolong the flag's life. Locking fails once
    // the layer's members are destroyed, and the flag itself turns false as soon as the destructor
    // begins.
    std::weak_ptr<bool> alive = _alive;
    ScreenCapture* capture = ScreenCapture::create(path, [this, alive](bool ok, const std::string& file) {
        auto token = alive.lock();
        if (token && *token) afterCapture(ok, file);
    });
    if (!capture) {
        // Takes the ordinary failure path, because its dialog is what brings the bar back and
        // clears the flag.
        afterCapture(false, path);
        return;
    }
    addChild(capture, kCaptureZ);
}

void ViduradScene::afterCapture(bool ok, const std::string& path) {
    if (!ok) {
        engine::logPrint(engine::LOG_ERROR, kTag, "the screen could not be captured to %s", path.c_str());
        afterSavingScreenShoot(false);
        return;
    }
    // The flash is added after the file has been written, so it does not appear in the photo. It
    // fades by its own action and removes itself.
    if (engine::LayerColor* flash = engine::LayerColor::create(engine::Color4B(255, 255, 255, 255))) {
        addChild(flash, kFlashZ);
        flash->runAction(engine::Sequence::create(engine::FadeOut::create(kFlashSeconds), engine::RemoveSelf::create()));
    }
    engine::Image image;
    // Loading serves as a check that the file is a readable picture. The image object is not used
    // further; the gallery is given the path.
    if (!image.initWithImageFile(path)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "the screenshot %s cannot be read", path.c_str());
        afterSavingScreenShoot(false);
        return;
    }
    NativeManager::shared()->saveImageToLibrary(nullptr, false, this,
                                                static_cast<NativeManager::SaveHandler>(
                                                    &ViduradScene::afterSavingScreenShoot),
                                                path);
}

void ViduradScene::afterSavingScreenShoot(bool saved) {
    // Success and each kind of failure end here, and the two dialogs differ only in their texts.
    // Both carry the same callback, since without it the bar would stay hidden and no further
    // photo could be taken.
    std::weak_ptr<bool> alive = _alive;
    auto ok = [this, alive] {
        auto token = alive.lock();
        if (token && *token) afterScreenshotCallback();
    };
    NativeManager* native = NativeManager::shared();
    if (saved)
        native->showDialog("", tr["LABEL_PHOTODIALOG_TEXT"].str(), tr["LABEL_PHOTODIALOG_OK"].str(), ok);
    else
        native->showDialog(tr["LABEL_PHOTODIALOG_ERROR_TITLE"].str(), tr["LABEL_PHOTODIALOG_ERROR_TEXT"].str(),
                           tr["LABEL_PHOTODIALOG_ERROR_OK"].str(), ok);
}

void ViduradScene::afterScreenshotCallback() {
    if (_buttonBar) {
        _buttonBar->enableMenu();
        _buttonBar->setVisible(true);
    }
    _photoInProgress = false;
}

// ---- buttons and touches ----------------------------------------------------------------------------

void ViduradScene::menuHandler(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (!node || node->getTag() != StandardButtons::kNext) return;
    FlurryAnalytics::logEvent("DIPLOM - NEXT");
    // Without a callback the press is only logged, and the button stays enabled.
    if (!_next) return;
    engine::RefPtr<ViduradScene> self(this);  // the callback may change the scene
    // Calling a copy keeps the running function object intact even if the callback stores a new
    // one through setNextCallback().
    NextCallback next = _next;
    next(node);
    // Disabled once the callback has returned, so a second tap cannot ask to leave again. The
    // reference held above keeps this member access valid if the scene was changed.
    if (_nextButton) _nextButton->setEnabled(false);
}

bool ViduradScene::backPressed() {
    if (_next) {
        NextCallback next = _next;
        next(nullptr);
    }
    return true;
}

void ViduradScene::onNextGameCallback(engine::Ref*) {
    // Logs the attempt before the gate opens; the outcome follows as a separate event from
    // goToStoreCallbackParentalLock().
    FlurryAnalytics::logEvent(_nextGameInstalled ? "GATING - OPEN" : "GATING - DOWNLOAD", "DIPLOM", _nextGameName,
                              false);
    std::weak_ptr<bool> alive = _alive;
    ParentalLock* gate = ParentalLock::create(
        [this, alive](bool passed) {
            auto token = alive.lock();
            if (token && *token) goToStoreCallbackParentalLock(passed);
        },
        ParentalLock::SectionStore);
    if (gate) gate->open();
}

void ViduradScene::goToStoreCallbackParentalLock(bool passed) {
    // The suffix is added to the name logged for the attempt, for instance "GATING - OPEN -
    // SUCCESSFUL" for an installed game after a passed gate.
    const std::string event = std::string(_nextGameInstalled ? "GATING - OPEN" : "GATING - DOWNLOAD") +
                              (passed ? " - SUCCESSFUL" : " - UNSUCCESSFUL");
    FlurryAnalytics::logEvent(event, "DIPLOM", _nextGameName, false);
    // A failed gate is logged and opens nothing. The link is the one readNextGame() settled on
    // entry.
    if (passed) NativeManager::shared()->openUrl(_link);
}

bool ViduradScene::touchBegan(engine::Touch* touch, engine::Event*) {
    if (!touch) return true;
    // These tests only report the tap; opening the other game is left to the menu item inside the
    // button picture. They are independent, so a touch inside both boxes would log both events.
    if (hit(_nextGameButton, touch)) FlurryAnalytics::logEvent("DIPLOM - CROSS PROMO");
    if (hit(_avatar, touch)) FlurryAnalytics::logEvent("DIPLOM - PROFILE ICON");
    return true;
}

}  // namespace vq
