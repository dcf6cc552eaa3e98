#pragma once
// Demo content of the band game's shell screens: the loading cover pictures and the band-member
// animation table.

#include <string>
#include <vector>

namespace democontent {

// The loading cover pictures, in pixels (the design size).
constexpr int kLoadingWidth = 1366;
constexpr int kLoadingHeight = 768;

// The members of "plists/BandAnimations.plist", in file order.
const std::vector<std::string>& bandMembers();

// Writes "loading.png", "loading_zh.png" and "plists/BandAnimations.plist" below `root`; false,
// with the reason in `error`, on a write failure.
bool writeShellContent(const std::string& root, std::string& error);

}  // namespace democontent
