/*
 * Keeps the band's member names in one list, built on the first call, and checks a name by exact,
 * case-sensitive comparison.
 */
#include "runner/RunMembers.h"

#include <algorithm>

const std::vector<std::string>& runMemberNames() {
    static const std::vector<std::string> names = {"voice", "guitar", "bass", "drums", "sax", "keys"};
    return names;
}

bool isRunMemberName(const std::string& name) {
    const std::vector<std::string>& names = runMemberNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}
