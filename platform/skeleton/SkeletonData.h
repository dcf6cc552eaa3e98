#pragma once
// What a skeleton file and its atlas hold, read by one loader (`loadSkeletonData`) that refuses a
// damaged file with a reason, and the pose of a skeleton at a point of an animation.
//
// Skeleton file (JSON; members not named here are ignored):
//   "skeleton"   {"width", "height"}: the box a file without bones stretches its page over
//                (default 100 x 100).
//   "bones"      [{"name", "parent", "x", "y", "rotation", "scaleX", "scaleY"}]: the setup pose.
//                "parent" is the index of another bone (absent or -1: a root, placed in the
//                node's space); bones may come in any order, but a bone may not be its own
//                ancestor. Rotation is in degrees, positive turning clockwise on screen as the
//                engine's nodes do; y points up.
//   "slots"      [{"name", "bone", "region", "x", "y", "rotation", "scaleX", "scaleY", "color"}]:
//                drawn in this order, each the atlas region "region" at its pixel size, centred
//                on (x, y) of bone "bone" (an index), turned and scaled by the slot's own values;
//                "color" [r, g, b, a] from 0 to 1 (default white) tints it.
//   "animations" {name: {"duration", "bones", "slots"}}: "bones" [{"bone", "rotation",
//                "translation", "scale"}], each a list of keys ({"time", "angle"} for rotation,
//                {"time", "x", "y"} for the others) in time order; "slots" [{"slot", "color"}],
//                keys {"time", "color": [r, g, b, a]}. An animation lasts its "duration" when it
//                has one, else the largest "time" number anywhere inside it, else 0.
// Posing: values are interpolated linearly between keys and hold before the first and after the
// last; a rotation key is added to the bone's setup rotation, a translation key to its position,
// a scale key multiplies its scale, a colour key replaces the slot's colour.
//
// Atlas file (text, one item a line; blank lines skipped): the first line ending in ".png" or
// ".webp" names the page picture (relative to the atlas file); "region NAME: X, Y, W, H" is a
// rectangle of the page in pixels, from its top-left corner; any other "key: value" line describes
// the page ("size: W, H" bounds the regions; the rest is ignored).
//
// `loadSkeletonData` is the only way in: it refuses, with the reason in `error`, counts above the
// limits below, indexes out of range, parent cycles, slots naming regions the atlas lacks, keys out
// of time order, and numbers that are not finite once scaled.

#include <map>
#include <string>
#include <vector>

#include "engine/Mat4.h"

namespace skeleton {

// Limits of one file.
constexpr int kMaxBones = 512;
constexpr int kMaxSlots = 512;
constexpr int kMaxRegions = 4096;
constexpr int kMaxAnimations = 4096;
constexpr int kMaxKeys = 100000;       // per timeline
constexpr int kMaxPageSide = 16384;    // pixels

struct Rgba {
    float r = 1, g = 1, b = 1, a = 1;
};

struct Region {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // pixels, from the page's top-left corner
};

struct Atlas {
    std::string page;           // the picture's name as written in the atlas
    int width = 0, height = 0;  // from "size:", 0 when not given
    std::vector<Region> regions;
    // The region `name`'s index, or -1.
    int findRegion(const std::string& name) const;
};

struct BoneData {
    std::string name;
    int parent = -1;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int bone = 0;
    int region = 0;  // into `Atlas::regions`
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    float width = 0, height = 0;  // the region's size times the load scale
    Rgba color;
};

template <class V>
struct Key {
    float time = 0;
    V value{};
};

struct Vec2Value {
    float x = 0, y = 0;
};

struct BoneTimeline {
    int bone = 0;
    std::vector<Key<float>> rotation;
    std::vector<Key<Vec2Value>> translation;
    std::vector<Key<Vec2Value>> scale;
};

struct SlotTimeline {
    int slot = 0;
    std::vector<Key<Rgba>> color;
};

// One named animation of a skeleton file.
struct Animation {
    std::string name;
    float duration = 0;  // seconds
    std::vector<BoneTimeline> bones;
    std::vector<SlotTimeline> slots;
};

struct SkeletonData {
    float width = 100, height = 100;  // the box, times the load scale
    std::vector<BoneData> bones;
    std::vector<int> boneOrder;  // every bone index, parents before their children
    std::vector<SlotData> slots;
    std::map<std::string, Animation> animations;
    Atlas atlas;

    // The bone `name`'s index, or -1.
    int findBone(const std::string& name) const;
    int findSlot(const std::string& name) const;
};

// Reads a skeleton file's text and its atlas's text into `out`, lengths and positions multiplied
// by `scale` (a scale that is not positive and finite counts as 1). False, with the reason in
// `error` and `out` unspecified, for a damaged file.
bool loadSkeletonData(const std::string& json, const std::string& atlas, float scale, SkeletonData& out,
                      std::string& error);

// A bone's posed values: local ones (setup plus animation) and its transform into the node's
// space.
struct BonePose {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    engine::AffineTransform world;
};

// The posed state of one skeleton: set to the setup pose, apply animations, then work out the
// world transforms.
class Pose {
public:
    explicit Pose(const SkeletonData& data);

    void setToSetup();
    // Applies `animation` at `time` seconds (clamped to the keys' span by holding the ends).
    void apply(const Animation& animation, float time);
    // Transforms of every bone into the node's space, parents first.
    void updateWorld();

    const std::vector<BonePose>& bones() const { return _bones; }
    const std::vector<Rgba>& slotColors() const { return _slotColors; }

private:
    const SkeletonData& _data;
    std::vector<BonePose> _bones;
    std::vector<Rgba> _slotColors;
};

}  // namespace skeleton
