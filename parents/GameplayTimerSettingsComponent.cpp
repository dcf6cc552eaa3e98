/*
 * Shows and switches the daily play-time limit in a bar below a settings dialog. addTimerFooterBar
 * hangs the bar on the dialog, and init lays out help button, title, switch and remaining minutes
 * from the current state of GameplayTimer, which holds the real setting. A tap on the switch goes
 * to buttonStateCallback, which writes the new state to the timer and then updates the labels.
 * refreshTimer rebuilds the content in place, while the touch listener follows onEnter and onExit
 * instead.
 */
#include "parents/GameplayTimerSettingsComponent.h"

#include <string>

#include "DialogSystem.h"
#include "Label.h"
#include "MMenu.h"
#include "Shared.h"
#include "Translator.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/NineSliceSprite.h"
#include "engine/Sprite.h"
#include "parents/GameplayTimer.h"
#include "parents/GameplayTimerHelpDialog.h"
#include "parents/TimerSettingsDialog.h"

namespace vq {

namespace {
const char* const kLog = "GameplayTimerSettingsComponent";
const char* const kIconFont = "vqfonts/fontawesome-webfont.ttf";
const char* const kHelpGlyph = "\xEF\x81\x99";   // U+F059
const char* const kClockGlyph = "\xEF\x80\x97";  // U+F017
constexpr float kFooterHeight = 71;

// A switch state: the picture centred at the bottom of a node 200 wider, so the tap area reaches
// 100 beyond each side.
engine::MenuItem* switchItem(const char* picture) {
    engine::Sprite* sprite = engine::Sprite::create(picture);
    if (!sprite) {
        engine::logPrint(engine::LOG_WARN, kLog, "missing %s", picture);
        return nullptr;
    }
    const engine::Size ps = sprite->getContentSize();
    engine::Node* normal = engine::Node::create();
    // For a picture 80 wide the node is 280 wide and the sprite is centred at 140, so the picture
    // spans 100 to 180. Code that places the switch has to allow for the empty 100 on either side.
    normal->setContentSize(engine::Size(ps.width + 200, ps.height));
    sprite->setAnchorPoint(engine::Vec2(0.5f, 0));
    sprite->setPosition(engine::Vec2((ps.width + 200) / 2, 0));
    normal->addChild(sprite);
    return MenuItemSprite::create(normal, nullptr, nullptr);
}
}  // namespace

GameplayTimerSettingsComponent* GameplayTimerSettingsComponent::create(const engine::Size& size,
                                                                       TimerSettingsDialog* owner) {
    auto* component = new GameplayTimerSettingsComponent();
    if (!component->init(size, owner)) {
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

GameplayTimerSettingsComponent::~GameplayTimerSettingsComponent() {
    // Balances the retain in onEnter when the layer is destroyed with a listener still held;
    // onExit normally releases it and clears the pointer.
    if (_touchListener) _touchListener->release();
}

std::string GameplayTimerSettingsComponent::minutesText(bool rtl) {
    // Whole minutes, rounded down: 900000 gives 15, 899999 gives 14, and less than 60000 gives 0
    // although some time is left.
    const std::string number = std::to_string(GameplayTimer::getInstance()->getTime() / 60000);
    const std::string word = tr["LABEL_MINUTES"];
    return rtl ? word + " " + number : number + " " + word;
}

bool GameplayTimerSettingsComponent::init(const engine::Size& size, TimerSettingsDialog* owner) {
    if (!engine::Layer::init()) return false;
    setContentSize(size);
    _size = size;
    _owner = owner;
    // init also runs again from refreshTimer, after the old children are gone, so stale pointers
    // are cleared before any part that might fail to be made.
    _minutesLabel = nullptr;
    _clockLabel = nullptr;
    _helpButton = nullptr;
    _switch = nullptr;
    const bool rtl = Shared::rtlActive;
    const bool hebrew = Shared::langString == "he";
    const float w = size.width;
    GameplayTimer* timer = GameplayTimer::getInstance();
    const bool on = timer->isActive();

    _menu = MMenu::create();
    if (!_menu) return false;
    _menu->setPosition(engine::Vec2::ZERO);
    // The order 10 puts the menu above the labels, which are added with the default order.
    addChild(_menu, 10);

    // 1. The help button.
    engine::Vec2 help(15, 15);
    _helpButton = MenuItemText::create(
        std::string(kHelpGlyph), [this](engine::Ref*) { showHelp(); }, 35, engine::Color3B::WHITE, kIconFont);
    engine::Size helpSize;
    if (_helpButton) {
        helpSize = _helpButton->getContentSize();
        if (!rtl) {
            _helpButton->setAnchorPoint(engine::Vec2(0, 0));
        } else if (hebrew) {
            help.x = w - 15;
            _helpButton->setAnchorPoint(engine::Vec2(1, 0));
        } else {
            help.x = w - 15;
            _helpButton->setAnchorPoint(engine::Vec2(0, 0));
            // Flipped about its left anchor, the button extends to the left of help.x and takes
            // the same place as the Hebrew one: in a bar 600 wide, a button 30 wide spans 555 to
            // 585 either way.
            _helpButton->setScaleX(-1);
        }
        _helpButton->setPosition(help);
        _menu->addChild(_helpButton);
    }

    // 2. The title.
    float titleWidth = 0;
    if (Label* title = Label::create(tr["LABEL_TIMER_LIMIT"], getFont("vqfonts/NotoSans-Bold.ttf"), 20)) {
        title->setColor(engine::Color3B(254, 254, 254));
        titleWidth = title->getContentSize().width;
        if (rtl) {
            title->setAnchorPoint(engine::Vec2(1, 0));
            title->setPosition(engine::Vec2(help.x - helpSize.width - 15, help.y - 5));
        } else {
            title->setAnchorPoint(engine::Vec2(0, 0));
            title->setPosition(engine::Vec2(help.x + helpSize.width + 15, help.y + 5));
        }
        addChild(title);
    }

    // 3. The switch: index 0 on, index 1 off.
    engine::MenuItem* onItem = switchItem("images/settings/switch_timer_on.png");
    engine::MenuItem* offItem = switchItem("images/settings/switch_timer_off.png");
    // Both states are needed; if either picture is missing, the bar is built without a switch and
    // still shows the rest.
    if (onItem && offItem) {
        _switch = MenuItemToggleInOut::createWithTarget([this](engine::Ref*) { buttonStateCallback(); }, onItem, offItem);
    }
    if (_switch) {
        if (rtl) {
            _switch->setAnchorPoint(engine::Vec2(1, 0));
            _switch->setPosition(engine::Vec2(help.x - titleWidth - 5, help.y - 5));
        } else {
            _switch->setAnchorPoint(engine::Vec2(0, 0));
            // Neither the help button's width nor the title's offset is added, because the item
            // begins with 100 of empty tap area. The picture starts at help.x + titleWidth + 105,
            // which for a help button 30 wide is 60 after the end of the title.
            _switch->setPosition(engine::Vec2(help.x + titleWidth + 5, help.y - 5));
        }
        // Has to match the timer at the start: the toggle flips its own index on a tap, while
        // buttonStateCallback decides by isActive, and the two stay in step only from a common
        // state.
        _switch->setSelectedIndex(on ? 0 : 1);
        _menu->addChild(_switch);
    }

    // 4. and 5. Today's remaining minutes and the clock, shown only while the limit is on.
    _minutesLabel = Label::create(minutesText(rtl), getFont("vqfonts/VARodEvur-Bold.ttf"), 33);
    if (_minutesLabel) {
        _minutesLabel->setAnchorPoint(rtl ? engine::Vec2(0, 0) : engine::Vec2(1, 0));
        _minutesLabel->setPosition(rtl ? engine::Vec2(15, 15) : engine::Vec2(w - 15, 15));
        _minutesLabel->setVisible(on);
        addChild(_minutesLabel);
    }
    _clockLabel = Label::create(std::string(kClockGlyph), kIconFont, 33);
    if (_clockLabel) {
        const float labelWidth = _minutesLabel ? _minutesLabel->getContentSize().width : 0;
        _clockLabel->setAnchorPoint(rtl ? engine::Vec2(0, 0) : engine::Vec2(1, 0));
        // The clock stands 10 beyond the minutes: in a bar 600 wide with a label of 120, its right
        // edge is at 600 - 15 - 120 - 10 = 455, or its left edge at 145 for right-to-left text.
        _clockLabel->setPosition(rtl ? engine::Vec2(15 + labelWidth + 10, 15) : engine::Vec2(w - 15 - labelWidth - 10, 15));
        _clockLabel->setVisible(on);
        addChild(_clockLabel);
    }
    return true;
}

void GameplayTimerSettingsComponent::buttonStateCallback() {
    // Holds the component until the end of the callback, since closing or opening a dialog below
    // may drop the last other reference to it.
    engine::RefPtr<GameplayTimerSettingsComponent> self(this);
    GameplayTimer* timer = GameplayTimer::getInstance();
    if (timer->isActive()) {
        // setTimer also sets today's remaining time, so switching refills it: with 3 minutes left
        // of a limit of 15, off and on again gives 15.
        timer->setTimer(false, GameplayTimer::getDefaultTime());
        if (_minutesLabel) _minutesLabel->setVisible(false);
        if (_clockLabel) _clockLabel->setVisible(false);
        // The cast yields null for a null owner, in which case nothing is closed.
        if (auto* dialog = dynamic_cast<Abstract_Dialog*>(_owner)) dialog->close();
        return;
    }
    timer->setTimer(true, GameplayTimer::getDefaultTime());
    if (_minutesLabel) {
        // Number first, also with right-to-left text.
        _minutesLabel->setString(std::to_string(timer->getTime() / 60000) + " " + std::string(tr["LABEL_MINUTES"]));
        _minutesLabel->setVisible(true);
    }
    if (_clockLabel) {
        if (_minutesLabel) {
            const float labelWidth = _minutesLabel->getContentSize().width;
            // The new text may have another width, so the clock is moved again by the rule used in
            // init; the string must be set before the width is measured.
            _clockLabel->setPositionX(Shared::rtlActive ? 15 + labelWidth + 10 : _size.width - 15 - labelWidth - 10);
        }
        _clockLabel->setVisible(true);
    }
    TimerSettingsDialog::showTimerSettings(this);
}

void GameplayTimerSettingsComponent::showHelp() {
    GameplayTimerHelpDialog* help = GameplayTimerHelpDialog::create();
    if (!help) return;
    if (_helpButton && _helpButton->getParent()) {
        // The button's position is in its parent's space and marks its anchor point. The tablet
        // glyph of the help dialog uses the same anchors and the same size 35, so it lands on the
        // button; changes to either must be made in both.
        help->setPosition(_helpButton->getParent()->convertToWorldSpace(_helpButton->getPosition()));
    }
    help->open();
}

void GameplayTimerSettingsComponent::refreshTimer() {
    engine::RefPtr<GameplayTimerSettingsComponent> self(this);
    // The bar's own touch listener belongs to the layer, not to its content: it stays installed.
    removeAllChildren();
    // The size argument refers to _size itself, so init must not alter that field before it has
    // finished reading the argument. The owner becomes null, so switching off after a refresh
    // closes no dialog.
    init(_size, nullptr);
}

void GameplayTimerSettingsComponent::onEnter() {
    engine::Layer::onEnter();
    // Drops a listener left from an earlier entry, so that at most one is installed and each
    // retain has its release.
    if (_touchListener) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
    }
    _touchListener = engine::EventListenerTouchOneByOne::create();
    _touchListener->retain();
    _touchListener->setSwallowTouches(true);
    // Claims each touch that gets here without checking its position, and swallowing keeps it from
    // listeners further down. The menu's items lie above this layer and are served first.
    _touchListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    if (_eventDispatcher) _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void GameplayTimerSettingsComponent::onExit() {
    if (_touchListener) {
        // Removed from the dispatcher before the release, while the pointer is still valid;
        // clearing it afterwards keeps the destructor from releasing twice.
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
    engine::Layer::onExit();
}

GameplayTimerSettingsComponent* addTimerFooterBar(StandardDialog* dialog, TimerSettingsDialog* owner) {
    if (!dialog || !dialog->getBody()) return nullptr;
    const engine::Size size(dialog->getBody()->getContentSize().width, kFooterHeight);
    engine::Node* holder = engine::Node::create();
    holder->setContentSize(size);
    holder->setAnchorPoint(engine::Vec2(0, 1));
    // With its top edge at 10 and a height of 71, the holder spans -61 to 10 in the dialog's
    // space: it hangs below the dialog and overlaps it by 10, and the order -2 keeps it behind.
    holder->setPosition(engine::Vec2(0, 10));
    dialog->addChild(holder, -2);

    engine::NineSliceSprite* bar =
        engine::NineSliceSprite::create("images/dialogs/top_bar.png", engine::Rect(9, 9, 4.5f, 2.5f));
    if (bar) {
        bar->setColor(engine::Color3B(255, 130, 0));
        bar->setContentSize(size);
        bar->setRotation(180);
        // The half turn is about the top right corner, placed at the holder's origin. Unrotated,
        // the bar would cover -width to 0 and -71 to 0; turned, it fills the holder exactly, with
        // the picture upside down.
        bar->setAnchorPoint(engine::Vec2(1, 1));
        bar->setPosition(engine::Vec2::ZERO);
        holder->addChild(bar);
    } else {
        engine::logPrint(engine::LOG_WARN, kLog, "missing images/dialogs/top_bar.png: footer without its bar");
    }
    GameplayTimerSettingsComponent* component = GameplayTimerSettingsComponent::create(size, owner);
    // The holder and its coloured bar are already on the dialog and stay there; only the controls
    // are absent.
    if (!component) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the play-time switch could not be made");
        return nullptr;
    }
    holder->addChild(component);
    return component;
}

}  // namespace vq
