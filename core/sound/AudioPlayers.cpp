/*
 * Keeps one replaceable pointer for each of the two players, and `shared` falls back to a
 * function-local null player, built on first use, while that pointer is null. Since an installed
 * player is not owned, install null before destroying it, or `shared` returns a dangling pointer.
 */
#include "AudioPlayers.h"

namespace vq {
namespace SoundEngine {

namespace {
SimplePlayer* g_simple = nullptr;
AudioPlayer* g_player = nullptr;
}  // namespace

unsigned int SimplePlayer::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    (void)file, (void)loop, (void)pitch, (void)pan, (void)gain;
    return 0;
}

SimplePlayer* SimplePlayer::shared() {
    static SimplePlayer nullPlayer;
    return g_simple ? g_simple : &nullPlayer;
}

void SimplePlayer::install(SimplePlayer* player) { g_simple = player; }

int AudioPlayer::play2d(const std::string& file, bool loop, float volume) {
    (void)file, (void)loop;
    _lastVolume = volume;
    return -1;
}

// One stored volume serves every id: after `setVolume(3, 0.4f)`, `getVolume(9)` also returns 0.4.
float AudioPlayer::getVolume(int id) {
    (void)id;
    return _lastVolume;
}

void AudioPlayer::setVolume(int id, float volume) {
    (void)id;
    _lastVolume = volume;
}

AudioPlayer* AudioPlayer::shared() {
    static AudioPlayer nullPlayer;
    return g_player ? g_player : &nullPlayer;
}

void AudioPlayer::install(AudioPlayer* player) { g_player = player; }

}  // namespace SoundEngine
}  // namespace vq
