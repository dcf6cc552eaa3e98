#pragma once
// The run levels. `RunScene` is the layer of every run: the band's leader runs on through a
// scrolling landscape in time with the level's music, rises while the child holds the screen and
// falls when the child lets go, picks up the other band members, stars, boosts and vehicles, and
// ends on the concert screen, which leads to the band half of the level. The four level classes
// (`RunScene1` to `RunScene3` for the hand-made courses, `RunScene4` for the generated course of
// levels 4 to 10) derive from it. Main thread only.
//
// A run's course: placed nodes become triggers (`initTrigger`), the main character's contact box
// fires them once (`updateTriggers`), and `triggerCallback` turns their names ("kind_argument")
// into the run's events: members join, stars fly to the progress bar, boosts, vehicles, crashes,
// the "end" line (input locked, music into the crowd) and the "finish" line (`runEnd`).

#include <functional>
#include <string>
#include <vector>

#include "AppLifeListener.h"
#include "GameScene.h"
#include "KeyController.h"
#include "engine/Layer.h"
#include "engine/Ref.h"
#include "engine/Value.h"
#include "runner/ZIz.h"
#include "ui/BackKeyController.h"

namespace engine {
class DrawNode;
class EventListenerTouchOneByOne;
class LayerColor;
class ParticleSystem;
class Scene;
class Sprite;
class Touch;
}  // namespace engine
namespace ZIR {
class Player;
}
namespace vq {
class ContextMenu;
}

class FanLayer;
class ProgressBar;
class RunBug;
class RunChar;
class RunConductor;
class RunParalax;
class RunVehicle;
class Trigger;
class TriggerTarget;
class TutorialButton;
class TutorialWindow;
class YWLS;

// The stage at the course's end: two swinging lights, the curtain and a crowd of rocking fans. The
// run scene makes one and moves it to the "end" line.
class RunEndNode : public engine::Node {
  public:
    static RunEndNode* create();
    // The lights, the curtain and 21 fans (4 at x 0 to 150, 17 from x 800 on), all at y 0.
    bool init() override;
    // The lights swing again and every fan rocks between +2 and -2 degrees for ever.
    void startAnimation();

    engine::Sprite* getLight1() const { return light1; }
    engine::Sprite* getLight2() const { return light2; }
    engine::Sprite* getCurtain() const { return curtain; }
    const std::vector<engine::Sprite*>& getFans() const { return fans; }

  private:
    void swingLights();

    engine::Sprite* light1 = nullptr;  // children
    engine::Sprite* light2 = nullptr;
    engine::Sprite* curtain = nullptr;
    std::vector<engine::Sprite*> fans;
};

class RunScene : public vq::GameScene,
                 public vq::AppLifeListener,
                 public vq::BackKeyDelegate,
                 public vq::KeyDelegate {
  public:
    // Why a run is paused. The run stands still while any reason holds and goes on when the last
    // one clears, so one pause (the in-game menu) cannot end another (a crash, a tutorial).
    enum PauseReason : unsigned {
        PauseMenu = 1u << 0,      // the in-game menu is open
        PauseVehicle = 1u << 1,   // boarding a vehicle
        PauseCrash = 1u << 2,     // a crash sequence
        PauseTutorial = 1u << 3,  // a tutorial waits for the child
    };

    // The context menu's button types the run uses.
    static constexpr int kButtonRepeat = 1;
    static constexpr int kButtonHome = 2;
    static constexpr int kButtonHelp = 5;

    // Stored values and the wall-clock timer of a run.
    static const char* const kRunsFinishedKey;               // "runsFinished", persisted
    static const char* const kHighestHalfCompletedLevelKey;  // "highestHalfCompletedLevel", persisted
    static const char* const kRunsAbandonedKey;              // "runsAbandoned", persisted
    static const char* const kCurrentRunCrashesKey;          // "currentRunCrashes", in memory
    static const char* const kDurationTimer;                 // "runSceneDuration"

    // A new scene holding run level `level` as its child "runLayer": `RunScene1` for level 1,
    // `RunScene2` for 2, `RunScene3` for 3, `RunScene4` for 4 to 10. Null (logged) for any other
    // level or when the level cannot be made. `part` selects the generated course's variant;
    // callers pass 1, the cut-scenes 0, a restart after a fatal crash 0.
    static engine::Scene* scene(int level, int part);

    // A level's scene: makes an engine scene, runs `layer`'s initialisation and adds it. Null
    // (the layer released) when the initialisation fails. For the level classes' factories.
    static engine::Scene* sceneWith(RunScene* layer);

    ~RunScene() override;

    // The layer's initialisation: the nodes, the flash layer, the fans, the conductor, the
    // background and the world. False when a node cannot be made.
    bool init() override;

    // ---- virtual operations -------------------------------------------------------------------
    // Every key is ignored.
    bool keyPressed(int keyCode) override;
    // What a fired trigger does to the run, by its name's kind (see the file comment). Levels
    // override it and call it.
    virtual void triggerCallback(Trigger* trigger);
    // Turns one placed layout node into a course object by its name's kind: "speed" a boost,
    // "danger" an obstacle, "vehicle" a vehicle pick-up, "note2c" a star, "end" the course end,
    // anything else an invisible line (a "char" line also moves its waiting member to a quarter
    // screen before it). The caller removes the placed node.
    virtual void initTrigger(engine::Node* node);
    // Turns the children of `node` whose kind is "target" into targets ("target_particles_NAME"
    // a particle burst, "target_char_MEMBER" a waiting member) and removes the placeholders.
    virtual void initTargets(engine::Node* node);
    // Stands the run still: the chain's animations and the members' loops pause.
    virtual void onGamePause();
    // Goes on (not while a crash or a boarding runs): the chain animates again and, when running,
    // the chain members' loops play again.
    virtual void onGameResume();
    // A waiting member reached: joined to the leader, appended to the chain, its run starts.
    virtual void addRunChar(TriggerTarget* target);
    // The concert screen covers the run: everything of the run stops and goes.
    virtual void onCoveredCallback();
    // The leader crashed alone: the schedules stop and the fail animation plays.
    virtual void onFatalCrash();
    // Unschedules the run's steps ("updateParalax", "updateTriggers", "updateRunning"); levels
    // add their own keys.
    virtual void onStopSchedulers();
    // The first accepted touch: the music's clock, the chain's runs and the run's steps start.
    virtual void onRunStarted();
    // The app went to the background: an abandon is noted, sent only if the run is then left
    // without finishing; the run keeps its pause state.
    void enteredBackground() override;
    // Back in the foreground: the run goes on, so the noted abandon is dropped.
    void enteringForeground() override;
    // Presses the context menu's main button (the delegate stays disabled during a run).
    bool backPressed() override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    // The play-time check; unless paused, the world steps, the conductor's clock runs and the main
    // character rises while held.
    void update(float dt) override;

    // ---- the run ------------------------------------------------------------------------------
    // Adds `reason`; the first reason pauses the run (`onGamePause`).
    void pauseFor(PauseReason reason);
    // Clears `reason`; clearing the last one resumes the run (`onGameResume`).
    void resumeFor(PauseReason reason);
    bool isPausedFor(PauseReason reason) const { return (pauseReasons & reason) != 0; }
    unsigned getPauseReasons() const { return pauseReasons; }

    // The vehicle when the band rides one, else the first chain member, else null.
    RunChar* getMainChar() const;
    // Adds `delta` to the speed while the speed is below the cap (3 in a vehicle, else 5 above
    // level 3 and 2 in levels 1 to 3); a negative delta always applies. Returns what was added.
    float changeRunSpeed(float delta);
    // `changeRunSpeed`, then `changeMusicSpeed`.
    void changeSpeed(float delta);
    // Does nothing (the music keeps its speed).
    void changeMusicSpeed(float delta) {}
    // The speed cap of the moment.
    float speedCap() const;
    // One beat at most per call: every beat reactive within 1500 of the main character pulses.
    void doBeatReactions();
    // The running step: run clock, the leader's advance, progress, beats, the reserve's shedding,
    // the camera's easing, the vehicle's acceleration, the joins' stiffening.
    void updateRunning(float dt);
    // The camera: the course moves left so that the main character eases towards `leaderScreenX`.
    void updateParalax(float dt);
    // The contact test and the drop-off of the course behind the main character.
    void updateTriggers(float dt);
    // The scene change routine is about to replace the run: everything stops, the course goes.
    void onTransitionExitSoon();

    // The "finish" line: statistics, and after 0.8 s the progress and the concert screen.
    void runEnd();
    // The concert screen's next: level 1 to the "intro" story, every other level to its band half.
    void goToBandScene(engine::Ref* sender);
    // The in-game menu's buttons by tag: 2 home, 5 help, 1 repeat.
    void onMenuCallbacks(engine::Ref* sender);
    // The repeat button's action (also the concert screen's restart).
    void restartRun();
    // Analytics "Run Level <level> Abbandoned" with `how` ("Back Button", "Rage Quit"): the
    // duration timer's seconds / 10 (the timer is read and forgotten), the repeat count and the
    // fatal crashes.
    static void sendAbandonEvent(int level, const std::string& how);
    // The home button's exit from a run of `level`: the abandon event ("Back Button"),
    // "runsAbandoned" + 1, the level's repeat count back to 0, and the level map.
    static void leaveToLevelMap(int level);

    // The crash: from an obstacle or a bullet.
    void doFailScenario();
    // A crashed character's fail animation has ended.
    void afterCharAway(RunChar* character);

    // Touch handlers of the scene's one-by-one listener (fixed priority 1).
    bool touchBegan(engine::Touch* touch);
    void touchMoved(engine::Touch* touch);
    void touchEnded(engine::Touch* touch);

    // Remote control: moves the focus marker over focusable item `index` (0 the menu's main
    // button, 1 the hold indicator) in 0.1 s; presses it (the hold indicator toggles the hold).
    void setFocus(int index);
    void simulatePressButton(int index);
    // Draws the chain's contact boxes in red into `charsNode`, keeping the last 10.
    void debugBB();

    // ---- state --------------------------------------------------------------------------------
    int getLevel() const { return level; }
    int getPart() const { return part; }
    float getSpeed() const { return speed; }
    // Sets the speed directly (tests and test beds).
    void setSpeed(float value) { speed = value; }
    float getSpeedReserve() const { return speedReserve; }
    void setSpeedReserve(float value) { speedReserve = value; }
    float getRunClock() const { return runClock; }
    float getPixelsPerSecond() const { return pixelsPerSecond; }
    float getBpm() const { return bpm; }
    float getLeaderScreenX() const { return leaderScreenX; }
    float getCameraDivisor() const { return cameraDivisor; }
    int getStarsTotal() const { return starsTotal; }
    int getStarsCollected() const { return starsCollected; }
    bool isHeld() const { return held; }
    int getFingersDown() const { return fingersDown; }
    bool isInputEnabled() const { return inputEnabled; }
    void setInputEnabled(bool enabled) { inputEnabled = enabled; }
    bool isRunning() const { return running; }
    bool isPaused() const { return paused; }
    bool isInputLocked() const { return inputLocked; }
    bool isFailRunning() const { return failRunning; }
    bool isVehicleBoarding() const { return vehicleBoarding; }
    bool isAbandonNoted() const { return abandonNoted; }
    engine::Node* getWorldNode() const { return worldNode; }
    engine::Node* getEffectsNode() const { return effectsNode; }
    engine::Node* getHudNode() const { return hudNode; }
    engine::Node* getCharsNode() const { return charsNode; }
    engine::Node* getTriggersNode() const { return triggersNode; }
    engine::LayerColor* getFlashLayer() const { return flashLayer; }
    FanLayer* getFans() const { return fans; }
    TutorialButton* getTutorialButton() const { return tutorialButton; }
    TutorialWindow* getTutorialWindow() const { return tutorialWindow; }
    RunEndNode* getRunEndNode() const { return runEndNode; }
    ProgressBar* getProgressBar() const { return progressBar; }
    RunConductor* getConductor() const { return conductor; }
    YWLS* getConcertScreen() const { return concertScreen; }
    engine::ParticleSystem* getBoostParticles() const { return boostParticles; }
    RunParalax* getParalax() const { return paralax; }
    vq::ContextMenu* getContextMenu() const { return contextMenu; }
    ZIR::Player* getFailAnimation() const { return failAnimation; }
    engine::Sprite* getBrokenGlass() const { return brokenGlass; }
    ZIz::World* getWorld() const { return world; }
    const engine::RefVector<RunBug>& getChain() const { return chain; }
    const engine::RefVector<Trigger>& getTriggers() const { return triggers; }
    // Each entry is a `BeatReactive` node.
    const engine::RefVector<engine::Node>& getBeatReactives() const { return beatReactives; }
    // The targets not fired yet, by name ("target_char_bass" ...).
    TriggerTarget* getTarget(const std::string& name) const;
    size_t getTargetCount() const { return targets.size(); }
    RunVehicle* getVehicle() const { return vehicle; }
    engine::Node* getInteractions() const { return interactions; }
    engine::EventListenerTouchOneByOne* getTouchListener() const { return touchListener; }
    // Run on every accepted touch (nothing in the game adds one).
    void addTouchHook(std::function<void()> hook) { touchHooks.push_back(std::move(hook)); }

  protected:
    RunScene(int level, int part);

    // Puts `trigger` on the course: a child of `triggersNode` (at `z`), tested for contact, and a
    // beat reactive when `beat`.
    void addToCourse(Trigger* trigger, bool beat, int z = 0);
    // Removes `trigger` from the contact list and the beat reactives (it stays a child).
    void forgetTrigger(Trigger* trigger);
    // The course end at x `endX`: the stage, ten stars and the "end" and "finish" lines.
    void placeCourseEnd(float endX);
    // Turns every child of `interactions` whose x is at most `maxX` into a course object (in child
    // order) and removes it from the layout. For the hand-made levels' lazy layout.
    void placeLayoutUpTo(float maxX);
    // `placeLayoutUpTo` the main character's x + the visible width + `pixelsPerSecond`: the reach
    // of the hand-made levels' lazy layout.
    void layOutAhead();
    // Files a member that waits on the course under `name` in the targets.
    void addTarget(const std::string& name, TriggerTarget* target);
    // Boards the band onto a new vehicle of `kind` (one of the four), with the flash and the pause
    // of the boarding.
    void boardVehicle(const std::string& kind);
    // The leader's character name for the level ("voice" in levels 1 and 2, else "guitar").
    std::string leaderName() const;

    int level;
    int part;
    engine::Node* worldNode = nullptr;
    engine::Node* effectsNode = nullptr;
    engine::LayerColor* flashLayer = nullptr;
    FanLayer* fans = nullptr;
    engine::Node* hudNode = nullptr;
    TutorialButton* tutorialButton = nullptr;
    TutorialWindow* tutorialWindow = nullptr;
    RunEndNode* runEndNode = nullptr;
    ProgressBar* progressBar = nullptr;
    RunConductor* conductor = nullptr;  // owned
    YWLS* concertScreen = nullptr;
    engine::ParticleSystem* boostParticles = nullptr;
    RunParalax* paralax = nullptr;
    engine::Node* charsNode = nullptr;
    engine::Node* triggersNode = nullptr;
    ZIz::World* world = nullptr;  // owned with every point and join listed in it
    engine::RefVector<RunBug> chain;
    engine::RefVector<Trigger> triggers;
    engine::RefVector<engine::Node> beatReactives;
    std::vector<std::pair<std::string, engine::RefPtr<TriggerTarget>>> targets;
    RunVehicle* vehicle = nullptr;         // retained while set
    engine::Node* interactions = nullptr;  // retained while set
    float speed = 1.0f;
    float speedReserve = 0;
    float pixelsPerSecond = 300;
    float bpm = 120;
    float lastBeatTime = 0;
    float runClock = 0;
    float leaderScreenX = 550;
    float cameraDivisor = 700;
    int starsTotal = 0;
    int starsCollected = 0;
    bool held = false;
    bool inputEnabled = true;
    bool running = false;
    bool paused = false;
    bool inputLocked = false;
    bool failRunning = false;
    bool vehicleBoarding = false;
    std::vector<std::function<void()>> touchHooks;
    vq::ContextMenu* contextMenu = nullptr;
    ZIR::Player* failAnimation = nullptr;
    engine::Sprite* brokenGlass = nullptr;

  private:
    void flyStar(Trigger* trigger);
    // After the crash's shake: the vehicle or the last member is lost.
    void crashStep();
    void removeTouchListener();
    void showHoldLook(bool touched);

    unsigned pauseReasons = 0;
    // Fingers on the screen (a hold lasts while any is down).
    int fingersDown = 0;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    // A trip to the background noted an abandon, sent if the run is then left unfinished.
    bool abandonNoted = false;
    // A scene change was asked (home, repeat, next, the restart after a fatal crash).
    bool leaving = false;
    // The run reached its finish line: no abandon is sent any more.
    bool finished = false;
    engine::Sprite* focusMarker = nullptr;
    int focusIndex = -1;
    std::vector<engine::DrawNode*> debugBoxes;
};

// The first-launch update layer: downloads the language's content (not for "zh"), then goes to
// run level 1.
class UpdaterScene : public engine::Layer {
  public:
    static UpdaterScene* create();
    void onEnter() override;
    // After 0.2 s replaces the running scene with run level 1 (directly, not behind the cover).
    void continueToGame();
};
