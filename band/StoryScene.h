#pragma once
// The cut-scene stories between levels: "intro", "buffer", "andy", "timmy" and "outro". A story
// is a skeletal animation cut into numbered parts; each part plays a named animation and a
// voice-over and advances when both are done, or at once on a tap or the skip button. A few of the
// level's music tracks loop underneath. After the last part the scene reports the run of parts
// ("Story Animation"), stores "firstTime" + kind = false, fades to black and goes on to the next
// scene of the story's entry in `nextScenes`. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KeyController.h"
#include "band/AppCommon.h"
#include "engine/Layer.h"

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class LayerColor;
class MenuItem;
class Node;
class Ref;
class Scene;
class Touch;
}  // namespace engine

namespace skeleton {
class SkeletonNode;
class TrackEntry;
}  // namespace skeleton

namespace vq {
class StandardButtons;
}

class StoryScene : public engine::Layer, public vq::KeyDelegate {
public:
    // Where each story leads after its last part, by index: 0 the level map, 1 band level 1,
    // 2 the main menu, 3 to 5 the runs of levels 3, 5 and 7 (part 0).
    static const std::vector<AppCommon::SceneFactory> nextScenes;

    // Seconds during which taps and skip presses advance nothing, after the enter transition and
    // after every advance.
    static constexpr float kBusySeconds = 0.4f;
    static constexpr float kCoverFadeOutSeconds = 0.2f;
    static constexpr float kCoverFadeInSeconds = 0.5f;
    static constexpr int kCoverZ = 999;
    static constexpr int kButtonBarZ = 998;
    static constexpr int kFocusZ = 10000000;

    // A new scene holding a new story `kind` (autoreleased). A kind that is not a story gives a
    // scene that plays nothing (logged). Null only when the layer cannot be initialised.
    static engine::Scene* scene(const std::string& kind);
    static StoryScene* create(const std::string& kind);

    explicit StoryScene(const std::string& kind);
    ~StoryScene() override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // Remote keys: none is handled here.
    bool keyPressed(int keyCode) override;

    // Replaces the skeleton by folder + `name` + ".json" / ".atlas" (scale 1), placed at the
    // visible centre. Without the files the story has no skeleton (logged).
    void createAnimation(const std::string& name);

    // Play one part of their story; a part beyond the story's last goes on to the next scene.
    void playIntro(int part);
    void playIntroBuffer(int part);
    void playIntroAndy(int part);
    void playIntroTimmy(int part);
    void playOutro(int part);

    // Advances to the next part unless busy (or the story is ending); then busy for 0.4 s.
    void playNextPart();
    // Advances (recording "without skip" for the part) once both animation and voice-over are done.
    void tryNextPart();
    // Ends the story and goes on to `nextScenes[index]` after the black cover has faded in. Runs
    // once per story; later calls and indices outside the table do nothing (logged).
    void doNextScene(int index);

    void onAnimReady();
    void onVOReady();
    // The first finger records "skip" for the part and advances; other fingers do nothing. Always
    // claims the touch.
    bool touchBegan(engine::Touch* touch, engine::Event* event);
    // The skip button: advances without recording anything.
    void menuHandler(engine::Ref* sender);

    // Remote-control focus on the skip button (no caller in the game).
    void enableController();
    // Activates the skip button when it is enabled.
    void simulatePressButton();

    const std::string& getKind() const { return _kind; }
    const std::string& getFolder() const { return _folder; }
    int getPart() const { return _part; }
    bool isBusy() const { return _busy; }
    bool isAnimationDone() const { return _animDone; }
    bool isVoiceOverDone() const { return _voDone; }
    int getVoiceOverId() const { return _voId; }
    const std::vector<int>& getMusicIds() const { return _musicIds; }
    const std::map<std::string, std::string>& getAttributes() const { return _attributes; }
    skeleton::SkeletonNode* getSkeleton() const { return _skeleton; }
    skeleton::TrackEntry* getCurrentEntry() const { return _entry; }
    engine::LayerColor* getCover() const { return _cover; }
    vq::StandardButtons* getButtonBar() const { return _buttonBar; }
    engine::MenuItem* getSkipButton() const { return _skipButton; }
    engine::Node* getFocus() const { return _focus; }
    engine::EventListenerTouchOneByOne* getTouchListener() const { return _listener; }
    bool isEnding() const { return _ending; }

private:
    // One part: stores it, makes the skeleton on part 1, sets `animation` on track 0 (with the
    // follow-up queued looping when given), and plays the story's voice-over of the part.
    void playPart(int part, const std::string& skeletonFile, const std::string& animation, bool loop,
                  bool doneAtOnce, const std::string& followUp = std::string());
    void playPart(int part);
    void startMusic(int level, const std::string& track, float volume);
    void startMusicLater(float delay, int level, const std::string& track, float volume);
    void record(const std::string& value);
    void endBusy();
    void stopVoiceOver();

    std::string _kind;
    int _voId = -1;
    int _part = 0;
    bool _animDone = false;
    bool _voDone = false;
    bool _busy = true;
    bool _ending = false;  // doNextScene ran: nothing advances any more
    std::vector<int> _musicIds;
    std::map<std::string, std::string> _attributes;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained
    std::string _folder = "storyscenes/";
    skeleton::SkeletonNode* _skeleton = nullptr;  // a child
    skeleton::TrackEntry* _entry = nullptr;       // owned by the skeleton
    engine::LayerColor* _cover = nullptr;         // a child
    vq::StandardButtons* _buttonBar = nullptr;    // a child
    engine::MenuItem* _skipButton = nullptr;      // in the bar
    engine::Node* _focus = nullptr;               // a child
    // Cleared when the layer dies, so a voice-over end reported late finds it gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
