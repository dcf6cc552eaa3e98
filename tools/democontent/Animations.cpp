/*
 * Generates the demo animations from one built-in table that pairs each relative path with the
 * options its animation is made from. The list of names and the writer both walk that table, so a
 * new row reaches both without further changes. Writing stops at the first failure and leaves the
 * files already saved in place.
 */
#include "Animations.h"

#include <filesystem>
#include <utility>

#include "Drawing.h"
#include "zirwriter/DemoAnimations.h"

namespace democontent {

namespace {

namespace stdfs = std::filesystem;

// Each file with the options of its band member.
const std::vector<std::pair<std::string, zirwriter::BandMemberOptions>>& members() {
    // The lambda runs on the first call and its result is shared afterwards, so returned
    // references stay valid while the program runs. `member` keeps the defaults of
    // BandMemberOptions; the other two differ just in the fields set here.
    static const std::vector<std::pair<std::string, zirwriter::BandMemberOptions>> list = [] {
        zirwriter::BandMemberOptions member;  // the green one with the yellow hat
        zirwriter::BandMemberOptions drummer;
        drummer.body = zirwriter::RGBA(190, 60, 70, 255);
        drummer.accent = zirwriter::RGBA(60, 170, 220, 255);
        drummer.framesPerPhase = 6;
        zirwriter::BandMemberOptions singer;
        singer.size = 192;
        singer.body = zirwriter::RGBA(140, 80, 190, 255);
        singer.accent = zirwriter::RGBA(250, 150, 40, 255);
        singer.framesPerPhase = 12;
        singer.fps = 30;
        return std::vector<std::pair<std::string, zirwriter::BandMemberOptions>>{
            {"animations/bandmember.zir", member},
            {"animations/drummer.zir", drummer},
            {"animations/singer.zir", singer},
        };
    }();
    return list;
}

}  // namespace

const std::vector<std::string>& animationFiles() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& m : members()) out.push_back(m.first);
        return out;
    }();
    return names;
}

bool writeAnimations(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    for (const auto& m : members()) {
        if (!drawing::saveAnimation(root / m.first, zirwriter::bandMember(m.second), error)) return false;
    }
    return true;
}

}  // namespace democontent
