#pragma once
// The concert screen at the end of a run: a stage drops in from above with the collected band
// members playing behind a curtain, the level's music plays muffled, fans rise in front, a star
// grows to show how many of the level's stars were collected (more stars, more fans), then the
// curtain goes up, the music opens up, and after a short concert the screen leads on.
//
// The run scene makes the layer when the level starts (everything waits out of sight) and starts
// it with `show` when the run has ended. Timeline from `show`: 0.5 s the concert scene, 2.0 s the
// covered callback, 2.5 s the star growth, 3.1 + score the curtain step (filters off, full
// volume), 3.4 + score the curtain rises, 6.2 + score the next callback. Touches are claimed and
// ignored meanwhile.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SoundEngine.h"
#include "engine/Layer.h"

namespace ZIR {
class Player;
}
namespace engine {
class EventListenerTouchOneByOne;
class Menu;
class ParticleSystem;
class Sprite;
}  // namespace engine

class YWLS : public engine::Layer {
public:
    using Callback = std::function<void()>;

    // A member's place on the stage: x from the stage's centre, y from its bottom (before the
    // members' common lift of 155).
    struct Place {
        const char* name;
        float x;
        float y;
    };
    // The six members' places; a member's z-order on the stage is the whole part of 80 - y, so
    // members further back are drawn behind (the curtain, at 80, covers them all).
    static const std::vector<Place>& places();
    // The place of `name`, or null when it is not one of the six.
    static const Place* placeOf(const std::string& name);

    // The speed given to `show` is clamped to this range (member animations run at 15 x speed
    // frames per second).
    static constexpr float kMinSpeed = 0.9f;
    static constexpr float kMaxSpeed = 1.8f;
    static constexpr int kFansPerStar = 4;
    static constexpr float kMemberLift = 155;

    // Autoreleased; null when the layer cannot be initialised. `covered` runs once the background
    // has faded in over the run, `next` when the concert is over; `restart` only from the speaker
    // buttons.
    static YWLS* create(int level, Callback covered, Callback restart, Callback next);
    ~YWLS() override;

    // Writes "ywls-action" = "play" (in memory) and lays the stage, curtain and score display out
    // above the screen and the background transparent (once).
    void onEnter() override;
    // Stops the concert tracks and the voice-over, and removes the touch listener.
    void onExitTransitionDidStart() override;
    void onExit() override;

    // Starts the screen with the member names to show, the score (stars collected / stars of the
    // level, 0 to 1) and the run's final speed. Names without a place on the stage are refused
    // with a log line (they would become file paths). With debug switch 6 the score shows as 0.5.
    // Resets the level's repeat count. A second call is ignored.
    void show(const std::vector<std::string>& names, float score, float speed);

    // The speaker buttons (nothing in the game makes them): "restart" at the bottom left when
    // the restart callback is set, "play" at the bottom right when the next callback is set; the
    // tracks go to 0.4 while a voice-over plays ("RR3"/"RR4" when the band is complete for the
    // level, else "RR1"/"RR2").
    void addSpeakerButtons();

    // State, for the run scene and tests.
    int getLevel() const { return _level; }
    float getScore() const { return _score; }
    float getSpeed() const { return _speed; }
    const std::string& getStarsText() const { return _starsText; }
    const std::vector<std::string>& getNames() const { return _names; }
    const std::vector<int>& getTracks() const { return _tracks; }
    const std::vector<ZIR::Player*>& getFans() const { return _fans; }
    // The member animations on the stage, in name order.
    const std::vector<ZIR::Player*>& getMembers() const { return _members; }
    bool isShown() const { return _shown; }
    engine::Sprite* getStage() const { return _stage; }
    engine::Sprite* getBackground() const { return _background; }
    engine::Sprite* getCurtain() const { return _curtain; }
    engine::Sprite* getScoreStar() const { return _scoreStar; }
    engine::Sprite* getProgressBg() const { return _progressBg; }
    engine::Node* getFansNode() const { return _fansNode; }
    engine::Menu* getMenu() const { return _menu; }
    int getVoiceOver() const { return _voiceOver; }
    // True when `count` members make the band complete for `level`: 3 in levels 1-2, 4 in 3-4,
    // 5 in 5-6, or 6 in any level.
    static bool isBandComplete(int level, size_t count);

private:
    YWLS(int level, Callback covered, Callback restart, Callback next);
    void layOut();
    void concertScene();
    void starGrowth();
    void placeFans();
    void popFans();
    void setScorePicture();
    void curtainStep();
    void stopSounds();
    void pressSpeaker(bool restart);

    engine::Node* _progressNode = nullptr;
    engine::Sprite* _progressBg = nullptr;
    engine::Sprite* _scoreStar = nullptr;
    engine::ParticleSystem* _starRain = nullptr;
    engine::ParticleSystem* _starNew = nullptr;
    std::string _starsText;
    std::vector<std::string> _names;
    engine::Sprite* _stage = nullptr;
    engine::Sprite* _background = nullptr;
    engine::Sprite* _curtain = nullptr;
    int _fansPerStar = kFansPerStar;
    engine::Node* _fansNode = nullptr;
    std::vector<ZIR::Player*> _fans;
    std::vector<ZIR::Player*> _members;
    vq::SoundEngine::SoundFilter _curtainFilter;
    std::vector<int> _tracks;
    engine::Menu* _menu = nullptr;
    Callback _restartCallback, _nextCallback, _coveredCallback;
    int _level;
    float _speed = 1.0f;
    float _score = 0;
    int _voiceOver = 0;
    engine::EventListenerTouchOneByOne* _touchListener = nullptr;
    bool _built = false;
    bool _shown = false;
    // Cleared on destruction, so a late voice-over end does not reach a freed screen.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
