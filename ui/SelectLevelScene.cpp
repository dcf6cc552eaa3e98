#include "ui/SelectLevelScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/GameScene.h"
#include "core/Shared.h"
#include "core/VisibleRect.h"
#include "core/platform/VqLocalytics.h"
#include "engine/ActionInterval.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "ui/MMenu.h"
#include "ui/StandardButtons.h"

namespace vq {

SelectLevelScene* SelectLevelScene::instance = nullptr;

void stopAndReleaseAction(engine::Node* node, engine::Action** slot) {
    if (!slot || !*slot) return;
    if (node && !(*slot)->isDone()) node->stopAction(*slot);
    (*slot)->release();
    *slot = nullptr;
}

namespace {
engine::Action* scalePulse() {
    return engine::RepeatForever::create(
        engine::Sequence::create(engine::ScaleTo::create(0.5f, 1.2f), engine::ScaleTo::create(0.5f, 1.0f)));
}

const engine::Value& lookup(const engine::ValueMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? engine::Value::Null : it->second;
}
}  // namespace

engine::Scene* SelectLevelScene::scene(const std::string& path, unsigned highestOpenLevel,
                                       LevelCallback levelCallback, BackCallback backCallback) {
    SelectLevelScene* map = create(path, highestOpenLevel, std::move(levelCallback), std::move(backCallback));
    if (!map) return nullptr;
    engine::Scene* s = engine::Scene::create();
    if (!s) return nullptr;
    s->addChild(map);
    return s;
}

engine::Scene* SelectLevelScene::scene(const std::string& path, LevelCallback levelCallback,
                                       BackCallback backCallback) {
    const int count = Shared::getNumberOfLevelsCount(false);
    const int open = std::min(count, Shared::getNumberOfFinishedLevel(false) + 1);
    return scene(path, static_cast<unsigned>(std::max(open, 0)), std::move(levelCallback), std::move(backCallback));
}

SelectLevelScene* SelectLevelScene::create(const std::string& path, unsigned highestOpenLevel,
                                           LevelCallback levelCallback, BackCallback backCallback) {
    auto* map = new SelectLevelScene();
    if (!map->init(path, highestOpenLevel, std::move(levelCallback), std::move(backCallback))) {
        delete map;
        return nullptr;
    }
    map->autorelease();
    return map;
}

SelectLevelScene::~SelectLevelScene() {
    if (_delayedCentring) _delayedCentring->release();
    if (_centringMove) _centringMove->release();
    if (instance == this) instance = nullptr;
}

engine::Vec2 SelectLevelScene::strToPoint(const std::string& text) {
    if (text.empty()) return engine::Vec2::ZERO;
    const size_t comma = text.find(',');
    const std::string first = text.substr(0, comma);
    const std::string second = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    return engine::Vec2(std::strtof(first.c_str(), nullptr), std::strtof(second.c_str(), nullptr));
}

bool SelectLevelScene::init(const std::string& path, unsigned highestOpenLevel, LevelCallback levelCallback,
                            BackCallback backCallback) {
    if (!SlidableScene::init()) return false;
    _delayedLoad = false;
    _levelCallback = std::move(levelCallback);
    _backCallback = std::move(backCallback);
    _highestOpenLevel = highestOpenLevel;
    _complete = static_cast<int>(highestOpenLevel) >= Shared::getNumberOfLevelsCount(false);
    initScreenConfig(path);

    const engine::Rect visible = VisibleRect::getVisibleRect();
    const int startTag = _highestOpenLevel <= 2 ? 3 : static_cast<int>(_highestOpenLevel) - 2;
    if (engine::Node* start = levelButton(startTag)) {
        _contentNode->setPosition(engine::Vec2(visible.getMidX() - buttonContentX(start), 0));
    }
    // Inside the bounds before any move starts: the engine's moves add up with outside changes,
    // so a clamp during the move would shift where it ends.
    checkBounds();
    centerViewToButton(levelButton(_complete ? 1 : static_cast<int>(_highestOpenLevel)));
    return true;
}

void SelectLevelScene::initScreenConfig(const std::string& path) {
    const engine::ValueMap config = engine::FileUtils::getInstance()->getValueMapFromFile(path);
    if (config.empty()) engine::logPrint(engine::LOG_WARN, "vq", "SelectLevelScene: no configuration in %s", path.c_str());

    float sum = 0;
    const engine::Value& backgrounds = lookup(config, "background");
    if (backgrounds.getType() == engine::Value::Type::VECTOR) {
        for (const engine::Value& v : backgrounds.asValueVector()) {
            engine::Sprite* picture = engine::Sprite::create(v.asString());
            if (!picture) {
                engine::logPrint(engine::LOG_ERROR, "vq", "SelectLevelScene: background %s missing", v.asString().c_str());
                continue;
            }
            picture->setAnchorPoint(engine::Vec2::ZERO);
            picture->setPosition(engine::Vec2(sum, 0));
            _contentNode->addChild(picture);
            sum += picture->getContentSize().width;
        }
    }
    _contentWidth = sum;

    _levelMenu = MMenu::create();
    _extraMenu = MMenu::create();
    for (MMenu* menu : {_levelMenu, _extraMenu}) {
        menu->setTouchesBeganCallback([this](const std::vector<engine::Touch*>& t, engine::Event* e) {
            SlidableScene::onTouchesBegan(t, e);
            stopAndReleaseAction(this, &_delayedCentring);
            stopAndReleaseAction(_contentNode, &_centringMove);
        });
        menu->setTouchesMovedCallback(
            [this](const std::vector<engine::Touch*>& t, engine::Event* e) { SlidableScene::onTouchesMoved(t, e); });
        menu->setTouchesEndedCallback(
            [this](const std::vector<engine::Touch*>& t, engine::Event* e) { SlidableScene::onTouchesEnded(t, e); });
    }

    const engine::Value& buttons = lookup(config, "buttons");
    if (buttons.getType() == engine::Value::Type::MAP) {
        for (const auto& entry : buttons.asValueMap()) {
            if (entry.second.getType() != engine::Value::Type::MAP) continue;
            const engine::ValueMap& b = entry.second.asValueMap();
            const std::string base = lookup(b, "path").asString();
            const std::string callbackText = lookup(b, "callback").asString();
            const int level = lookup(b, "level").asInt();
            engine::Sprite* normal = engine::Sprite::create(base + _imageSuffix);
            engine::Sprite* pressed = engine::Sprite::create(base + "_hover" + _imageSuffix);
            engine::Sprite* locked = engine::Sprite::create(base + "_locked" + _imageSuffix);
            if (!normal || !pressed) {
                engine::logPrint(engine::LOG_ERROR, "vq", "SelectLevelScene: button %s missing", base.c_str());
                continue;
            }
            MenuItemSprite* item = MenuItemSprite::create(normal, pressed, locked, [this, callbackText, level](engine::Ref*) {
                univesralButtonCallback(callbackText, level);
            });
            if (!item) continue;
            item->setEnabled(level >= 0 && static_cast<unsigned>(level) <= _highestOpenLevel);
            if (level >= 0 && static_cast<unsigned>(level) == _highestOpenLevel && !_complete) item->runAction(scalePulse());
            item->setTag(level);
            item->setPosition(strToPoint(lookup(b, "pos").asString()));
            _levelMenu->addChild(item);
        }
    }
    _contentNode->addChild(_levelMenu, 100);
    _overlayNode->addChild(_extraMenu, 200);

    const engine::Value& others = lookup(config, "other");
    if (others.getType() == engine::Value::Type::MAP) {
        for (const auto& entry : others.asValueMap()) {
            if (entry.second.getType() != engine::Value::Type::MAP) continue;
            const engine::ValueMap& o = entry.second.asValueMap();
            engine::Sprite* picture = engine::Sprite::create(lookup(o, "path").asString());
            if (!picture) continue;
            picture->setPosition(strToPoint(lookup(o, "pos").asString()));
            _contentNode->addChild(picture);
        }
    }
    _arrowPicture = lookup(config, "ArrowPath").asString();

    _buttonBar = StandardButtons::create();
    if (_buttonBar) {
        _buttonBar->addButton(StandardButtons::kHome, [this](engine::Ref*) { backButtonCallback(); });
        _overlayNode->addChild(_buttonBar);
    }
    _arrowAllowed = true;
}

engine::Node* SelectLevelScene::levelButton(int level) const {
    return _levelMenu ? _levelMenu->getChildByTag(level) : nullptr;
}

engine::Node* SelectLevelScene::getArrow() const {
    return _arrow;
}

float SelectLevelScene::buttonContentX(engine::Node* button) const {
    return button->getPositionX() + (_levelMenu ? _levelMenu->getPositionX() : 0);
}

void SelectLevelScene::onEnter() {
    instance = this;
    SlidableScene::onEnter();
    VqLocalytics::runTimeEvent();
    scheduleUpdate();
}

void SelectLevelScene::onExit() {
    if (_levelMenu) _levelMenu->removeAllChildrenWithCleanup(true);
    stopAndReleaseAction(this, &_delayedCentring);
    stopAndReleaseAction(_contentNode, &_centringMove);
    SlidableScene::onExit();
    _levelMenu = nullptr;
    _extraMenu = nullptr;
    _buttonBar = nullptr;
    _arrow = nullptr;
    if (instance == this) instance = nullptr;
    unscheduleUpdate();
}

void SelectLevelScene::onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event) {
    if (!firstTouch(touches)) return;
    SlidableScene::onTouchesBegan(touches, event);
    stopAndReleaseAction(this, &_delayedCentring);
    stopAndReleaseAction(_contentNode, &_centringMove);
}

void SelectLevelScene::onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) {
    SlidableScene::onTouchesMoved(touches, event);
}

void SelectLevelScene::onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event) {
    SlidableScene::onTouchesEnded(touches, event);
}

void SelectLevelScene::update(float dt) {
    SlidableScene::update(dt);
    if (!_complete) updateArrow();
}

void SelectLevelScene::updateArrow() {
    engine::Node* b = levelButton(static_cast<int>(_highestOpenLevel));
    if (!b || !_contentNode || !_overlayNode) return;
    const engine::Rect visible = VisibleRect::getVisibleRect();
    const float L = visible.getMinX(), R = visible.getMaxX();
    const float w = b->getContentSize().width;
    const float p = _contentNode->getPositionX() - L + buttonContentX(b) + w / 4;
    auto makeArrow = [&](float x, bool turned) {
        TouchableSpriteWithCallbacks* arrow = TouchableSpriteWithCallbacks::create(_arrowPicture, nullptr, nullptr);
        if (!arrow) {
            _arrowAllowed = false;  // no picture: do not retry every frame
            return;
        }
        arrow->setPosition(engine::Vec2(x, visible.getMidY()));
        if (turned) arrow->setRotation(180);
        arrow->runAction(scalePulse());
        _overlayNode->addChild(arrow);
        _arrow = arrow;
        _arrowAllowed = false;
    };
    if (p < 0) {
        if (_arrowAllowed) makeArrow(L + w / 2, false);
    } else if (p > (R - L) + w / 2) {
        if (_arrowAllowed) makeArrow(R - w / 2, true);
    } else if (p > 0 && p < (R - L) + w / 2) {
        if (_arrow) {
            _overlayNode->removeChild(_arrow, true);
            _arrow = nullptr;
        }
        _arrowAllowed = true;
    }
}

void SelectLevelScene::centerViewToButton(engine::Node* node) {
    if (!node || !_contentNode) return;
    if (_gliding) {
        stopAndReleaseAction(this, &_delayedCentring);
        _delayedCentring = engine::Sequence::create(engine::DelayTime::create(kCentringRetryDelay),
                                                    CallFunc::create([this]() {
                                                        centerViewToButton(levelButton(static_cast<int>(_highestOpenLevel)));
                                                    }));
        _delayedCentring->retain();
        runAction(_delayedCentring);
        return;
    }
    stopAndReleaseAction(_contentNode, &_centringMove);
    const engine::Rect visible = VisibleRect::getVisibleRect();
    // The target inside the bounds (the right rule wins for narrow content, as in checkBounds).
    float target = std::min(visible.getMidX() - buttonContentX(node), _leftBound);
    target = std::max(target, visible.getMaxX() - _contentWidth);
    const float duration = std::abs(std::trunc(_contentNode->getPositionX() - target)) / kCentringSpeed;
    _centringMove = engine::MoveTo::create(duration, engine::Vec2(target, 0));
    _centringMove->retain();
    _contentNode->runAction(_centringMove);
}

void SelectLevelScene::univesralButtonCallback(const std::string& callbackText, int level) {
    if (_levelCallback && !_dragged) _levelCallback(callbackText, level);
}

void SelectLevelScene::backButtonCallback() {
    if (_levelMenu) _levelMenu->setEnabled(false);
    if (_extraMenu) _extraMenu->setEnabled(false);
    if (_backCallback) _backCallback();
}

void SelectLevelScene::setMenuEnabled(bool enabled) {
    if (_levelMenu) _levelMenu->setEnabled(enabled);
    if (_extraMenu) _extraMenu->setEnabled(enabled);
    if (_buttonBar && _buttonBar->getMenu()) _buttonBar->getMenu()->setEnabled(enabled);
}

}  // namespace vq
