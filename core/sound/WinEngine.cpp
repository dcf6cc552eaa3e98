#include "WinEngine.h"

namespace vq {
namespace SoundEngine {

WinEngine::WinEngine() {
    _ids.reserve(16);
    initSpeaker();
}

}  // namespace SoundEngine
}  // namespace vq
