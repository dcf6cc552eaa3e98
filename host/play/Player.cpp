/*
 * Plays the game by itself: it recognises the scene on screen, queues the touches that carry it
 * on, and records the scenes passed with screenshots and a table. Before a step, the handler for
 * the current scene acts and due touches are delivered. After the step, the scene is identified
 * again, per-scene state is reset if it changed, a wanted screenshot is taken, and the decision to
 * go on is made. Handlers ask for screenshots through a flag. The view pointer is set after a
 * step, and no handler acts while it is null.
 */
#include "Player.h"

#include <algorithm>
#include <cmath>

#include "HostInput.h"
#include "band/AppCommon.h"
#include "band/BandBug.h"
#include "band/BandScene.h"
#include "band/MenuScene.h"
#include "band/PlayingStairs.h"
#include "band/SelectLevelDialog.h"
#include "band/SelectLevelScene.h"
#include "band/SplashScene.h"
#include "band/StoryScene.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "band/TransitionLayer.h"
#include "band/YATouchableSprite.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "runner/RunScene.h"
#include "runner/YWLS.h"
#include "ui/MMenu.h"
#include "ui/StandardButtons.h"

namespace play {
namespace {

const char* const kTag = "play";

// The frame's fixed step in seconds.
double frameSeconds() {
    const double interval = engine::SceneRunner::getInstance()->getAnimationInterval();
    return interval > 0 ? interval : 1.0 / 60.0;
}

// Never less than one frame, so a pause cannot round down to nothing. At a step of 1/60 s, 0.6 s
// gives 36 frames.
long framesFor(double seconds) { return std::max(1L, std::lround(seconds / frameSeconds())); }

// Whether `node` and every ancestor are visible.
bool shown(const engine::Node* node) {
    // One hidden ancestor is enough to hide the node. A null node would count as shown, so callers
    // check for null first.
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// The node's own rectangle on screen, in design points.
engine::Rect worldRect(const engine::Node* node) {
    // Converts two opposite corners; the minimum and the absolute difference keep the size
    // positive when the node is mirrored. For a rotated node this is not the full bounding box,
    // but its centre is still the node's centre, which is the point tapNode touches.
    const engine::Vec2 a = node->convertToWorldSpace(engine::Vec2::ZERO);
    const engine::Vec2 b =
        node->convertToWorldSpace(engine::Vec2(node->getContentSize().width, node->getContentSize().height));
    return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// Every node under `root` (depth first, in child order) for which `pick` holds.
template <class Pick>
void collect(engine::Node* root, std::vector<engine::Node*>& out, const Pick& pick) {
    if (!root) return;
    if (pick(root)) out.push_back(root);
    for (engine::Node* child : root->getChildren()) collect(child, out, pick);
}

// Searches depth first, testing a node before its children, and returns null when nothing under
// `root` is a T.
template <class T>
T* findFirst(engine::Node* root) {
    if (!root) return nullptr;
    if (auto* t = dynamic_cast<T*>(root)) return t;
    for (engine::Node* child : root->getChildren())
        if (T* t = findFirst<T>(child)) return t;
    return nullptr;
}

// A shown, enabled menu item with `tag` anywhere under `root`.
engine::MenuItem* findButton(engine::Node* root, int tag) {
    std::vector<engine::Node*> items;
    collect(root, items, [tag](engine::Node* n) {
        auto* item = dynamic_cast<engine::MenuItem*>(n);
        return item && item->getTag() == tag && item->isEnabled() && shown(item);
    });
    // The cast needs no check because the filter above let only menu items through. With several
    // matches, the first in depth-first order is used.
    return items.empty() ? nullptr : static_cast<engine::MenuItem*>(items.front());
}

// Whether a band-level object still waits to be found by a touch.
bool notFound(engine::Node* n) {
    if (auto* e = dynamic_cast<TouchableEffect*>(n)) return !e->isCounted();
    if (auto* s = dynamic_cast<YATouchableSprite*>(n)) return !s->isCounted();
    if (auto* a = dynamic_cast<TouchableArea*>(n)) return !a->isCounted();
    if (auto* p = dynamic_cast<PlayingStairs*>(n)) return !p->isCounted();
    return false;
}

// The progress counts halves, two to a level. The handlers below read an even count as the run
// half being next and an odd one as the band half, and 20 as the end of the game.
int finishedHalves() { return AppCommon::getFinishedLevel(); }

}  // namespace

// The name also goes into screenshot file names and the table: kind "band" with level 4 gives
// "band4".
std::string SceneId::name() const {
    if (kind == "run" || kind == "concert" || kind == "band" || kind == "chooser") return kind + std::to_string(level);
    if (kind == "story") return "story-" + story;
    return kind;
}

// Looks only at the scene's direct children. An open chooser wins over whatever lies beside it, in
// either child order; otherwise the last recognised child decides. A transition layer does not
// change the identity, it only reports the scene as covered.
SceneId Player::identify(engine::Scene* scene, bool* covered) {
    SceneId id;
    id.kind = "other";
    if (covered) *covered = false;
    if (!scene) return id;
    bool dialog = false;
    for (engine::Node* child : scene->getChildren()) {
        if (dynamic_cast<TransitionLayer*>(child)) {
            if (covered) *covered = true;
        } else if (auto* chooser = dynamic_cast<SelectLevelDialog*>(child)) {
            id.kind = "chooser";
            id.level = chooser->getLevel();
            dialog = true;
        } else if (dialog) {
            continue;
        } else if (auto* band = dynamic_cast<BandScene*>(child)) {
            id.kind = "band";
            id.level = band->getLevelNum();
        } else if (auto* run = dynamic_cast<RunScene*>(child)) {
            // The concert is a screen inside the run layer, so the same scene object changes its
            // identity from run to concert when that screen is shown.
            const YWLS* concert = run->getConcertScreen();
            id.kind = concert && concert->isShown() ? "concert" : "run";
            id.level = run->getLevel();
        } else if (auto* story = dynamic_cast<StoryScene*>(child)) {
            id.kind = "story";
            id.story = story->getKind();
        } else if (dynamic_cast<MenuScene*>(child)) {
            id.kind = "menu";
        } else if (dynamic_cast<SelectLevelScene*>(child)) {
            id.kind = "levelmap";
        } else if (dynamic_cast<SplashScene*>(child)) {
            id.kind = "splash";
        } else if (dynamic_cast<UpdaterScene*>(child)) {
            id.kind = "updater";
        }
    }
    return id;
}

Player::Player(const Config& config) : _config(config) {
    const std::string path = _config.outDir + "/scenes.tsv";
    // Failing to open the table is logged but does not stop the play; writeSceneLine skips its
    // work when there is no file.
    _sceneFile = std::fopen(path.c_str(), "w");
    if (!_sceneFile)
        engine::logPrint(engine::LOG_ERROR, kTag, "cannot write %s", path.c_str());
    else
        std::fputs("index\tscene\tframe\tscreenshot\tfinished halves\n", _sceneFile);
}

Player::~Player() {
    if (_sceneFile) std::fclose(_sceneFile);
}

void Player::fail(const std::string& why) {
    // Keeps the first reason, since later failures may only follow from it.
    if (!_failure.empty()) return;
    _failure = why;
    std::printf("play: stopped: %s\n", why.c_str());
}

double Player::settledSeconds(long frame) const {
    // The -1 for a scene not settled yet lies below every waiting time the handlers compare with.
    return _settledFrame < 0 ? -1.0 : double(frame - _settledFrame) * frameSeconds();
}

// Queues a press and, two frames later, the lift. The phase codes are 0 for begin, 1 for end and 2
// for move. Delivery looks only at the front of the queue, so entries should be added in ascending
// frame order.
void Player::tap(const engine::Vec2& design, long frame) {
    _touches.push_back({frame, 0, design});
    _touches.push_back({frame + 2, 1, design});
}

bool Player::tapNode(engine::Node* node, long frame) {
    if (!node || !shown(node)) return false;
    const engine::Rect r = worldRect(node);
    const engine::Vec2 centre(r.getMidX(), r.getMidY());
    // A centre outside the visible area queues nothing and returns false, which lets the level map
    // slide the item into view instead.
    if (_view && !_view->getVisibleRect().containsPoint(centre)) return false;
    tap(centre, frame);
    return true;
}

// Spreads the movement over 20 frames. Started at frame 100, it moves at 101 to 120, the last time
// exactly onto `to`, and lifts at 121.
void Player::swipe(const engine::Vec2& from, const engine::Vec2& to, long frame) {
    constexpr int kSteps = 20;
    _touches.push_back({frame, 0, from});
    for (int i = 1; i <= kSteps; ++i)
        _touches.push_back({frame + i, 2, from + (to - from) * (float(i) / kSteps)});
    _touches.push_back({frame + kSteps + 1, 1, to});
}

// Queues a touch only when the state changes, so a handler can call it every frame with the state
// it wants.
void Player::hold(bool down, long frame) {
    if (down == _held) return;
    _held = down;
    _touches.push_back({frame, down ? 0 : 1, engine::Vec2(400, 400)});
}

void Player::beforeStep(long frame, host::HostInput& input) {
    engine::Scene* scene = engine::SceneRunner::getInstance()->getRunningScene();
    if (scene && _view && !_completed && _failure.empty()) act(scene, frame);
    // Runs after the handler, so a touch just queued for this frame is delivered before the same
    // step.
    while (!_touches.empty() && _touches.front().frame <= frame) {
        const Touch t = _touches.front();
        _touches.pop_front();
        if (!_view) continue;
        // Design points (origin bottom left) to frame pixels (origin top left).
        const engine::Rect& port = _view->getViewPortRect();
        const float top = _view->getFrameSize().height - (port.origin.y + port.size.height);
        const float x = t.design.x * _view->getScaleX() + port.origin.x;
        // With a scale of 2, a design height of 768 and no bars around the viewport, the design
        // point (400, 400) becomes (800, 736), because (768 - 400) * 2 = 736.
        const float y = (_view->getDesignResolutionSize().height - t.design.y) * _view->getScaleY() + top;
        const host::HostInput::Phase phase = t.phase == 0   ? host::HostInput::Phase::BEGIN
                                             : t.phase == 2 ? host::HostInput::Phase::MOVE
                                                            : host::HostInput::Phase::END;
        input.touch(phase, 1, x, y);
    }
}

bool Player::afterStep(long frame, engine::GLView* view) {
    _view = view;
    if (!_failure.empty()) return false;
    engine::Scene* scene = engine::SceneRunner::getInstance()->getRunningScene();
    bool covered = false;
    const SceneId id = identify(scene, &covered);
    // Both parts are needed: a new scene object may carry the same identity, and the chooser or
    // the concert can appear within the same object.
    if (id != _id || scene != _scene) {
        _scene = scene;
        enterScene(id, frame);
    }
    // The settled clock starts at the first uncovered frame and is not reset until the next scene
    // is entered.
    if (_settledFrame < 0 && !covered) _settledFrame = frame;
    if (_wantShot && !_shotTaken) takeShot(view);
    // A target below 20 ends the play as soon as it is reached. With 20, the level map ends it,
    // after its own screenshot.
    if (_config.untilHalves < 20 && finishedHalves() >= _config.untilHalves) {
        std::printf("play: %d halves finished at frame %ld\n", finishedHalves(), frame);
        _completed = true;
        return false;
    }
    if (_completed && _shotTaken) return false;
    if (frame >= _config.maxFrames) {
        fail("no end after " + std::to_string(frame) + " frames, in " + _id.name());
        return false;
    }
    // Counted from entry rather than from settling, so a transition that does not finish also runs
    // into the limit.
    if (double(frame - _enteredFrame) * frameSeconds() > _config.maxSceneSeconds) {
        fail("stuck in " + _id.name() + " since frame " + std::to_string(_enteredFrame));
        return false;
    }
    return true;
}

void Player::enterScene(const SceneId& id, long frame) {
    // The chooser closes back onto the same map: a map again is no new scene to list.
    const bool sameMap = id.kind == "levelmap" && _id.kind == "chooser";
    // Must come after `sameMap` is worked out, which needs the identity of the scene being left.
    _id = id;
    _enteredFrame = frame;
    _settledFrame = -1;
    _nextActFrame = 0;
    // These are pointers to nodes of the old scene; a new node at a reused address would otherwise
    // pass for one already touched.
    _tapped.clear();
    _rounds = 0;
    _leaving = false;
    // Touches not begun yet are dropped; the lifts of those begun still come.
    _touches.erase(std::remove_if(_touches.begin(), _touches.end(), [](const Touch& t) { return t.phase == 0; }),
                   _touches.end());
    if (_held) {
        // A finger still down from the last scene is lifted.
        _held = false;
        _touches.push_back({frame + 1, 1, engine::Vec2(400, 400)});
    }
    if (sameMap || id.kind == "other") {
        // Marking the shot as taken stops takeShot from running here, where it would overwrite the
        // picture of the last listed scene. On a map shown again it also lets the handler go on
        // without waiting for a picture.
        _shotTaken = true;
        _wantShot = false;
        return;
    }
    _shotTaken = false;
    _wantShot = false;
    ScenePassed s;
    s.index = int(_scenes.size()) + 1;
    s.name = id.name();
    s.frame = frame;
    // The count is the one at entry, so a half finished in this scene first shows in a later
    // entry.
    s.finishedHalves = finishedHalves();
    _scenes.push_back(s);
    std::printf("play: %02d %s at frame %ld (%d halves finished)\n", s.index, s.name.c_str(), frame,
                s.finishedHalves);
    std::fflush(stdout);
}

void Player::takeShot(engine::GLView* view) {
    // Set before the attempt, so a picture is tried once per scene; a failed write ends the play.
    // Scene 3 named "band1" is saved as "03-band1.png", and only that name, without the folder, is
    // stored. The table row follows success, so a scene left before its picture has no row.
    _shotTaken = true;
    if (_scenes.empty()) return;
    ScenePassed& s = _scenes.back();
    char name[96];
    std::snprintf(name, sizeof name, "%02d-%s.png", s.index, s.name.c_str());
    if (!view || !view->saveScreenshot(_config.outDir + "/" + name)) {
        fail(std::string("the screenshot ") + name + " could not be written");
        return;
    }
    s.shot = name;
    writeSceneLine(s);
}

void Player::writeSceneLine(const ScenePassed& s) {
    if (!_sceneFile) return;
    std::fprintf(_sceneFile, "%d\t%s\t%ld\t%s\t%d\n", s.index, s.name.c_str(), s.frame, s.shot.c_str(),
                 s.finishedHalves);
    // Flushed after each row, so the rows so far are in the file even if the process ends
    // abruptly.
    std::fflush(_sceneFile);
}

void Player::act(engine::Scene* scene, long frame) {
    // Other scenes wait until the queue is empty, so a tap or swipe is complete before the next
    // decision. A run must be steered every frame and cannot wait.
    if (_settledFrame < 0 || (touchesPending() && _id.kind != "run")) return;
    if (_id.kind == "band")
        actBand(scene, frame);
    else if (_id.kind == "story")
        actStory(scene, frame);
    else if (_id.kind == "menu")
        actMenu(scene, frame);
    else if (_id.kind == "levelmap")
        actLevelMap(scene, frame);
    else if (_id.kind == "chooser")
        actChooser(scene, frame);
    else if (_id.kind == "concert")
        actConcert(scene, frame);
    else if (_id.kind == "run")
        actRun(scene, frame);
    else if (_id.kind == "splash" || _id.kind == "updater")
        _wantShot = _wantShot || settledSeconds(frame) >= 0.2;
}

// A band level: every member is touched where it stands (and plays), then the level's objects
// until three are found and the Next button comes; the screenshot shows the whole band playing.
void Player::actBand(engine::Scene* scene, long frame) {
    auto* level = dynamic_cast<BandScene*>(scene->getChildByName("bandLayer"));
    if (!level || settledSeconds(frame) < 2.0 || frame < _nextActFrame || _leaving) return;
    if (engine::MenuItem* next = findButton(scene, vq::StandardButtons::kNext)) {
        if (!_shotTaken) {
            _wantShot = true;
            return;
        }
        // `_leaving` is set only when the tap was really queued; a button that cannot be reached
        // yet is tried again on the next frame.
        if (tapNode(next, frame)) _leaving = true;
        return;
    }
    // Members first, then the objects not found yet, each touched once per round.
    std::vector<engine::Node*> targets;
    for (BandBug* bug : level->getBandMembers())
        if (bug && !_tapped.count(bug)) targets.push_back(bug);
    // Objects are collected only once every member has had its touch.
    if (targets.empty()) {
        collect(level->getContentNode(), targets,
                [this](engine::Node* n) { return notFound(n) && !_tapped.count(n) && shown(n); });
    }
    for (engine::Node* target : targets) {
        // Marked before the tap is tried, so a hidden or off-screen target is passed over for this
        // round instead of holding up the others.
        _tapped.insert(target);
        if (tapNode(target, frame)) {
            _nextActFrame = frame + framesFor(0.6);
            return;
        }
    }
    // Every object had its touch: another round after a pause (a voice-over or the level's
    // tutorial may have held the first touches back).
    if (++_rounds > 8) {
        // Reached on the ninth time that nothing is left to touch, after eight pauses of two
        // seconds.
        fail("band level " + std::to_string(_id.level) + ": no Next button after every object was touched");
        return;
    }
    std::vector<engine::Node*> members;
    for (BandBug* bug : level->getBandMembers()) members.push_back(bug);
    // Members stay marked as touched, so the next round goes only to objects that are still not
    // counted.
    _tapped = std::set<engine::Node*>(members.begin(), members.end());
    _nextActFrame = frame + framesFor(2.0);
}

// A story: the screenshot after a moment, then a tap every few seconds takes it on part by part.
void Player::actStory(engine::Scene* scene, long frame) {
    if (settledSeconds(frame) < 1.5 || frame < _nextActFrame) return;
    if (!_shotTaken) {
        _wantShot = true;
        return;
    }
    (void)scene;
    tap(engine::Vec2(683, 384), frame);
    _nextActFrame = frame + framesFor(2.5);
}

// Works in two stages: it asks for the screenshot, then taps Play on a later frame. A missing
// button comes back as null, which tapNode turns down, so the search repeats each frame until the
// button is there.
void Player::actMenu(engine::Scene* scene, long frame) {
    if (settledSeconds(frame) < 1.0 || _leaving) return;
    if (!_shotTaken) {
        _wantShot = true;
        return;
    }
    if (tapNode(findButton(scene, vq::StandardButtons::kPlay), frame)) _leaving = true;
}

// The level map: at the end, its screenshot with every level finished; else the next level with
// a half to play, once the map has glided to it.
void Player::actLevelMap(engine::Scene* scene, long frame) {
    if (settledSeconds(frame) < 1.5 || frame < _nextActFrame) return;
    if (!_shotTaken) {
        _wantShot = true;
        return;
    }
    const int halves = finishedHalves();
    if (halves >= 20) {
        _completed = true;
        return;
    }
    auto* map = findFirst<SelectLevelScene>(scene);
    vq::MMenu* menu = map ? map->getLevelMenu() : nullptr;
    // Level items carry the level number as their tag: with 5 halves finished, 5 / 2 + 1 gives
    // level 3.
    engine::Node* item = menu ? menu->getChildByTag(halves / 2 + 1) : nullptr;
    if (!item) return;
    if (tapNode(item, frame)) {
        // `_leaving` is not set here, so if the map is still showing after a second, the item is
        // tapped again.
        _nextActFrame = frame + framesFor(1.0);
        return;
    }
    // Off screen: the map is slid by a finger towards it.
    const engine::Rect r = worldRect(item);
    const engine::Rect visible = _view->getVisibleRect();
    // An item beyond the right edge needs the finger to move left, hence the negative distance.
    // The swipe is centred on the view: with the middle at 683 it runs from 933 to 433. When the
    // item is not off to either side, there is no swipe, only the pause.
    const float dx = r.getMidX() > visible.getMaxX() ? -500.0f : r.getMidX() < visible.getMinX() ? 500.0f : 0.0f;
    if (dx != 0) {
        const engine::Vec2 from(visible.getMidX() - dx / 2, visible.getMidY());
        swipe(from, from + engine::Vec2(dx, 0), frame);
    }
    _nextActFrame = frame + framesFor(1.5);
}

// The half chooser: the half the stored progress says comes next.
void Player::actChooser(engine::Scene* scene, long frame) {
    if (settledSeconds(frame) < 0.8 || _leaving) return;
    auto* chooser = findFirst<SelectLevelDialog>(scene);
    if (!chooser) return;
    if (!_shotTaken) {
        _wantShot = true;
        return;
    }
    // After 4 finished halves the run of level 3 comes next; after 5, its band half.
    const bool run = finishedHalves() % 2 == 0;
    if (tapNode(run ? chooser->getRunItem() : chooser->getBandItem(), frame)) _leaving = true;
}

// The concert plays by itself and leads on; the screenshot when the curtain is up.
void Player::actConcert(engine::Scene*, long frame) {
    // Measured from entry, so time spent under a transition counts too. Setting the flag again
    // after the picture does no harm, because afterStep also checks that none was taken.
    if (double(frame - _enteredFrame) * frameSeconds() >= 5.0) _wantShot = true;
}

}  // namespace play
