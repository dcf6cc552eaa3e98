#pragma once
// Demo content of the story scenes and the certificate page.

#include <string>

namespace democontent {

// Writes the content below `root`; false, with the reason in `error`, on a write failure.
bool writeStoryContent(const std::string& root, std::string& error);

// Writes the voice-overs of every story below `root` ("sounds/voiceover/<story>/<part>.mp3"), a
// language's own recordings: `voice` shifts every part's pitch (0 gives the packaged ones, 3 the
// Mexican Spanish ones).
bool writeStoryVoiceOvers(const std::string& root, int voice, std::string& error);

}  // namespace democontent
