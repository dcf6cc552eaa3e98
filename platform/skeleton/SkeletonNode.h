#pragma once
// A skeletal-animation node: a skeleton of bones with slots showing atlas regions, posed from
// named animations played on numbered tracks, each track holding one current entry and a queue
// behind it, with completion listeners per entry and per node.
//
// The files and the pose are described in SkeletonData.h. After every update (and after every
// change of a track) the node poses its skeleton: the setup pose, then the current entry of each
// track in ascending track order at its track time (wrapped into the animation for one that loops,
// held at the end for one that does not; an entry still waiting for its delay applies nothing).
// It draws each slot as one textured quad of the atlas page, in slot order, tinted by the slot's
// colour and the node's colour and opacity. A file without bones draws the page picture
// stretched over the skeleton's box, centred on the node, instead.
//
// Completion: an entry completes each time its track time passes a multiple of its duration: once
// for an entry that does not loop (it then holds its last pose and stays current until replaced),
// at every loop end for one that loops; an entry of length 0 completes on its first update.
// Listeners run on the main thread inside the node's update, the entry's listener first, then the
// node-wide one, and may set or add animations on the same node. Main thread only.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/RendererTypes.h"
#include "skeleton/SkeletonData.h"

namespace engine {
class ProgramState;
class Sprite;
class Texture2D;
}  // namespace engine

namespace skeleton {

class SkeletonNode;

// One play of an animation on a track. Entries belong to their node and are never reused, so a
// kept pointer stays valid (and comparable) until the node is destroyed.
class TrackEntry {
public:
    const std::string& getAnimationName() const { return _animation->name; }
    float getDuration() const { return _animation->duration; }
    bool getLoop() const { return _loop; }
    int getTrackIndex() const { return _track; }
    // Seconds played (negative while a delayed entry on an empty track waits to start).
    float getTrackTime() const { return _time; }
    // Completions so far.
    int getCompletions() const { return _completions; }

private:
    friend class SkeletonNode;
    const Animation* _animation = nullptr;  // in the node's skeleton data
    int _track = 0;
    bool _loop = false;
    float _delay = 0;  // queued entries: seconds after the previous entry's start
    float _time = 0;
    int _completions = 0;
    std::function<void(TrackEntry*)> _listener;
};

class SkeletonNode : public engine::Node {
public:
    using CompleteListener = std::function<void(TrackEntry*)>;

    // A node on the skeleton file `jsonFile` and the atlas `atlasFile` (names resolved through the
    // search paths), its lengths and positions scaled by `scale`. Autoreleased; null (one log line
    // with the reason) when either file is missing or damaged (see `loadSkeletonData`) or a region
    // lies outside the page picture. A page picture that cannot be loaded is logged and the node
    // draws nothing.
    static SkeletonNode* createWithJsonFile(const std::string& jsonFile, const std::string& atlasFile,
                                            float scale);

    // Makes `name` the current entry of `track`, replacing the current one (which gets no further
    // completion) and emptying the track's queue. Null ("animation not found: <name>") when the
    // skeleton has no such animation; the track is then unchanged.
    TrackEntry* setAnimation(int track, const std::string& name, bool loop);
    // Queues `name` behind the last entry of `track`. It starts at the first completion of the
    // entry before it that comes at least `delay` seconds after that entry started (an entry that
    // does not loop hands over at its end or after `delay`, whichever is later); on an empty track
    // it becomes current and starts after `delay`. Null as `setAnimation`.
    TrackEntry* addAnimation(int track, const std::string& name, bool loop, float delay);

    // The listener of one entry (replaces the entry's former one); a null entry is ignored.
    void setTrackCompleteListener(TrackEntry* entry, const CompleteListener& listener);
    // The listener called for every entry's completion, after the entry's own.
    void setCompleteListener(const CompleteListener& listener) { _listener = listener; }

    // The current entry of `track`, or null.
    TrackEntry* getCurrent(int track = 0) const;
    // Empties `track` (current entry and queue); no completion is reported.
    void clearTrack(int track = 0);
    void clearTracks();

    // Factor on the time every track advances by (default 1; negative values count as 0).
    void setTimeScale(float scale) { _timeScale = scale < 0 ? 0 : scale; }
    float getTimeScale() const { return _timeScale; }

    // The skeleton's animation `name`, or null.
    const Animation* findAnimation(const std::string& name) const;
    const std::map<std::string, Animation>& getAnimations() const { return _data->animations; }
    const SkeletonData& getData() const { return *_data; }

    // The posed bones (as `SkeletonData::bones`) and slot colours (as `SkeletonData::slots`).
    const std::vector<BonePose>& getBones() const { return _pose->bones(); }
    const std::vector<Rgba>& getSlotColors() const { return _pose->slotColors(); }
    // The bone `name`'s pose, or null.
    const BonePose* findBone(const std::string& name) const;

    // The stretched page picture of a file without bones (null otherwise or when it could not be
    // loaded).
    engine::Sprite* getPage() const { return _page; }
    // The atlas page the slots are drawn from (null without slots or when it could not be loaded).
    engine::Texture2D* getTexture() const { return _texture; }

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;

    // Schedules the per-frame update (priority 0) on entry and removes it on exit.
    void onEnter() override;
    void onExit() override;
    // Advances every track by dt x the time scale, reports completions and poses the skeleton.
    void update(float dt) override;

private:
    struct Track {
        TrackEntry* current = nullptr;
        std::deque<TrackEntry*> queue;
    };

    SkeletonNode();
    ~SkeletonNode() override;
    bool initWith(const std::string& jsonFile, const std::string& atlasFile, float scale);
    bool loadPage(const std::string& atlasFile);
    // Sets the skeleton to the pose of the tracks' current entries.
    void updatePose();
    void updateQuads();
    TrackEntry* makeEntry(int track, const std::string& name, bool loop);
    void advance(int trackIndex, float dt);
    // Calls the listeners of one completion; false when a listener replaced or cleared the entry.
    bool complete(int trackIndex, TrackEntry* entry);

    std::unique_ptr<SkeletonData> _data;
    std::unique_ptr<Pose> _pose;
    std::map<int, Track> _tracks;
    std::vector<std::unique_ptr<TrackEntry>> _entries;  // every entry ever made
    CompleteListener _listener;
    float _timeScale = 1;
    engine::Sprite* _page = nullptr;       // a child
    engine::Texture2D* _texture = nullptr;  // retained
    engine::ProgramState* _programState = nullptr;  // retained
    engine::BlendFunc _blendFunc = engine::BlendFunc::ALPHA_PREMULTIPLIED;
    std::vector<engine::V3F_C4B_T2F_Quad> _quads;
    engine::QuadCommand _command;
};

}  // namespace skeleton
