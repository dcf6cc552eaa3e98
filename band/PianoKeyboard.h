#pragma once
// PianoKey: a sprite that acts as one key, reporting presses and releases to a callback.
// PianoKeyboard: a layer holding an ordered list of keys, numbered by MIDI note. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Color.h"
#include "engine/Geometry.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class Touch;
}  // namespace engine

class PianoKey : public engine::Sprite {
  public:
    // Called with the key and true on a press, false on a release.
    using Callback = std::function<void(PianoKey*, bool)>;

    // An autoreleased empty key; the caller gives it a picture, a size or a colour.
    static PianoKey* create();
    ~PianoKey() override;

    virtual double getFreq() const { return _freq; }
    virtual void setFreq(double freq) { _freq = freq; }
    virtual Callback getCallback() const { return _callback; }
    // Replaces the stored callback.
    virtual void setCallback(const Callback& callback) { _callback = callback; }
    virtual int32_t getNoteTag() const { return _noteTag; }
    virtual void setNoteTag(int32_t tag) { _noteTag = tag; }
    virtual int getMidiNote() const { return _midiNote; }
    virtual void setMidiNote(int note) { _midiNote = note; }
    virtual engine::Color3B getOriginalColor() const { return _originalColor; }
    virtual void setOriginalColor(const engine::Color3B& colour) { _originalColor = colour; }
    // On (default): further fingers on a pressed key are claimed but not reported.
    virtual bool getSingleTouch() const { return _singleTouch; }
    virtual void setSingleTouch(bool on) { _singleTouch = on; }
    // Set on the keys that a standard keyboard lays out.
    virtual bool getStandardKey() const { return _standardKey; }
    virtual void setStandardKey(bool on) { _standardKey = on; }
    // Claims touches inside the key's content rectangle.
    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);
    virtual void onTouchCancelled(engine::Touch* touch, engine::Event* event);

    // Touches down on the key now.
    int getTouchCount() const { return _touchCount; }

    // Registers the touch listener (scene-graph priority, not swallowing); removed on exit.
    void onEnter() override;
    void onExit() override;

  protected:
    PianoKey() = default;

  private:
    void unregisterListener();

    double _freq = 0;
    Callback _callback;
    int32_t _noteTag = 0;
    int _midiNote = 0;
    engine::Color3B _originalColor{255, 255, 255};
    bool _singleTouch = true;
    bool _standardKey = false;
    int _touchCount = 0;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while on screen
};

class PianoKeyboard : public engine::Layer {
  public:
    PianoKeyboard() = default;

    // A copy of the key list, in list order.
    virtual std::vector<PianoKey*> getKeys() const { return _keys; }
    // Lays out white and black keys over `size`, the first carrying MIDI note `firstNote`; false
    // for an empty size, a negative first note or fewer than one white key.
    virtual bool initWithStandardKeyboard(const engine::Size& size, int firstNote, int whiteKeys,
                                          const PianoKey::Callback& callback);
    // Takes `keys` in order and adds each as a child; false when the layer does not initialise.
    virtual bool initWithPianoKeyList(const std::vector<PianoKey*>& keys);

    // The key at list position i gets MIDI note first + i.
    void setNoteNumbers(int first);
    // The first key in list order carrying `note`, or null.
    PianoKey* getKeyForMidiNote(int note) const;
    bool isStandard() const { return _standard; }

  private:
    std::vector<PianoKey*> _keys;  // children of the keyboard, not owned by the list
    bool _standard = false;
};
