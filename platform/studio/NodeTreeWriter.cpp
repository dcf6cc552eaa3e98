/*
 * Serialises a node tree to the JSON that `NodeTreeLoader` reads. `toString` writes the format and
 * version header and lets `writeNode` recurse through the children; `write` puts the finished text
 * into a file. Properties at their default are mostly left out, so the defaults here must equal
 * those in the loader's `Builder::build`: changing one side alone alters nodes on a round trip.
 * Sprite pictures are named by a callback, by default `defaultFileName`.
 */
#include "studio/NodeTreeWriter.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Texture2D.h"
#include "studio/NodeTreeLoader.h"

namespace studio {

namespace {

const char* const kTag = "studio";

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// `compare` clips to the length of `s`, so a shorter `s` simply does not match. An empty prefix
// matches everything, hence the callers' `empty()` tests.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

void key(JsonWriter& w, const char* name) { w.Key(name); }

void number(JsonWriter& w, const char* name, float value, float def) {
    // Exact comparison: only a value the loader would restore unchanged is dropped. Widening to
    // double loses nothing, so 0.1f is read back as the same float.
    if (value == def) return;
    key(w, name);
    w.Double(static_cast<double>(value));
}

void writeNode(JsonWriter& w, const engine::Node* node, const NodeTreeWriter::FileNameOf& fileNameOf) {
    // A node of any class other than `Sprite` or its subclasses is written as a plain "Node" with
    // the common properties only.
    const auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    w.StartObject();
    key(w, "type");
    w.String(sprite ? "Sprite" : "Node");
    key(w, "name");
    w.String(node->getName().c_str(), static_cast<rapidjson::SizeType>(node->getName().size()));
    if (sprite) {
        // The test is needed because calling an empty `std::function` throws. With no name the
        // "file" key is left out, and the loader makes an empty sprite.
        const std::string file = fileNameOf ? fileNameOf(sprite) : std::string();
        if (!file.empty()) {
            key(w, "file");
            w.String(file.c_str(), static_cast<rapidjson::SizeType>(file.size()));
        }
    }
    if (node->getTag() != engine::Node::INVALID_TAG) {
        key(w, "tag");
        w.Int(node->getTag());
    }
    number(w, "x", node->getPositionX(), 0);
    number(w, "y", node->getPositionY(), 0);
    number(w, "scaleX", node->getScaleX(), 1);
    number(w, "scaleY", node->getScaleY(), 1);
    // The skews are written separately, never as "rotation", which on loading would force both to
    // one value.
    number(w, "rotationSkewX", node->getRotationSkewX(), 0);
    number(w, "rotationSkewY", node->getRotationSkewY(), 0);
    const float anchorDefault = sprite ? 0.5f : 0.0f;
    number(w, "anchorX", node->getAnchorPoint().x, anchorDefault);
    number(w, "anchorY", node->getAnchorPoint().y, anchorDefault);
    // A sprite's own size is its picture's; only a different one is written.
    const engine::Size defaultSize = sprite ? sprite->getTextureRect().size : engine::Size();
    // If either side differs, both are written: a 100 x 50 picture widened to 200 gives "width"
    // 200 and "height" 50.
    if (node->getContentSize().width != defaultSize.width || node->getContentSize().height != defaultSize.height) {
        key(w, "width");
        w.Double(node->getContentSize().width);
        key(w, "height");
        w.Double(node->getContentSize().height);
    }
    if (node->getLocalZOrder() != 0) {
        key(w, "z");
        w.Int(node->getLocalZOrder());
    }
    if (!node->isVisible()) {
        key(w, "visible");
        w.Bool(false);
    }
    if (node->getOpacity() != 255) {
        key(w, "opacity");
        w.Int(node->getOpacity());
    }
    if (sprite && sprite->isFlippedX()) {
        key(w, "flipX");
        w.Bool(true);
    }
    if (sprite && sprite->isFlippedY()) {
        key(w, "flipY");
        w.Bool(true);
    }
    const auto& children = node->getChildren();
    if (!children.empty()) {
        key(w, "children");
        w.StartArray();
        for (const engine::Node* child : children) writeNode(w, child, fileNameOf);
        w.EndArray();
    }
    w.EndObject();
}

}  // namespace

std::string NodeTreeWriter::defaultFileName(const engine::Sprite* sprite) {
    if (!sprite || !sprite->getTexture()) return std::string();
    const std::string& path = sprite->getTexture()->getFilePath();
    // The first matching search path in list order wins, not the longest. With "assets/" ahead of
    // "assets/runner/", the path "assets/runner/a.png" becomes "runner/a.png".
    for (const std::string& entry : engine::FileUtils::getInstance()->getSearchPaths())
        if (!entry.empty() && startsWith(path, entry)) return path.substr(entry.size());
    const std::string root = engine::FileUtils::getInstance()->getAssetRoot();
    if (!root.empty() && startsWith(path, root)) return path.substr(root.size());
    // 7 is the length of "assets/". A path that matches no prefix is returned whole.
    if (startsWith(path, "assets/")) return path.substr(7);
    return path;
}

std::string NodeTreeWriter::toString(const engine::Node* root) { return toString(root, defaultFileName); }

std::string NodeTreeWriter::toString(const engine::Node* root, const FileNameOf& fileNameOf) {
    // A null root gives an empty string, not an empty document; `write` therefore tests for null
    // itself and leaves the file untouched.
    if (!root) return std::string();
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    key(w, "format");
    w.String(kNodeTreeFormat);
    key(w, "version");
    w.Int(kNodeTreeVersion);
    key(w, "root");
    writeNode(w, root, fileNameOf);
    w.EndObject();
    // The final newline is plain whitespace to a JSON parser, so the text still loads.
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool NodeTreeWriter::write(const engine::Node* root, const std::string& path) {
    return write(root, path, defaultFileName);
}

bool NodeTreeWriter::write(const engine::Node* root, const std::string& path, const FileNameOf& fileNameOf) {
    if (!root) {
        engine::logPrint(engine::LOG_ERROR, kTag, "NodeTreeWriter: %s: no root node", path.c_str());
        return false;
    }
    // The text is complete before the file is touched.
    const std::string text = toString(root, fileNameOf);
    std::string error;
    if (!engine::FileUtils::writeFileAtomic(path, text.data(), text.size(), &error)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "NodeTreeWriter: cannot write %s: %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace studio
