#pragma once
// The settings of sharing (site application ids and keys, links, promotional texts, the post
// title), read once from the asset "vqlists/ShareSettings.plist", a dictionary of texts. Keys and
// secrets are never built into the program and never logged. Main thread only.

#include <string>

namespace vq {

class ShareSettings {
public:
    static constexpr const char* kFile = "vqlists/ShareSettings.plist";

    // The text under `key`; "" when the file or the key is missing (the file's absence is logged
    // once).
    static std::string get(const std::string& key);
    // Drops what was read, so the next `get` reads the file again (tests, content updates).
    static void reload();
};

}  // namespace vq
