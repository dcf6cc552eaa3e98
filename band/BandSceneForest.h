#pragma once
// The two forest band levels. BandSceneForest1 (level 1) is the guided first level: a tutorial
// unlocks the band one member at a time, then a flower opens the rest of the scene and Vazura's
// intro. BandSceneForest2 (level 2) adds its scene objects and spoken gameplay hints. Both build on
// the band level base, which they call first. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "band/BandScene.h"
#include "engine/Geometry.h"

namespace engine {
class Action;
class LayerColor;
class Node;
class Sprite;
}  // namespace engine
namespace ZIR {
class Player;
}
class BandBug;
class Dingalidong;
class PlayingStairs;
class ShowerWindow;
class TouchableArea;
class TouchableEffect;
class TouchableShroom;
class LoopingEffect;
class YATouchableSprite;

class BandSceneForest1 : public BandScene {
  public:
    explicit BandSceneForest1(int level) : BandScene(level) {}
    ~BandSceneForest1() override;

    // The base's level, then the scene objects (dim layer, hand, flowers, stairs, mosquito...).
    bool init() override;
    // The tutorial's first step: only the member "voice" answers, with a pointing hand.
    void onEnter() override;
    // Stops the repeated voice-over, the mosquito and the voice-over, then the base's leaving.
    void onExit() override;
    // The base's, then the beetle's call and the objects' glows one after another.
    void afterVazuraIntro(engine::Node* sender) override;
    // The base's, then the closing voice-over.
    void showNextButton() override;
    // The toilet beetle's touch: ends Vazura's repeating sound.
    virtual void onVazuraTouch(TouchableEffect* effect);

    // Ducks the music to 0.3 and plays the voice-over `file` (in the player's language); the music
    // comes back to 1 when it ends.
    void playTutorialAudio(const std::string& file);
    // Plays `file` now, again after 10 s, then every 15 s; `restart` starts the count afresh.
    void playRepeatingTutorial(const std::string& file, bool restart);
    // After 5 s the hand points at `node` (plus `offset`) and bobs.
    void showHand(engine::Node* node, const engine::Vec2& offset);
    void hideHand();
    // A member's touch during the tutorial.
    void onBugTouch(BandBug* member);
    // Flower 2's touch: the dim layer goes and Vazura's intro starts.
    void onFlowerTouch(engine::Node* sender);
    // Calls the mosquito to the lantern, or sends it away.
    void onLanternTouch();
    void unlockMosquito();

    int getVoiceOverId() const { return _voiceOverId; }
    int getRepeatCount() const { return _repeatCount; }
    bool hasRepeatAction() const { return _repeatAction != nullptr; }
    int getMembersTouched() const { return _membersTouched; }
    engine::LayerColor* getDimLayer() const { return _dim; }
    engine::Sprite* getHand() const { return _hand; }
    TouchableEffect* getToiletBeetle() const { return _toiletBeetle; }
    ShowerWindow* getShowerWindow() const { return _showerWindow; }
    TouchableShroom* getToadstool() const { return _toadstool; }
    Dingalidong* getFlower1() const { return _flower1; }
    Dingalidong* getFlower2() const { return _flower2; }
    PlayingStairs* getStairs() const { return _stairs; }
    TouchableArea* getLanternArea() const { return _lanternArea; }
    ZIR::Player* getMosquito() const { return _mosquito; }
    bool isMosquitoBusy() const { return _mosquitoBusy; }
    int getMosquitoSoundId() const { return _mosquitoSoundId; }

  private:
    // Where the mosquito waits, above the screen.
    engine::Vec2 mosquitoHome() const;
    void after(float seconds, const std::function<void()>& step);

    int _voiceOverId = -1;
    int _repeatCount = 0;
    engine::Action* _repeatAction = nullptr;  // retained
    engine::LayerColor* _dim = nullptr;
    int _membersTouched = 0;
    TouchableEffect* _toiletBeetle = nullptr;
    ShowerWindow* _showerWindow = nullptr;
    TouchableShroom* _toadstool = nullptr;
    Dingalidong* _flower1 = nullptr;
    Dingalidong* _flower2 = nullptr;
    PlayingStairs* _stairs = nullptr;
    TouchableArea* _lanternArea = nullptr;
    ZIR::Player* _mosquito = nullptr;
    bool _mosquitoBusy = false;
    bool _mosquitoLeaving = false;
    int _mosquitoSoundId = 0;
    engine::Sprite* _hand = nullptr;
    engine::Sprite* _lightRay = nullptr;  // sways from entry on
    // Cleared on destruction, so that a voice-over ending later does not reach a freed level.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class BandSceneForest2 : public BandScene {
  public:
    explicit BandSceneForest2(int level) : BandScene(level) {}
    ~BandSceneForest2() override;

    // The base's level, then the scene objects (flowers, spider, mushrooms, sign, stump...).
    bool init() override;
    // The base's entry, then the members' glows and the foreground swing.
    void onEnter() override;
    // The base's leaving, then the hints and the voice-over stop.
    void onExit() override;
    // The base's, then the glows one after another, the first voice-over and the hints.
    void afterVazuraIntro(engine::Node* sender) override;
    // The sign's touch: ends Vazura's repeating sound and says what comes next.
    virtual void onVazuraTouch(TouchableEffect* effect);

    // As level 1's; `callback` (when set) runs after the music came back.
    void playTutorialAudio(const std::string& file, const std::function<void()>& callback);
    // A spoken hint, repeated every 15 s until the Next button shows.
    void playGameplayHint();
    // The sunflower opens and closes on alternate touches.
    void onSunflowerTouch(TouchableEffect* effect);

    int getVoiceOverId() const { return _voiceOverId; }
    bool hasHintAction() const { return _hintAction != nullptr; }
    LoopingEffect* getSpider() const { return _spider; }
    TouchableEffect* getSmallMushroom() const { return _smallMushroom; }
    TouchableEffect* getBigMushroom() const { return _bigMushroom; }
    TouchableEffect* getFartingMushrooms() const { return _fartingMushrooms; }
    TouchableEffect* getSign() const { return _sign; }
    YATouchableSprite* getStump() const { return _stump; }
    TouchableEffect* getSunflower() const { return _sunflower; }
    YATouchableSprite* getFlowerA() const { return _flowerA; }
    YATouchableSprite* getFlowerB() const { return _flowerB; }

  private:
    // Runs `step` after `seconds` as the hint action (replacing a pending one).
    void setHint(float seconds);

    int _voiceOverId = -1;
    engine::Action* _hintAction = nullptr;  // retained
    LoopingEffect* _spider = nullptr;
    TouchableEffect* _smallMushroom = nullptr;
    TouchableEffect* _bigMushroom = nullptr;
    TouchableEffect* _fartingMushrooms = nullptr;
    TouchableEffect* _sign = nullptr;
    YATouchableSprite* _stump = nullptr;
    TouchableEffect* _sunflower = nullptr;
    YATouchableSprite* _flowerA = nullptr;
    YATouchableSprite* _flowerB = nullptr;
    engine::Sprite* _lightRay = nullptr;  // sways from entry on
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
