/*
 * Draws a horizontal slider as a track, a handle and a minus/plus pair, and builds the effects and
 * music volume controls on it. Button taps and drags both end in changeValueAndExecuteEvent, which
 * clamps the value, moves the handle and fires the callbacks; the two volume classes hook in there
 * to pass the level to SoundsController. The base has to be built before their content, because
 * the captions are placed from the minus button. In right-to-left mode the buttons, captions and
 * value direction are all mirrored.
 */
#include "parents/Slider.h"

#include <algorithm>

#include "DataStorage.h"
#include "DialogSystem.h"
#include "Label.h"
#include "MMenu.h"
#include "Shared.h"
#include "StandardButtons.h"
#include "Translator.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "platform/NativeManager.h"
#include "sound/SoundsController.h"

namespace vq {

namespace {
const char* const kLog = "Slider";
const char* const kIconFont = "vqfonts/fontawesome-webfont.ttf";
const engine::Color3B kActive(0, 167, 181);
const engine::Color3B kGrey(85, 85, 85);
const char* const kGlyphMinus = "\xEF\x81\xA8";       // U+F068
const char* const kGlyphPlus = "\xEF\x81\xA7";        // U+F067
const char* const kGlyphSpeaker = "\xEF\x80\xA8";     // U+F028
const char* const kGlyphSpeakerOff = "\xEF\x80\xA6";  // U+F026
const char* const kGlyphMusic = "\xEF\x80\x81";       // U+F001

bool isPhone() { return NativeManager::shared()->isPhone(); }
void playClick() { SoundsController::shared()->playEffect("vqsounds/click.mp3", nullptr, 0, false); }

// The stored volume as the sliders read it: times 100 in single precision, truncated.
int storedPercent(const char* key) {
    // A key that was never stored counts as full volume, giving 100.
    const float volume = engine::Settings::getInstance()->getFloatForKey(key, 1.0f);
    return static_cast<int>(volume * 100.0f);
}

// The caption and the state glyph left of the slider's minus button (mirrored right to left).
void addCaption(Slider* slider, bool phone, const std::string& key, const char* glyphText, float glyphGap,
                bool mirrorGlyph, Label*& caption, Label*& glyph) {
    MenuItemText* minus = slider->getMinusButton();
    const engine::Vec2 m = minus ? minus->getPosition() : engine::Vec2::ZERO;
    const bool rtl = Shared::rtlActive;
    const float off = phone ? 200.0f : 100.0f;
    caption = Label::create(tr[key], getFont("vqfonts/NotoSans-Bold.ttf"), phone ? 35.0f : 16.0f);
    if (caption) {
        caption->setColor(kGrey);
        // The anchor is on the outer edge, so a longer translation grows towards the minus button
        // and the glyph beyond that edge keeps its place.
        caption->setAnchorPoint(rtl ? engine::Vec2(1, 0.5f) : engine::Vec2(0, 0.5f));
        caption->setPosition(engine::Vec2(rtl ? m.x + off : m.x - off, m.y));
        slider->addChild(caption);
    }
    const float captionX = rtl ? m.x + off : m.x - off;
    glyph = Label::create(std::string(glyphText), kIconFont, phone ? 50.0f : 25.0f);
    if (!glyph) return;
    glyph->setColor(kActive);
    // Callers give the gap in phone units and the tablet halves it: 20 becomes 10, 26 becomes 13.
    const float gap = phone ? glyphGap : glyphGap / 2;
    if (!rtl) {
        glyph->setAnchorPoint(engine::Vec2(1, 0.5f));
        glyph->setPosition(engine::Vec2(captionX - gap, m.y));
    } else if (mirrorGlyph) {
        glyph->setAnchorPoint(engine::Vec2(0, 0.5f));
        glyph->setScaleX(-1);
        // Flipped about its left-edge anchor, the glyph extends leftwards. Adding its width moves
        // it back, so it starts at captionX + gap just as the unflipped glyph does below.
        glyph->setPosition(engine::Vec2(captionX + glyph->getContentSize().width + gap, m.y));
    } else {
        glyph->setAnchorPoint(engine::Vec2(0, 0.5f));
        glyph->setPosition(engine::Vec2(captionX + gap, m.y));
    }
    slider->addChild(glyph);
}
}  // namespace

// ---- Slider ------------------------------------------------------------------------------------

Slider* Slider::create(bool flag) {
    auto* slider = new Slider();
    const bool ok = isPhone() ? slider->initPhone(flag) : slider->init(flag);
    // Not yet autoreleased at this point, so a half-built slider is deleted directly.
    if (!ok) {
        delete slider;
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

Slider::~Slider() {
    // Covers a slider destroyed with its listener still registered: the listener's lambdas capture
    // this, so it must leave the dispatcher before the object is gone.
    if (_listener) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_listener);
        _listener->release();
    }
}

bool Slider::init(bool) { return build(false); }
bool Slider::initPhone(bool) { return build(true); }

bool Slider::build(bool phone) {
    if (!engine::Node::init()) return false;
    const std::string picture = phone ? "images/settings/circle_track_volume_sound_phone.png"
                                      : "images/settings/circle_track_volume_sound.png";
    const engine::Size trackSize = phone ? engine::Size(680, 5) : engine::Size(364, 2.5f);
    const float buttonSize = phone ? 70.0f : 35.0f;
    const float gap = phone ? 80.0f : 19.0f;

    _handle = engine::Node::create();
    if (!_handle) return false;
    _handle->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    if (engine::Sprite* knob = engine::Sprite::create(picture)) {
        const engine::Size s = knob->getContentSize();
        const float factor = phone ? 1.25f : 2.5f;
        // The handle is larger than its picture to give the finger more room, as onTouchBegan
        // tests this box. A picture 40 wide gets a box of 50 on a phone and 100 on a tablet.
        _handle->setContentSize(engine::Size(s.width * factor, s.height * factor));
        knob->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        knob->setPosition(engine::Vec2(s.width * factor / 2, s.height * factor / 2));
        _handle->addChild(knob);
    } else {
        // A missing picture does not fail the build; the value can still be changed through the
        // track and the buttons.
        engine::logPrint(engine::LOG_WARN, kLog, "handle picture '%s' missing", picture.c_str());
    }
    _track = DialogTools::ColoredRect::create(trackSize, engine::Color4F(0.6f, 0.6f, 0.6f, 1.0f), true);
    if (!_track) return false;
    _track->setPosition(_trackCenter);
    addChild(_track);
    addChild(_handle);
    // Must be set before pointFromValue, which computes the handle position from it.
    _trackSize = trackSize;
    engine::Vec2 p;
    pointFromValue(_value, p);
    _handle->setPosition(p);

    _minusButton = MenuItemText::create(
        std::string(kGlyphMinus), [this](engine::Ref* sender) { onMinus(sender); }, buttonSize, kActive, kIconFont);
    _plusButton = MenuItemText::create(
        std::string(kGlyphPlus), [this](engine::Ref* sender) { onPlus(sender); }, buttonSize, kActive, kIconFont);
    if (!_minusButton || !_plusButton) return false;
    const float minusHalf = _minusButton->getContentSize().width / 2;
    const float plusHalf = _plusButton->getContentSize().width / 2;
    const float side = Shared::rtlActive ? -1.0f : 1.0f;
    // Each button's inner edge sits one gap away from the track end. On a phone a button 60 wide
    // lands at 340 + 80 + 30 = 450 from the centre: minus at -450 and plus at 450, swapped when
    // right to left.
    _minusButton->setPosition(engine::Vec2(-side * (_trackSize.width / 2 + gap + minusHalf), 0));
    _plusButton->setPosition(engine::Vec2(side * (_trackSize.width / 2 + gap + plusHalf), 0));
    _menu = MMenu::create(_minusButton, _plusButton);
    if (!_menu) return false;
    // With the menu at the origin, button positions are also slider positions, which addCaption
    // relies on.
    _menu->setPosition(engine::Vec2::ZERO);
    addChild(_menu);
    _sliderName = "default";
    MenuItemText* right = getRightButton();
    // The children are laid out around the origin, so this width runs from the origin to the outer
    // edge of the right button and does not include the left half.
    setContentSize(engine::Size(right->getPositionX() + right->getContentSize().width / 2,
                                right->getContentSize().height));
    return true;
}

MenuItemText* Slider::getRightButton() const { return Shared::rtlActive ? _minusButton : _plusButton; }

// Saves the old value before it is overwritten: a tap from 50 to 40 stores 50. Drags bypass this
// method and leave the saved value alone.
void Slider::setValue(int value) {
    DataStorage::set("prevValue_" + _sliderName, _value, true);
    changeValueAndExecuteEvent(value, false);
}

int Slider::getPrevValue() const { return DataStorage::get("prevValue_" + _sliderName, true, _value); }

// The callbacks run on every call, even when the value stays the same, as with repeated moves past
// the track end. They receive the clamped value, and the maximum callback comes after the change
// callback.
void Slider::changeValueAndExecuteEvent(int value, bool) {
    const int clamped = std::max(_minValue, std::min(_maxValue, value));
    _value = clamped;
    if (_handle) {
        engine::Vec2 p;
        pointFromValue(clamped, p);
        _handle->setPosition(p);
    }
    if (_onChangeCallback) _onChangeCallback(clamped);
    if (clamped == _maxValue && _onMaxCallback) _onMaxCallback();
}

float Slider::getPercentage() const {
    // An empty range would divide by zero, so it reports 0.
    if (_maxValue == _minValue) return 0.0f;
    return static_cast<float>(_value - _minValue) / static_cast<float>(_maxValue - _minValue);
}

// Maps a value to a handle position. On the 364 wide tablet track centred at 0, with a range of 0
// to 100, value 25 gives x = -182 + 91 = -91; right to left the fraction becomes 0.75 and x is 91.
void Slider::pointFromValue(int value, engine::Vec2& point) const {
    const float range = static_cast<float>(_maxValue - _minValue);
    float p = range > 0 ? static_cast<float>(value - _minValue) / range : 0.0f;
    if (Shared::rtlActive) p = 1.0f - p;
    point.x = _trackCenter.x - _trackSize.width / 2 + _trackSize.width * p;
    point.y = _trackCenter.y;
}

// Drops the fraction and does not clamp: 1.2 on a range of 0 to 100 gives 120, which
// changeValueAndExecuteEvent then limits.
int Slider::valueFromPercent(float percent) const {
    return _minValue + static_cast<int>(percent * static_cast<float>(_maxValue - _minValue));
}

// The inverse of pointFromValue, with the same right-to-left flip: x = -91 on that tablet track
// gives 25, or 75 when mirrored. Only x counts, so a drag may wander off the track vertically.
int Slider::valueFromPoint(const engine::Vec2& point) const {
    if (_trackSize.width <= 0) return _minValue;
    float p = (point.x - (_trackCenter.x - _trackSize.width / 2)) / _trackSize.width;
    if (Shared::rtlActive) p = 1.0f - p;
    return valueFromPercent(p);
}

void Slider::onMinus(engine::Ref* sender) {
    // The listener runs before the change and so still sees the old value.
    if (_onMinusListener) _onMinusListener(sender);
    // The last step is shortened to end exactly on the minimum: with a minimum of 0, a value of 5
    // goes to 0.
    setValue(_value - 10 >= _minValue ? _value - 10 : _minValue);
}

void Slider::onPlus(engine::Ref* sender) {
    if (_onPlusListener) _onPlusListener(sender);
    setValue(_value + 10 <= _maxValue ? _value + 10 : _maxValue);
}

void Slider::setSliderBtnImage(const std::string& file) {
    engine::Sprite* picture = engine::Sprite::create(file);
    // The empty check has to precede back(), which is undefined on an empty container; the handle
    // has no child when its picture failed to load.
    if (!picture || !_handle || _handle->getChildren().empty()) return;
    // Only the texture is swapped; the handle's touch box keeps the size set in build.
    if (auto* knob = dynamic_cast<engine::Sprite*>(_handle->getChildren().back())) knob->setTexture(picture->getTexture());
}

void Slider::setSliderBgImage(const std::string& file) {
    engine::Sprite* picture = engine::Sprite::create(file);
    if (!picture) return;
    _trackSize = picture->getContentSize();
}

bool Slider::onTouchBegan(engine::Touch* touch, engine::Event*) {
    _dragging = false;
    if (!touch || !_handle || !_track) return false;
    // Slider coordinates are needed because the bounding boxes of handle and track are expressed
    // in their parent's space.
    const engine::Vec2 p = convertTouchToNodeSpace(touch);
    if (!_handle->getBoundingBox().containsPoint(p) && !_track->getBoundingBox().containsPoint(p)) return false;
    _dragging = true;
    // A press on the bare track moves the handle there at once, without waiting for a drag.
    changeValueAndExecuteEvent(valueFromPoint(p), false);
    return true;
}

void Slider::onTouchMoved(engine::Touch* touch, engine::Event*) {
    if (_dragging && touch) changeValueAndExecuteEvent(valueFromPoint(convertTouchToNodeSpace(touch)), false);
}

void Slider::onTouchEnded(engine::Touch* touch, engine::Event* event) {
    // The final position is applied while _dragging is still true; clearing the flag first would
    // make onTouchMoved ignore it.
    onTouchMoved(touch, event);
    _dragging = false;
}

void Slider::onTouchCancelled(engine::Touch* touch, engine::Event* event) {
    // A cancelled touch keeps the value reached so far and does not return to the one before the
    // drag.
    onTouchMoved(touch, event);
    _dragging = false;
}

void Slider::onEnter() {
    engine::Node::onEnter();
    if (_listener) return;
    _listener = engine::EventListenerTouchOneByOne::create();
    // This reference is given back in onExit, or in the destructor if the listener is still there.
    _listener->retain();
    // Touches are also left to other listeners, so the slider does not block what lies beneath it.
    _listener->setSwallowTouches(false);
    _listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    _listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    _listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    _listener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_listener, this);
}

void Slider::onExit() {
    if (_listener) {
        _eventDispatcher->removeEventListener(_listener);
        _listener->release();
        _listener = nullptr;
    }
    // Forgets a drag cut short by leaving the screen, so it cannot carry on after a return.
    _dragging = false;
    engine::Node::onExit();
}

// ---- VolumeSlider ------------------------------------------------------------------------------

VolumeSlider* VolumeSlider::create() {
    auto* slider = new VolumeSlider();
    const bool phone = isPhone();
    // The && order matters: initContent runs only once the buttons exist for the caption to be
    // placed by.
    const bool ok = (phone ? slider->initPhone(false) : slider->init(false)) && slider->initContent(phone);
    if (!ok) {
        delete slider;
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

bool VolumeSlider::initContent(bool phone) {
    addCaption(this, phone, "LABEL_SETTINGS_SOUNDS_2", kGlyphSpeaker, 20, true, _caption, _glyph);
    // Registered before setValue so that loading the stored level also updates the glyph. The
    // level goes back to SoundsController in whole percent: 0.375 is read as 37 and passed on as
    // 0.37.
    setOnChangeCallback([this](int value) { onChange(value); });
    setValue(storedPercent("EffectsVolume"));
    setOnMinusListener([this](engine::Ref* sender) { onMinusTapped(sender); });
    setOnPlusListener([this](engine::Ref* sender) { onPlusTapped(sender); });
    setSliderName("volume");
    return true;
}

void VolumeSlider::onChange(int value) {
    SoundsController::shared()->setEffectsVolume(static_cast<float>(value) / 100.0f, true);
    if (!_glyph) return;
    _glyph->setString(std::string(value > 0 ? kGlyphSpeaker : kGlyphSpeakerOff));
    _glyph->setColor(value > 0 ? kActive : kGrey);
}

void VolumeSlider::onMinusTapped(engine::Ref*) { playClick(); }
void VolumeSlider::onPlusTapped(engine::Ref*) { playClick(); }

// ---- MuteSlider --------------------------------------------------------------------------------

MuteSlider* MuteSlider::create() {
    auto* slider = new MuteSlider();
    const bool phone = isPhone();
    const bool ok = (phone ? slider->initPhone(false) : slider->init(false)) && slider->initContent(phone);
    if (!ok) {
        delete slider;
        return nullptr;
    }
    slider->autorelease();
    return slider;
}

bool MuteSlider::initContent(bool phone) {
    addCaption(this, phone, "LABEL_SETTINGS_MUSIC_2", kGlyphMusic, 26, false, _caption, _glyph);
    // Has to be in place before setValue: the stored level then runs through onChange, or onZero
    // at 0, while the slider is being built, and the glyph colour matches from the start.
    setOnChangeCallback([this](int value) { onChange(value); });
    setValue(storedPercent("BackgroundMusicVolume"));
    setOnMinusListener([this](engine::Ref* sender) { onMinusTapped(sender); });
    setOnPlusListener([this](engine::Ref* sender) { onPlusTapped(sender); });
    setSliderName("mute");
    return true;
}

void MuteSlider::onChange(int value) {
    if (value == 0) {
        onZero();
        return;
    }
    if (_glyph) _glyph->setColor(kActive);
    engine::Settings* store = engine::Settings::getInstance();
    // Raising the level above 0 also ends a global mute: the flag is stored first, then the music
    // resumes and the mute buttons refresh, and only then is the new volume set below.
    if (!store->getBoolForKey("soundEnabled", true)) {
        store->setBoolForKey("soundEnabled", true);
        SoundsController::shared()->resumeBackgroundMusic();
        StandardButtons::refreshAllMuteButtons();
    }
    SoundsController::shared()->setBackgroundMusicVolume(static_cast<float>(value) / 100.0f, true);
    StandardButtons::enableAllMutes(true);
}

void MuteSlider::onZero() {
    // Greyed before the early returns, so the glyph shows zero even when nothing else has to
    // change.
    if (_glyph) _glyph->setColor(kGrey);
    engine::Settings* store = engine::Settings::getInstance();
    if (!store->getBoolForKey("soundEnabled", true)) return;
    // A drag can report 0 many times; once the stored volume is 0, the remaining steps are
    // skipped.
    if (store->getFloatForKey("BackgroundMusicVolume", 1.0f) == 0.0f) return;
    store->setFloatForKey("BackgroundMusicVolumeAtMute", 0.0f);
    SoundsController::shared()->setBackgroundMusicVolume(0.0f, true);
    StandardButtons::enableAllMutes(false);
}

void MuteSlider::onMinusTapped(engine::Ref*) { playClick(); }
void MuteSlider::onPlusTapped(engine::Ref*) { playClick(); }

}  // namespace vq
