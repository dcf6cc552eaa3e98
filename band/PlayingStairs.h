#pragma once
// PlayingStairs: seven stair pictures used as keys. They light up one after another in time with
// a muted stair melody loop of the level's synchronised group; touching a stair makes the melody
// audible or mutes it again. Main thread only.

#include <array>
#include <string>

#include "band/Timestretchable.h"
#include "engine/Geometry.h"
#include "engine/Layer.h"

class PianoKey;
class PianoKeyboard;

// The stair melody: one MIDI note of a stair key (or 0 for a rest) per quarter-second step.
extern const int notes[96];

class PlayingStairs : public engine::Layer, public Timestretchable {
  public:
    // An autoreleased, initialised staircase; null when the layer cannot be made. Stairs whose
    // picture is missing are left out (logged).
    static PlayingStairs* create();
    PlayingStairs() = default;
    // Stops the loop.
    ~PlayingStairs() override;

    // The stairs "levels/1/schod1.png" to "schod7.png" as keys 50 to 55 and 57, on a keyboard
    // placed at the visible centre minus (512, 384).
    bool init() override;

    // Melody volume while audible (default 0.8).
    virtual float getOriginalVolume() const { return _originalVolume; }
    virtual void setOriginalVolume(float volume) { _originalVolume = volume; }
    // Queues the melody loop muted in the synchronised group, then beats every 0.25 s for ever.
    void playAudioLoop() override;
    void stopAudio() override;
    // Does nothing.
    void setAudioSpeed(float speed) override;
    void setAudioTime(float time) override;
    void setAudioVolume(float volume) override;
    float getAudioVolume() override;

    // Off: stair touches change nothing.
    void setTouchEnabled(bool on) override { _stairsTouchEnabled = on; }
    bool isTouchEnabled() const override { return _stairsTouchEnabled; }
    // The next step of the melody: while audible, its stair dips and flashes green.
    void onBeat();
    // The callback of every stair: a press toggles the melody between muted and audible.
    void onStairTouch(PianoKey* key, bool pressed);

    int getBeatIndex() const { return _beatIndex; }
    int getLoopId() const { return _loopId; }
    const std::string& getLoopFile() const { return _loopFile; }
    bool isMuted() const { return _muted; }
    bool isCounted() const { return _counted; }
    PianoKeyboard* getKeyboard() const { return _keyboard; }
    PianoKey* getLastKey() const { return _lastKey; }
    // Lower-left corner of stair `index` (0 to 6) inside the keyboard.
    engine::Vec2 getStairOffset(int index) const;

  private:
    float _originalVolume = 0.8f;
    int _beatIndex = 0;
    std::string _loopFile = "sounds/levels/1/effects/stairs.mp3";
    int _loopId = -1;
    bool _muted = true;
    bool _stairsTouchEnabled = true;
    bool _counted = false;
    PianoKeyboard* _keyboard = nullptr;
    PianoKey* _lastKey = nullptr;
    std::array<engine::Vec2, 7> _stairOffsets{};
};
