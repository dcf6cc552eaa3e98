#pragma once
// The band's six members as the run levels name them. Member names read from level and layout
// files become parts of file paths (animations, tracks, pictures), so readers accept only these.

#include <string>
#include <vector>

// "voice", "guitar", "bass", "drums", "sax", "keys".
const std::vector<std::string>& runMemberNames();
// True for one of the six names (exact spelling).
bool isRunMemberName(const std::string& name);
