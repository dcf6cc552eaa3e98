/*
 * Fills the achievement tables from fixed ids, starting from emptied tables so that generate() can
 * be run again without keeping old entries.
 */
#include "Achievements.h"

namespace vq {

// The two game-wide ids are left as they are; a derived table assigns them itself.
void Achievements::generate() {
    levelAchievements.clear();
    extraAchievements.clear();
    points.clear();
}

}  // namespace vq

void MyAchievements::generate() {
    vq::Achievements::generate();
    levelAchievements = {
        "15474717-3756-4449-bfac-972f73b48ab7", "5a621ee8-fca2-4b38-aa45-252ee5e1ea54",
        "21d38bf1-9a7b-490c-a3ac-57f49b9a37af", "0edfa0aa-3dd2-4417-9614-a08aeedc792f",
        "64e7365a-688d-4fdc-b6eb-980a3b6a91e5", "e4bdda75-b208-4071-a64c-5a3293bf177c",
        "1581d74c-0455-4f0f-958f-718f60bbbac2", "480b987f-dfe7-437e-9e8e-9bc00042390f",
        "ca866fb9-cc9d-4a57-aa0a-99936a0934e1", "895fe242-4228-499d-9796-7e1ca537cca1",
    };
    // Ten ids at 20 points make 200; the two game-wide ids below bring the table to 350.
    for (const std::string& id : levelAchievements) points[id] = 20;
    bonusAchievement = "b7d57155-fecb-4690-a37c-ce8f3ad78f99";
    allLevelsAchievement = "bf1fe68d-b8b6-4243-af9e-317a2ab90176";
    points[bonusAchievement] = 100;
    points[allLevelsAchievement] = 50;
}
