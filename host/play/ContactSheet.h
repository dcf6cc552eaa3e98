#pragma once
// The contact sheet of a playthrough: an HTML page that shows the screenshots of the scenes passed
// in order, each with its scene's name, and plays the playthrough's sound.

#include <string>
#include <vector>

#include "Player.h"

namespace play {

// The page's text for `scenes` (their screenshots beside the page) and the sound file `wav`
// (beside the page; "" for none).
std::string contactSheet(const std::vector<ScenePassed>& scenes, const std::string& wav);

// `text` with the characters HTML gives a meaning to written as references.
std::string htmlEscape(const std::string& text);

}  // namespace play
