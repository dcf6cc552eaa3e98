#pragma once
// The game's achievement table: one id per level, extra ids per level number, points per id and
// the game-wide ids.

#include <map>
#include <string>
#include <vector>

namespace vq {

class Achievements {
public:
    virtual ~Achievements() = default;

    // Empties the three tables; a game's table overrides it to fill them.
    virtual void generate();

    // Level 1 first; an id containing "#" marks a level without achievement.
    std::vector<std::string> levelAchievements;
    // Level number -> a further id awarded with that level.
    std::map<int, std::string> extraAchievements;
    // Id -> points.
    std::map<std::string, int> points;
    // A game-wide id that nothing awards.
    std::string bonusAchievement;
    // Awarded when the last level is finished; empty: none.
    std::string allLevelsAchievement;
};

}  // namespace vq

// This game's table: ten level ids of 20 points, the bonus id (100) and the all-levels id (50).
class MyAchievements : public vq::Achievements {
public:
    void generate() override;
};
