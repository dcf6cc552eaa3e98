#pragma once
// Writes a node tree in the format `studio::NodeTreeLoader` reads (see NodeTreeLoader.h), for the
// content generator and test fixtures.

#include <functional>
#include <string>

#include "engine/Node.h"
#include "engine/Sprite.h"

namespace studio {

class NodeTreeWriter {
public:
    // Gives the "file" value of a sprite ("" writes no "file").
    using FileNameOf = std::function<std::string(const engine::Sprite*)>;

    // Writes `root` and its children (in `getChildren()` order) to the disk path `path`, replacing
    // the file atomically. Keys equal to their defaults are left out, except "type" and "name".
    // A sprite's "file" is its texture's path with the search-path folder (or "assets/") taken
    // off the front. False (logged) for a null root or when the file cannot be written.
    static bool write(const engine::Node* root, const std::string& path);
    // The same with the sprite's "file" value chosen by `fileNameOf`.
    static bool write(const engine::Node* root, const std::string& path, const FileNameOf& fileNameOf);

    // The file's text (compact JSON with a final line break); "" for a null root.
    static std::string toString(const engine::Node* root);
    static std::string toString(const engine::Node* root, const FileNameOf& fileNameOf);

    // The default "file" value of a sprite, as described at `write`.
    static std::string defaultFileName(const engine::Sprite* sprite);
};

}  // namespace studio
