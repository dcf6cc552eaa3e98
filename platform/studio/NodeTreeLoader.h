#pragma once
// Node-tree files: a layout of plain nodes and sprites as UTF-8 JSON.
//
//   { "format": "vq-node-tree", "version": 1,
//     "root": { "type": "Node", "name": "Scene", "children": [
//       { "type": "Sprite", "name": "danger_root", "file": "runner/level1/root.png",
//         "x": 1520, "y": 210, "flipX": true, "tag": 3 } ] } }
//
// Keys of a node and their defaults: "type" ("Node"; "Sprite"; another type gives a plain node),
// "name" (""), "tag" (-1), "x", "y" (0), "scaleX", "scaleY" (1), "rotationSkewX",
// "rotationSkewY" (0), "rotation" (sets both skews), "anchorX", "anchorY" (node 0, sprite 0.5),
// "width", "height" (content size; node 0, sprite: the picture's size), "z" (0), "visible" (true),
// "opacity" (255), "flipX", "flipY" (false; sprites only), "file" (a sprite's picture through
// the search paths), "children" ([], in file order). Unknown keys are ignored; a known key with a
// value of the wrong kind is logged and left at its default.

#include <string>

#include "engine/Node.h"

namespace studio {

// Value of "format".
extern const char* const kNodeTreeFormat;  // "vq-node-tree"
// Highest "version" this reader understands.
constexpr int kNodeTreeVersion = 1;

class NodeTreeLoader {
public:
    // Reads the file at `path` (resolved through the search paths; an absolute path as given)
    // and builds its tree with the current scene runner's scheduler, action manager and event
    // dispatcher. The root is autoreleased and not running. Null (one log line naming the file
    // and the reason) for a missing or unreadable file, a binary file ("not a node-tree file"),
    // text that is not JSON, another "format", a missing "version" or one above 1, a missing
    // "root" object, or nesting deeper than `kMaxDepth` levels. A sprite whose picture is missing
    // is an empty sprite (logged).
    static engine::Node* load(const std::string& path);

    // The same for file contents already in memory; `name` only names them in log lines.
    static engine::Node* loadFromString(const std::string& contents, const std::string& name);

    // Deepest nesting accepted (the root is level 1).
    static constexpr int kMaxDepth = 256;
};

}  // namespace studio
