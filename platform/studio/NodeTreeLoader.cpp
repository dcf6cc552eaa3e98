/*
 * Turns the bytes of a JSON layout into a tree of engine nodes. Both public entry points pass
 * their bytes to `loadData`, which checks encoding, JSON syntax, "format", "version" and "root" in
 * that order and stops at the first failure with one log line and null. A `Builder` then walks the
 * root object recursively, creating a node, setting its properties and adding each child once the
 * child's own subtree is built. Its typed readers log a bad value and return the default, so a
 * wrong property costs only that property, while nesting beyond the limit refuses the whole tree.
 */
#include "studio/NodeTreeLoader.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Sprite.h"

namespace studio {

// The header's `extern` declaration gives this const pointer external linkage, so the writer emits
// the very string `loadData` compares against.
const char* const kNodeTreeFormat = "vq-node-tree";

namespace {

const char* const kTag = "studio";

using Json = rapidjson::Value;

// True when `data` holds no NUL byte and is well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF). The designers' binary layouts fail here.
bool isText(const std::vector<unsigned char>& data) {
    const size_t n = data.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = data[i];
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more;
        unsigned cp;
        unsigned minimum;
        // `minimum` is the smallest value that needs this length. C0, C1 and bytes above F4 match
        // no branch, as they could only start overlong forms or values above U+10FFFF; a stray
        // continuation byte (80..BF) fails here too.
        if (c >= 0xC2 && c <= 0xDF) more = 1, cp = c & 0x1F, minimum = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) more = 2, cp = c & 0x0F, minimum = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) more = 3, cp = c & 0x07, minimum = 0x10000;
        else return false;
        if (i + more >= n) return false;  // cut off by the end
        for (size_t k = 1; k <= more; ++k) {
            const unsigned b = data[i + k];
            if ((b & 0xC0) != 0x80) return false;
            // Each continuation byte adds six low bits. E2 82 AC starts with cp = 2, then gives 2
            // * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        // Catches what the lead byte alone cannot show: E0 80 80 decodes to 0, below its minimum
        // 0x800, and ED A0 80 decodes to the surrogate D800.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

// Reads one node object; logs under the file's name.
class Builder {
public:
    explicit Builder(const std::string& name) : _name(name) {}

    // A new autoreleased node for `object`, its children added; null only when nesting is too deep.
    engine::Node* build(const Json& object, int depth) {
        // Tested before any node is made. `build` recurses on the call stack, so this limit is
        // what bounds it; the iterative parser accepts deeper input.
        if (depth > NodeTreeLoader::kMaxDepth) {
            engine::logPrint(engine::LOG_ERROR, kTag, "NodeTreeLoader: %s: nodes nested deeper than %d levels",
                             _name.c_str(), NodeTreeLoader::kMaxDepth);
            return nullptr;
        }
        const std::string type = string(object, "type", "Node");
        engine::Node* node = nullptr;
        engine::Sprite* sprite = nullptr;
        if (type == "Sprite") {
            sprite = makeSprite(object);
            node = sprite;
        } else {
            if (type != "Node")
                engine::logPrint(engine::LOG_WARN, kTag, "NodeTreeLoader: %s: unknown type \"%s\" read as a plain node",
                                 _name.c_str(), type.c_str());
            node = engine::Node::create();
        }

        node->setName(string(object, "name", ""));
        node->setTag(integer(object, "tag", -1));
        node->setPosition(number(object, "x", 0), number(object, "y", 0));
        node->setScaleX(number(object, "scaleX", 1));
        node->setScaleY(number(object, "scaleY", 1));
        node->setRotationSkewX(number(object, "rotationSkewX", 0));
        node->setRotationSkewY(number(object, "rotationSkewY", 0));
        // Applied after the skews, so it wins over both: "rotationSkewX" 10 with "rotation" 30
        // ends at 30 on both axes. Without the `HasMember` test, the fallback would copy the X
        // skew over a different Y skew in files that have no "rotation".
        if (object.HasMember("rotation")) node->setRotation(number(object, "rotation", node->getRotationSkewX()));
        const float anchorDefault = sprite ? 0.5f : 0.0f;
        node->setAnchorPoint(engine::Vec2(number(object, "anchorX", anchorDefault), number(object, "anchorY", anchorDefault)));
        // The size is touched only when the file names it, so a sprite otherwise keeps its
        // picture's size. One key alone leaves the other side as it is: a 100 x 50 picture with
        // "width" 200 becomes 200 x 50.
        if (object.HasMember("width") || object.HasMember("height")) {
            const engine::Size current = node->getContentSize();
            node->setContentSize(engine::Size(number(object, "width", current.width), number(object, "height", current.height)));
        }
        node->setLocalZOrder(integer(object, "z", 0));
        node->setVisible(boolean(object, "visible", true));
        // Read as an int and clamped before the narrowing cast: 300 becomes 255, where the cast
        // alone would wrap it to 44.
        int opacity = integer(object, "opacity", 255);
        if (opacity < 0 || opacity > 255) {
            engine::logPrint(engine::LOG_WARN, kTag, "NodeTreeLoader: %s: opacity %d outside 0..255", _name.c_str(),
                             opacity);
            opacity = opacity < 0 ? 0 : 255;
        }
        node->setOpacity(static_cast<uint8_t>(opacity));
        if (sprite) {
            sprite->setFlippedX(boolean(object, "flipX", false));
            sprite->setFlippedY(boolean(object, "flipY", false));
        }

        auto children = object.FindMember("children");
        if (children != object.MemberEnd()) {
            if (!children->value.IsArray()) {
                wrongKind("children", "an array");
            } else {
                for (const Json& child : children->value.GetArray()) {
                    if (!child.IsObject()) {
                        engine::logPrint(engine::LOG_WARN, kTag, "NodeTreeLoader: %s: a child that is not an object skipped",
                                         _name.c_str());
                        continue;
                    }
                    engine::Node* c = build(child, depth + 1);
                    // The level that hit the limit has already logged, so the callers only pass
                    // the null up. The nodes built so far are autoreleased and need no cleanup
                    // here.
                    if (!c) return nullptr;  // too deep: the whole file is refused
                    node->addChild(c, c->getLocalZOrder());
                }
            }
        }
        return node;
    }

private:
    // A sprite without a usable picture still becomes a node, so its name, position and children
    // survive in the tree.
    engine::Sprite* makeSprite(const Json& object) {
        const std::string file = string(object, "file", "");
        if (file.empty()) {
            engine::logPrint(engine::LOG_WARN, kTag, "NodeTreeLoader: %s: sprite without \"file\"; an empty sprite",
                             _name.c_str());
            return engine::Sprite::create();
        }
        if (engine::Sprite* s = engine::Sprite::create(file)) return s;
        engine::logPrint(engine::LOG_WARN, kTag, "NodeTreeLoader: %s: picture \"%s\" missing; an empty sprite",
                         _name.c_str(), file.c_str());
        return engine::Sprite::create();
    }

    // Only logs; the calling reader returns the default itself.
    void wrongKind(const char* key, const char* kind) {
        engine::logPrint(engine::LOG_WARN, kTag, "NodeTreeLoader: %s: \"%s\" is not %s; default used", _name.c_str(), key,
                         kind);
    }

    std::string string(const Json& o, const char* key, const char* def) {
        auto it = o.FindMember(key);
        if (it == o.MemberEnd()) return def;
        if (!it->value.IsString()) {
            wrongKind(key, "a string");
            return def;
        }
        return std::string(it->value.GetString(), it->value.GetStringLength());
    }

    float number(const Json& o, const char* key, float def) {
        auto it = o.FindMember(key);
        if (it == o.MemberEnd()) return def;
        if (!it->value.IsNumber()) {
            wrongKind(key, "a number");
            return def;
        }
        const double d = it->value.GetDouble();
        // Checked before the cast, since converting a double outside float's range is undefined
        // behaviour. A value such as 1e300 is logged and replaced by the default.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
            wrongKind(key, "a number in range");
            return def;
        }
        return static_cast<float>(d);
    }

    int integer(const Json& o, const char* key, int def) {
        auto it = o.FindMember(key);
        if (it == o.MemberEnd()) return def;
        if (it->value.IsInt()) return it->value.GetInt();
        // Accepts whole numbers written as decimals: 3.0 reads as 3, while 3.5 and 3e9 (above the
        // int maximum) fall through to the warning. The range test must come before the cast,
        // which is undefined outside int's range.
        if (it->value.IsNumber()) {
            const double d = it->value.GetDouble();
            if (std::isfinite(d) && d == std::floor(d) && d >= std::numeric_limits<int>::min() &&
                d <= std::numeric_limits<int>::max())
                return static_cast<int>(d);
        }
        wrongKind(key, "a whole number");
        return def;
    }

    bool boolean(const Json& o, const char* key, bool def) {
        auto it = o.FindMember(key);
        if (it == o.MemberEnd()) return def;
        if (!it->value.IsBool()) {
            wrongKind(key, "true or false");
            return def;
        }
        return it->value.GetBool();
    }

    // A reference, not a copy: the string must outlive the builder, as it does in `loadData`.
    const std::string& _name;
};

// Lets `loadData` log a reason and return null in a single statement.
engine::Node* refuse(const std::string& name, const char* reason) {
    engine::logPrint(engine::LOG_ERROR, kTag, "NodeTreeLoader: %s: %s", name.c_str(), reason);
    return nullptr;
}

engine::Node* loadData(const std::vector<unsigned char>& data, const std::string& name) {
    // Runs before the parser because RapidJSON does not validate the encoding of its input unless
    // asked to. Names and file paths taken from the document are therefore well-formed UTF-8
    // wherever they were written as raw bytes.
    if (!isText(data)) return refuse(name, "not a node-tree file");
    size_t start = 0;
    if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) start = 3;  // byte-order mark

    rapidjson::Document doc;
    // Iterative parsing: nesting depth cannot exhaust the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(data.data()) + start, data.size() - start);
    if (doc.HasParseError()) {
        // The parser counts from after the byte-order mark; adding `start` makes the offset a
        // position in the file.
        engine::logPrint(engine::LOG_ERROR, kTag, "NodeTreeLoader: %s: not JSON (offset %zu: %s)", name.c_str(),
                         doc.GetErrorOffset() + start, rapidjson::GetParseError_En(doc.GetParseError()));
        return nullptr;
    }
    if (!doc.IsObject()) return refuse(name, "not a node-tree file (the top level is not an object)");
    // The format is checked before the version, so a foreign JSON file is reported as such and its
    // version number is never interpreted.
    auto format = doc.FindMember("format");
    if (format == doc.MemberEnd() || !format->value.IsString()) return refuse(name, "no \"format\"");
    if (std::string(format->value.GetString()) != kNodeTreeFormat) {
        engine::logPrint(engine::LOG_ERROR, kTag, "NodeTreeLoader: %s: format \"%s\" is not \"%s\"", name.c_str(),
                         format->value.GetString(), kNodeTreeFormat);
        return nullptr;
    }
    auto version = doc.FindMember("version");
    // Stricter than `Builder::integer`: 1.0 is parsed as a double, fails `IsInt` and is refused.
    if (version == doc.MemberEnd() || !version->value.IsInt()) return refuse(name, "no whole-number \"version\"");
    if (version->value.GetInt() > kNodeTreeVersion) {
        engine::logPrint(engine::LOG_ERROR, kTag, "NodeTreeLoader: %s: version %d is above %d", name.c_str(),
                         version->value.GetInt(), kNodeTreeVersion);
        return nullptr;
    }
    if (version->value.GetInt() < 1) return refuse(name, "version below 1");
    auto root = doc.FindMember("root");
    if (root == doc.MemberEnd() || !root->value.IsObject()) return refuse(name, "no \"root\" object");

    Builder builder(name);
    // The root counts as level 1, so a node at level 256 is still accepted and one at level 257 is
    // not.
    return builder.build(root->value, 1);
}

}  // namespace

engine::Node* NodeTreeLoader::load(const std::string& path) {
    std::vector<unsigned char> data;
    std::string full;
    // An empty path is refused without asking the file system, under the same message as a failed
    // read.
    if (path.empty() || !engine::FileUtils::getInstance()->readFile(path, data, &full)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "NodeTreeLoader: %s: missing or unreadable", path.c_str());
        return nullptr;
    }
    return loadData(data, path);
}

// The copy gives in-memory text the same byte checks as a file, including the skipped byte-order
// mark.
engine::Node* NodeTreeLoader::loadFromString(const std::string& contents, const std::string& name) {
    return loadData(std::vector<unsigned char>(contents.begin(), contents.end()), name);
}

}  // namespace studio
