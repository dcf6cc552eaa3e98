#pragma once
// What the local demo services serve (tools/servers, scripts/servers): the content server's
// update of the demo game and the account server's avatar pictures.

#include <string>

namespace democontent {

// Writes below `root`:
//   content/band/all/android/main_menu/bee.png  the common part: the menu's bee in a party hat
//   content/band/de/android/main_menu/logo.png  the German part: the logo with a black, red and
//                                               gold band, and the stories' German voice-overs
//   content/band/de/android/sounds/voiceover/...
//   avatars/leo.png                             the downloaded avatar of the demo family's Leo
// False, with the reason in `error`, on a write failure.
bool writeDemoServicesContent(const std::string& root, std::string& error);

}  // namespace democontent
