#pragma once

// Reader of the scene editor's JSON export: the animated objects (by animation type) and the
// static pictures of one scene. Main thread only; no engine state is touched.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/Color.h"

namespace json {
class Struct;
class Value;
}  // namespace json

namespace ObjectsData {

// One animated object of the scene; `type` is one of DataLoader::Type.
struct AnimatedObject {
    std::string path;
    float x = 0, y = 0;
    float rotation = 0;
    float scaleX = 1, scaleY = 1;
    float delay = 0, delayDelta = 0;
    int type = 0;
};

// One static picture of the scene.
struct StaticObject {
    std::string path;
    float x = 0, y = 0;
    float anchorX = 0, anchorY = 0;
    float scaleX = 1, scaleY = 1;
    float rotation = 0;
    engine::Color3B color = engine::Color3B::WHITE;
    int userData = 5;
    bool flipX = false;
};

// Everything read from one file: the animated objects by type (index 0..3) and the statics.
struct DataResult {
    std::array<std::vector<AnimatedObject>, 4> animated;
    std::vector<StaticObject> statics;
};

}  // namespace ObjectsData

class DataLoader {
  public:
    using DataResult = ObjectsData::DataResult;

    enum Type : int { IDLE = 0, IDLE_TOUCH = 1, IDLE_DELAY_TOUCH = 2, DELAY_TOUCH = 3 };

    // Reads the JSON file at `path` (looked up through the engine's search paths). An unreadable
    // or missing file gives an empty result (logged). Malformed JSON throws json::error; a
    // missing key json::key_error; a value of the wrong kind json::bad_cast.
    static DataResult parseJsonFile(const std::string& path);
    // The same from JSON text already in memory.
    static DataResult parseJsonText(const std::string& text);

    // Walks root["Content"]["Content"]["ObjectData"]["Children"] (must be an array, else
    // json::bad_cast naming "Array") and appends what it finds to `result`.
    static void parseData(const json::Struct& root, DataResult& result);
    // One "SingleNodeObjectData" child; an object whose type is outside 0..3 is dropped.
    static void parseAnimation(const json::Struct& object, DataResult& result);
    // "path:..;type:..;delay:..;delay_delta:.." with any white space; unknown keys ignored.
    static void parseUserData(const std::string& text, ObjectsData::AnimatedObject& object);
    static void parseValue(const std::string& key, const std::string& value, ObjectsData::AnimatedObject& object);
    // (R, G, B) cut to 8 bits when "R" is present, else white.
    static engine::Color3B parseColor(const json::Struct& object);
    // "a,b" -> (a, b) as whole numbers; missing or unreadable pieces read as 0.
    static std::pair<int, int> parseInterval(const std::string& text);
    // "a,b,c,d" -> [(a, b), (c, d)]; a single piece left over is ignored.
    static std::vector<std::pair<int, int>> parseIntervals(const std::string& text);
    // "IDLE" 0, "IDLE_TOUCH" 1, "IDLE_DELAY_TOUCH" 2, "DELAY_TOUCH" 3; anything else 0.
    static int getType(const std::string& text);
};
