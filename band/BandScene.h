#pragma once
// BandScene: the base layer of the ten band levels. It reads the level file and the band animation
// file, lays out the background pictures, creates one band member per entry of the level's
// "bugs", starts the backing track and every muted member loop in one synchronised group, counts
// discoveries every 0.25 s and, at three, stores the band half as finished and flies the Next
// button in. It owns the context menu (home, repeat), the button bar with the Next button, the
// Vazura intro and repeating sound, the zoom of the scene content, the analytics of the band half
// and the choice of the next scene. Level classes derive from it, call its init and entry first
// and add their own objects to the content node. Main thread only.

#include <map>
#include <string>
#include <vector>

#include "AppLifeListener.h"
#include "GameScene.h"
#include "core/KeyController.h"
#include "ui/BackKeyController.h"

namespace engine {
class Action;
class EventListenerTouchOneByOne;
class MenuItem;
class Node;
class Ref;
class Scene;
class Sprite;
}  // namespace engine
namespace ZIR {
class Player;
}
namespace vq {
class ContextMenu;
class StandardButtons;
}  // namespace vq
class BandBug;
class Glowable;
class Timestretchable;

class BandScene : public vq::GameScene,
                  public vq::BackKeyDelegate,
                  public vq::AppLifeListener,
                  public vq::KeyDelegate {
  public:
    // A new scene holding band level `level` (1 to 10), initialised, as its child "bandLayer";
    // null (logged) for any other number or when the level cannot be initialised.
    static engine::Scene* scene(int level);
    // An autoreleased, initialised layer of the level's own class; null outside 1 to 10 or when
    // the level cannot be initialised.
    static BandScene* create(int level);

    explicit BandScene(int level);
    // Stops every loop owner's loop.
    ~BandScene() override;

    // Builds the level from its level file (see the class comment).
    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    // Stops the level's sounds and timers and drops its listeners and delegates.
    void onExit() override;

    virtual int getLevelNum() const { return _level; }
    // The application went to the background: the abandonment event ("Rage Quit").
    void enteredBackground() override;
    // Back to the level map (reached only when the back-key delegate is enabled again).
    bool backPressed() override;
    // Handles no key.
    bool keyPressed(int keyCode) override;
    // End of the Vazura intro: hides it and switches the scene touch listener off.
    virtual void afterVazuraIntro(engine::Node* sender);
    // The level is finished: stores the band half and flies the Next button in (once, while the
    // button is invisible).
    virtual void showNextButton();

    // The synchronised start of the backing track and every loop owner's loop.
    void startAudio(float delay);
    // Every audible loop and the backing track to `volume` (ducking around voice-overs).
    void setLoopingAudioVolume(float volume);
    // Ends the repeating Vazura sound.
    void onVazuraTouch(engine::Node* node);
    // The background of `file` gets `scale` and eases back to 1 over 2 s.
    void introScale(const std::string& file, float scale);
    // The background of `file` gets `a`, then swings for ever to 1 and to `b`, 2 s each way.
    void loopScale(const std::string& file, float a, float b);
    // Reads the discovery counters; three discoveries that are not band members finish the level.
    void checkEasterEggsClicked(float dt);
    void doVazuraSound();
    void doVazuraIntro();

    // Remote-control focus (nothing drives it in the game). Direction -1/-2 sorts by x, -3/-4 by
    // y; -2 and -3 give the next entry, -1 and -4 the previous, wrapping. -1 for an empty list.
    int nextIndex(int index, int direction);
    void setFocus(int index);
    void simulatePressButton(int index);
    // Orders of the focus list; the Next button counts half the design size further right / up.
    bool compareX(engine::Node* a, engine::Node* b) const;
    bool compareY(engine::Node* a, engine::Node* b) const;

    // Level objects that own a loop or a glow, and extra sound ids stopped when the level is left.
    void addLoopOwner(Timestretchable* owner) { _loopOwners.push_back(owner); }
    void addGlowOwner(Glowable* owner) { _glowOwners.push_back(owner); }
    void addExtraEffectId(int id) { _extraEffectIds.push_back(id); }

    int level() const { return _level; }
    engine::Node* getContentNode() const { return _content; }
    const std::string& getLevelName() const { return _levelName; }
    const std::string& getPictureFolder() const { return _pictureFolder; }
    const std::string& getAnimationFolder() const { return _animationFolder; }
    const std::string& getSoundFolder() const { return _soundFolder; }
    const std::string& getEffectsFolder() const { return _effectsFolder; }
    const std::string& getTracksFolder() const { return _tracksFolder; }
    const std::vector<BandBug*>& getBandMembers() const { return _bandMembers; }
    const std::vector<Timestretchable*>& getLoopOwners() const { return _loopOwners; }
    const std::vector<Glowable*>& getGlowOwners() const { return _glowOwners; }
    const std::vector<int>& getExtraEffectIds() const { return _extraEffectIds; }
    // The background sprite of `file`, or null.
    engine::Sprite* getBackground(const std::string& file) const;
    const std::map<std::string, engine::Sprite*>& getBackgrounds() const { return _backgrounds; }
    vq::ContextMenu* getContextMenu() const { return _contextMenu; }
    vq::StandardButtons* getButtonBar() const { return _buttonBar; }
    engine::MenuItem* getNextButton() const { return _nextButton; }
    ZIR::Player* getVazuraIntro() const { return _vazuraIntro; }
    engine::EventListenerTouchOneByOne* getSceneTouchListener() const { return _sceneListener; }
    int getBackingTrackId() const { return _backingTrackId; }
    int getVazuraSoundId() const { return _vazuraSoundId; }
    bool hasVazuraAction() const { return _vazuraAction != nullptr; }
    const std::vector<engine::Node*>& getFocusList() const { return _focusList; }

    // The scene that follows finished band level `level` (story scenes after 2, 4, 6 and the last
    // level, the next run level otherwise).
    static engine::Scene* nextSceneAfter(int level);

    // The context menu's buttons, by the sender's tag: 2 home (back to the level map), 1 repeat.
    void onMenuCallbacks(engine::Ref* sender);
    // The Next button (tag 3010): leaves for the next scene.
    void onStandardButtonsTouch(engine::Ref* sender);

  protected:
    // The content zooms to 1.2 over 1 s as the level is left.
    void zoomOut();
    // The "Abbandoned" event with "How" = `how`.
    void reportAbandoned(const std::string& how);

    int _level;
    engine::Node* _content = nullptr;  // retained
    ZIR::Player* _vazuraIntro = nullptr;
    engine::EventListenerTouchOneByOne* _sceneListener = nullptr;  // retained while registered
    std::string _levelName;
    std::string _pictureFolder, _animationFolder, _soundFolder, _effectsFolder, _tracksFolder;
    std::vector<Timestretchable*> _loopOwners;
    std::vector<int> _extraEffectIds;
    std::map<std::string, engine::Sprite*> _backgrounds;
    std::vector<BandBug*> _bandMembers;
    std::vector<Glowable*> _glowOwners;
    vq::ContextMenu* _contextMenu = nullptr;
    vq::StandardButtons* _buttonBar = nullptr;
    engine::MenuItem* _nextButton = nullptr;
    engine::Action* _vazuraAction = nullptr;  // retained
    int _vazuraSoundId = -1;
    int _backingTrackId = -1;
    std::vector<engine::Node*> _focusList;
    engine::Node* _focusMarker = nullptr;
};
