/*
 * Flattens a scene's JSON tree into plain records. The text goes through json::Unmarshaller, then
 * parseData walks the tree, handing animated children to parseAnimation and reading sprites
 * itself. Animated objects carry extra settings in a "key:value;" string, which parseUserData cuts
 * up and parseValue applies. There is no shared state: results are added to the DataResult passed
 * along. Required keys are read with object[key], which throws when they are absent, optional ones
 * with get() and a default.
 */
#include "ui/DataLoader.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "json/Cast.h"
#include "json/Pool.h"
#include "json/Unmarshaller.h"
#include "json/Value.h"

namespace {

const char* kTag = "DataLoader";

const json::Struct& member(const json::Struct& object, const char* key) {
    return json::cast::Struct(object[key]);
}

float number(const json::Struct& object, const char* key) {
    return static_cast<float>(json::cast::Double(object[key]));
}

// Only an absent key gives the fallback; a present value of the wrong kind still throws.
float numberOr(const json::Struct& object, const char* key, float fallback) {
    const json::Value* v = object.get(key);
    return v ? static_cast<float>(json::cast::Double(*v)) : fallback;
}

// std::getline yields nothing after a final separator, so "1,2," gives two pieces, while "1,,2"
// gives three unless dropEmpty removes the middle one.
std::vector<std::string> split(const std::string& text, char sep, bool dropEmpty) {
    std::vector<std::string> parts;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, sep)) {
        if (dropEmpty && piece.empty()) continue;
        parts.push_back(piece);
    }
    return parts;
}

int wholeNumber(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

DataLoader::DataResult DataLoader::parseJsonFile(const std::string& path) {
    auto* files = engine::FileUtils::getInstance();
    const std::string full = files->fullPathForFilename(path);
    if (full.empty() || !files->isFileExist(full)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "cannot read scene file '%s'", path.c_str());
        return DataResult();
    }
    return parseJsonText(files->getStringFromFile(full));
}

DataLoader::DataResult DataLoader::parseJsonText(const std::string& text) {
    DataResult result;
    std::istringstream in(text);
    if (!in) return result;
    // root refers into the parsed tree, so pool has to live until parseData is done. DataResult
    // holds copies of the strings and numbers and can outlive both.
    json::Pool pool;
    json::Unmarshaller reader(in);
    const json::Struct& root = reader.unmarshall(pool);
    parseData(root, result);
    return result;
}

// Visits direct children only, in file order, without descending further. If one throws, the
// objects before it are already in result.
void DataLoader::parseData(const json::Struct& root, DataResult& result) {
    const json::Struct& objectData = member(member(member(root, "Content"), "Content"), "ObjectData");
    const json::Value& children = objectData["Children"];
    if (children.type() != json::Value::ArrayType) throw json::bad_cast(children.typeName(), "Array");
    for (const json::Value* item : static_cast<const json::Array&>(children)) {
        const json::Struct& child = json::cast::Struct(*item);
        const json::Value* ctype = child.get("ctype");
        const std::string kind = ctype ? json::cast::String(*ctype) : std::string();
        if (kind == "SingleNodeObjectData") {
            parseAnimation(child, result);
        } else if (kind == "SpriteObjectData") {
            // A sprite without VisibleForFrame counts as visible; only an explicit false drops it.
            const json::Value* visible = child.get("VisibleForFrame");
            if (visible && !json::cast::Bool(*visible)) continue;
            ObjectsData::StaticObject s;
            s.path = json::cast::String(member(child, "FileData")["Path"]);
            const json::Struct& pos = member(child, "Position");
            s.x = number(pos, "X");
            s.y = number(pos, "Y");
            // The anchor's numbers are stored under ScaleX and ScaleY, not X and Y; a missing one
            // is 0.
            if (const json::Value* anchor = child.get("AnchorPoint")) {
                const json::Struct& a = json::cast::Struct(*anchor);
                s.anchorX = numberOr(a, "ScaleX", 0);
                s.anchorY = numberOr(a, "ScaleY", 0);
            }
            const json::Struct& scale = member(child, "Scale");
            s.scaleX = number(scale, "ScaleX");
            s.scaleY = number(scale, "ScaleY");
            s.rotation = numberOr(child, "RotationSkewX", 0);
            if (const json::Value* color = child.get("CColor")) s.color = parseColor(json::cast::Struct(*color));
            // A number here, unlike the settings string of animated objects; when absent,
            // StaticObject's default of 5 stays.
            if (const json::Value* user = child.get("UserData"))
                s.userData = static_cast<int>(json::cast::Int(*user));
            if (const json::Value* flip = child.get("FlipX")) s.flipX = json::cast::Bool(*flip);
            result.statics.push_back(std::move(s));
        }
        // Buttons and other kinds are not part of the result.
    }
}

void DataLoader::parseAnimation(const json::Struct& object, DataResult& result) {
    ObjectsData::AnimatedObject a;
    a.path = json::cast::String(object["Name"]);
    const json::Struct& pos = member(object, "Position");
    a.x = number(pos, "X");
    a.y = number(pos, "Y");
    const json::Struct& scale = member(object, "Scale");
    a.scaleX = number(scale, "ScaleX");
    a.scaleY = number(scale, "ScaleY");
    a.rotation = numberOr(object, "RotationSkewX", 0);
    // Comes after path was set from Name, so a "path" setting replaces it. The UserData key is
    // required here, though none of its settings is.
    parseUserData(json::cast::String(object["UserData"]), a);
    if (a.type < 0 || a.type > 3) return;
    result.animated[static_cast<size_t>(a.type)].push_back(std::move(a));
}

// "type: IDLE_TOUCH; delay: 1.5;" is first squeezed to "type:IDLE_TOUCH;delay:1.5;" and then gives
// two pieces, setting type 1 and delay 1.5. White space inside a value is lost too.
void DataLoader::parseUserData(const std::string& text, ObjectsData::AnimatedObject& object) {
    std::string compact;
    // isspace is undefined for negative values, which bytes of UTF-8 text can have as plain char,
    // hence the cast.
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
    for (const std::string& piece : split(compact, ';', true)) {
        const size_t colon = piece.find(':');
        if (colon == std::string::npos) {
            parseValue(piece, std::string(), object);
            continue;
        }
        // The first colon separates, so a value may itself contain colons.
        parseValue(piece.substr(0, colon), piece.substr(colon + 1), object);
    }
}

// Repeated keys overwrite, so the last one wins; a delay that is no number becomes 0.
void DataLoader::parseValue(const std::string& key, const std::string& value, ObjectsData::AnimatedObject& object) {
    if (key == "path") {
        object.path = value;
    } else if (key == "type") {
        object.type = getType(value);
    } else if (key == "delay") {
        object.delay = std::strtof(value.c_str(), nullptr);
    } else if (key == "delay_delta") {
        object.delayDelta = std::strtof(value.c_str(), nullptr);
    }
}

engine::Color3B DataLoader::parseColor(const json::Struct& object) {
    if (!object.hasKey("R")) return engine::Color3B::WHITE;
    // An absent G or B counts as 0, and larger values wrap: 300 becomes 44.
    auto byte = [&](const char* key) {
        const json::Value* v = object.get(key);
        return static_cast<uint8_t>(v ? json::cast::Int(*v) : 0);
    };
    return engine::Color3B(byte("R"), byte("G"), byte("B"));
}

std::pair<int, int> DataLoader::parseInterval(const std::string& text) {
    const std::vector<std::string> parts = split(text, ',', false);
    return {parts.size() > 0 ? wholeNumber(parts[0]) : 0, parts.size() > 1 ? wholeNumber(parts[1]) : 0};
}

std::vector<std::pair<int, int>> DataLoader::parseIntervals(const std::string& text) {
    const std::vector<std::string> parts = split(text, ',', false);
    std::vector<std::pair<int, int>> pairs;
    // The test is i + 1 < size because size() - 1 would wrap to a huge number for an empty list.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(wholeNumber(parts[i]), wholeNumber(parts[i + 1]));
    return pairs;
}

int DataLoader::getType(const std::string& text) {
    if (text == "IDLE_TOUCH") return IDLE_TOUCH;
    if (text == "IDLE_DELAY_TOUCH") return IDLE_DELAY_TOUCH;
    if (text == "DELAY_TOUCH") return DELAY_TOUCH;
    return IDLE;
}
