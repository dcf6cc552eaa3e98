#pragma once
// One child profile of the logged-in account's saved children list.

#include <string>

namespace vq {

struct Kid {
    std::string uuid;
    std::string name;
    std::string birthDay;  // calendar date as text
    std::string gender;
    int points = 0;
    std::string avatarUrl;
    int avatarId = 0;
    unsigned color = 0;
};

}  // namespace vq
