#pragma once
// The sound-fade action of the game: an interval action moving one sound effect's volume linearly
// (see vq::EffectFade; the game and the sound library share the one action).

#include "core/sound/EffectFade.h"

using EffectFade = vq::EffectFade;
