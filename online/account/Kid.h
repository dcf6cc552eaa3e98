#pragma once
// One child profile of the logged-in account's saved children list.

#include <cstdint>
#include <string>

namespace vq {

struct Kid {
    std::string uuid;
    std::string name;
    std::string birthDay;  // calendar date, as the server sends it
    std::string gender;
    std::string extra;  // never filled
    int points = 0;     // as stored on the device for the uuid
    std::string avatarUrl;
    int avatarId = -1;   // built-in picture number; -1 for none
    uint32_t color = 0;  // alpha in the top byte, then blue, green, red in the lowest byte
};

}  // namespace vq
