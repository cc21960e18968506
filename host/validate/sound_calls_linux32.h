// The module's sound as the linux32 host's Windows functions see it: each
// step of it made to fail as the call (and tag) it is, and the counts and
// failures of the sound read from the calls noted since the last reset.
// The sound watch of the linux32 build is these, with the failures before a
// reset kept.
#pragma once

#include "sound/sound_steps.h"

// The calls noted and the failure made forgotten.
void sound_calls_reset();
// `step` fails from now on, until the next reset; kNone fails nothing.
void sound_calls_fail_at(SoundStep step);
bool sound_calls_can_fail(SoundStep step);
const SoundCounts& sound_calls_counts();
// Whether any call of the sound failed, made to or not, since the reset.
bool sound_calls_failed();
