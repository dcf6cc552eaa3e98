#pragma once
// The player of bugband-play: plays the whole game by touches alone, as a child would. Each frame
// it looks at the scene the game shows (which scene, where its objects stand on screen, what the
// run's course holds ahead) and gives the host the touches a child would give; the game sees only
// that input. It keeps a screenshot of every scene it passes and a line per scene in
// <out>/scenes.tsv, and ends the run on the level map once every level's two halves are finished.
// Main thread only (the host's frame hook).

#include <cstdio>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "Host.h"
#include "engine/Geometry.h"

namespace engine {
class GLView;
class Node;
class Scene;
}  // namespace engine

namespace play {

// What the game shows, as the player tells scenes apart.
struct SceneId {
    // "splash", "updater", "run", "concert", "story", "band", "menu", "levelmap", "chooser", or
    // "other".
    std::string kind;
    int level = 0;      // run, concert, band, chooser
    std::string story;  // story
    // The scene's name in the listing: "run3", "concert3", "story-buffer", "band3", "menu" ...
    std::string name() const;
    bool operator==(const SceneId& o) const { return kind == o.kind && level == o.level && story == o.story; }
    bool operator!=(const SceneId& o) const { return !(*this == o); }
};

// One scene passed, as listed in scenes.tsv.
struct ScenePassed {
    int index = 0;        // from 1, in order
    std::string name;     // SceneId::name
    long frame = 0;       // the frame it was first seen
    std::string shot;     // file name in the output folder ("" until taken)
    int finishedHalves = 0;  // stored progress when it was first seen
};

// Plays through the game (see the file comment).
class Player : public host::FrameHook {
  public:
    struct Config {
        std::string outDir;
        // Frames after which the play gives up (a scene that never ends).
        long maxFrames = 200000;
        // Seconds of one scene after which the play gives up.
        double maxSceneSeconds = 240;
        // Below 20: the play ends (completed) as soon as this many halves are stored finished.
        int untilHalves = 20;
    };
    explicit Player(const Config& config);
    ~Player() override;

    void beforeStep(long frame, host::HostInput& input) override;
    bool afterStep(long frame, engine::GLView* view) override;

    // True once the level map showed with every level's two halves finished (or the halves of
    // `untilHalves` were stored).
    bool completed() const { return _completed; }
    // Why the play stopped early ("" when it did not).
    const std::string& failure() const { return _failure; }
    const std::vector<ScenePassed>& scenes() const { return _scenes; }

    // What the running scene is, and whether the loading cover is over it.
    static SceneId identify(engine::Scene* scene, bool* covered = nullptr);

  private:
    struct Touch {
        long frame;
        int phase;  // 0 down, 1 up, 2 move
        engine::Vec2 design;
    };

    // The current scene changed (or showed for the first time).
    void enterScene(const SceneId& id, long frame);
    // The input of the frame for the scene shown.
    void act(engine::Scene* scene, long frame);
    void actBand(engine::Scene* scene, long frame);
    void actStory(engine::Scene* scene, long frame);
    void actMenu(engine::Scene* scene, long frame);
    void actLevelMap(engine::Scene* scene, long frame);
    void actChooser(engine::Scene* scene, long frame);
    void actConcert(engine::Scene* scene, long frame);
    void actRun(engine::Scene* scene, long frame);

    // A tap at a design point (down now, up two frames later).
    void tap(const engine::Vec2& design, long frame);
    // Taps the centre of `node` on screen; false when it is not on screen.
    bool tapNode(engine::Node* node, long frame);
    // A finger slid from one design point to another over 20 frames.
    void swipe(const engine::Vec2& from, const engine::Vec2& to, long frame);
    // The finger of a run's hold goes down or up (nothing when it already is).
    void hold(bool down, long frame);
    bool touchesPending() const { return !_touches.empty(); }
    // Seconds since the current scene settled (the cover gone); negative before.
    double settledSeconds(long frame) const;

    void takeShot(engine::GLView* view);
    void writeSceneLine(const ScenePassed& s);
    void fail(const std::string& why);

    Config _config;
    std::FILE* _sceneFile = nullptr;
    std::vector<ScenePassed> _scenes;
    std::deque<Touch> _touches;
    engine::GLView* _view = nullptr;

    SceneId _id;
    engine::Scene* _scene = nullptr;  // not retained: compared only
    long _enteredFrame = 0;
    long _settledFrame = -1;
    bool _shotTaken = false;
    // The scene's screenshot is asked for (taken once the frame is drawn).
    bool _wantShot = false;
    long _nextActFrame = 0;
    std::set<engine::Node*> _tapped;  // objects of the scene already tapped
    int _rounds = 0;                  // rounds of touches over a band level's objects
    bool _held = false;
    long _lessonFrame = -1;  // the frame a run's lesson began waiting, -1 outside one
    bool _leaving = false;
    bool _completed = false;
    std::string _failure;
};

}  // namespace play
