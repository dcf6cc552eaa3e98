#pragma once
// Host configuration of the sound library, set before `Studio::System::initialize`.

#include <string>

namespace soundlib {

// Folder that "file:///android_asset/<name>" maps to. Empty (the default) means the working
// directory, which the host makes the asset root. Thread-safe.
void setAssetRoot(const std::string& folder);
std::string getAssetRoot();

// Sink of the mix: "null" (the default; paced by the wall clock, or by `testing::advance` in
// manual-clock mode), "wav:PATH" (16-bit stereo WAV file, written as mixed) or "device" (the
// SDL2 audio device; falls back to the null sink with a log line when no device opens).
// Unknown text: false, nothing changes. Takes effect at the next `initialize`.
bool setSink(const std::string& choice);
std::string getSink();

// Maps a library name to the file path it opens: "file:///android_asset/<name>" to
// `<asset root>/<name>`, anything else unchanged. Names with a ".." component give "".
std::string resolveSoundPath(const std::string& name);

}  // namespace soundlib
