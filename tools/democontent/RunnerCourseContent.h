#pragma once
// Demo content of the run courses: the hand-made layouts of run levels 1 to 3
// ("runner-levels/level<N>/Interactions.csb", node-tree files) with the tutorial lines of levels 1
// and 2, level 2's root obstacle and level 3's water; the generated course's settings for levels 4
// to 10 ("runner-levels/level4/settings.plist"); the night sky of levels 2 and 3, the water
// splash, the two sounds of the tutorial levels, and the two-player prototype's background tiles.

#include <string>
#include <vector>

namespace democontent {

// One placed object of a hand-made course, as the run scene reads it.
struct CourseNode {
    std::string name;
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    float skewX = 0, skewY = 0;
    bool flipX = false, flipY = false;
    int tag = -1;
    // The picture of a placed obstacle (a sprite in the layout); "" for a plain node.
    std::string file;
};

// The course of hand-made level `level` (1 to 3) in layout order; empty for other levels.
std::vector<CourseNode> runnerCourse(int level);
// The node-tree text of a course (the format platform/studio reads).
std::string courseNodeTree(const std::vector<CourseNode>& nodes);

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeRunnerCourseContent(const std::string& root, std::string& error);

}  // namespace democontent
