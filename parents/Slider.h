#pragma once
// The settings' horizontal sliders: an integer 0..100 chosen by dragging a round handle along a
// thin track or with the minus / plus buttons at its ends (steps of 10). `VolumeSlider` drives the
// effects volume, `MuteSlider` the music volume and the bars' mute buttons. Main thread only.

#include <functional>
#include <string>

#include "engine/Node.h"

namespace engine {
class EventListenerTouchOneByOne;
class Touch;
class Event;
}  // namespace engine

namespace vq {

class Label;
class MenuItemText;
class MMenu;
namespace DialogTools {
class ColoredRect;
}

class Slider : public engine::Node {
public:
    using ChangeCallback = std::function<void(int)>;
    using ButtonListener = std::function<void(engine::Ref*)>;

    // A slider built for the device kind (`initPhone` on a phone, else `init`); autoreleased;
    // null on failure. The flag is passed on and not used.
    static Slider* create(bool flag);
    // Build the track, the handle and the two buttons (the tablet and phone measures).
    virtual bool init(bool flag);
    virtual bool initPhone(bool flag);

    // Stores the current value under "prevValue_" + name (persisted), then applies `value` as
    // `changeValueAndExecuteEvent` does.
    void setValue(int value);
    int getValue() const { return _value; }
    // The value stored before the last `setValue` (the current value when none is stored).
    int getPrevValue() const;
    // Clamps to [min, max], stores it, moves the handle, runs the change callback and, at the
    // maximum, the maximum callback. The flag has no effect.
    void changeValueAndExecuteEvent(int value, bool flag = false);

    float getPercentage() const;
    // The handle's place on the track for `value` (right to left: the maximum at the left end).
    void pointFromValue(int value, engine::Vec2& point) const;
    int valueFromPercent(float percent) const;
    // The value under a point in the slider's coordinates.
    int valueFromPoint(const engine::Vec2& point) const;

    // The buttons: the listener, then value -/+ 10 (clamped to the range) through `setValue`.
    void onMinus(engine::Ref* sender);
    void onPlus(engine::Ref* sender);
    void setOnMinusListener(ButtonListener listener) { _onMinusListener = std::move(listener); }
    void setOnPlusListener(ButtonListener listener) { _onPlusListener = std::move(listener); }
    void setOnChangeCallback(ChangeCallback callback) { _onChangeCallback = std::move(callback); }
    void setOnMaxCallback(std::function<void()> callback) { _onMaxCallback = std::move(callback); }

    // A new handle picture / track size from a picture; a picture that cannot be read changes nothing.
    void setSliderBtnImage(const std::string& file);
    void setSliderBgImage(const std::string& file);
    void setTouchPriority(int priority) { _touchPriority = priority; }

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);
    void onEnter() override;
    void onExit() override;

    // The name that keys the stored previous value ("default", "volume", "mute").
    const std::string& getSliderName() const { return _sliderName; }
    void setSliderName(const std::string& name) { _sliderName = name; }
    int getMinValue() const { return _minValue; }
    int getMaxValue() const { return _maxValue; }
    bool isDragging() const { return _dragging; }
    engine::Node* getHandle() const { return _handle; }
    DialogTools::ColoredRect* getTrack() const { return _track; }
    const engine::Size& getTrackSize() const { return _trackSize; }
    MenuItemText* getMinusButton() const { return _minusButton; }
    MenuItemText* getPlusButton() const { return _plusButton; }
    // The button at the right-hand end (plus, or minus with right-to-left text).
    MenuItemText* getRightButton() const;

protected:
    Slider() = default;
    ~Slider() override;
    bool build(bool phone);

    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while in the scene
    int _maxValue = 100;
    int _minValue = 0;
    int _value = 0;
    ChangeCallback _onChangeCallback;
    std::function<void()> _onMaxCallback;
    ButtonListener _onMinusListener;
    ButtonListener _onPlusListener;
    engine::Node* _handle = nullptr;
    DialogTools::ColoredRect* _track = nullptr;
    bool _dragging = false;
    engine::Size _trackSize;
    engine::Vec2 _trackCenter;
    int _touchPriority = 0;
    MenuItemText* _minusButton = nullptr;
    MenuItemText* _plusButton = nullptr;
    MMenu* _menu = nullptr;
    std::string _sliderName;
};

// The effects slider: sets the stored effects volume (value / 100) and shows a speaker glyph.
class VolumeSlider : public Slider {
public:
    // Built for the device kind with the stored effects volume applied; autoreleased; null on failure.
    static VolumeSlider* create();
    // Effects volume := value / 100 (saved); the glyph shows sound above 0, muted at 0.
    void onChange(int value);
    void onMinusTapped(engine::Ref* sender);
    void onPlusTapped(engine::Ref* sender);
    Label* getGlyph() const { return _glyph; }
    Label* getCaption() const { return _caption; }

protected:
    VolumeSlider() = default;
    bool initContent(bool phone);
    Label* _glyph = nullptr;
    Label* _caption = nullptr;
};

// The music slider: sets the stored music volume; at 0 it mutes the music and disables the bars'
// mute buttons, above 0 it switches the music back on and enables them.
class MuteSlider : public Slider {
public:
    static MuteSlider* create();
    void onChange(int value);
    // The at-zero handling (see the class comment); nothing when the music is already off or at 0.
    void onZero();
    void onMinusTapped(engine::Ref* sender);
    void onPlusTapped(engine::Ref* sender);
    Label* getGlyph() const { return _glyph; }
    Label* getCaption() const { return _caption; }

protected:
    MuteSlider() = default;
    bool initContent(bool phone);
    Label* _glyph = nullptr;
    Label* _caption = nullptr;
};

}  // namespace vq
