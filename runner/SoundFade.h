#pragma once
// Sound fades of the runner: the game's `EffectFade` run on the running scene.

// Moves effect `id` to `volume` over `seconds`, stopping it at the end when `stop`. Without a
// running scene the volume is set (and the effect stopped) at once. Ids below 1 do nothing.
void fadeRunEffect(int id, float seconds, float volume, bool stop);
