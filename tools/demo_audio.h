#pragma once
// The demo music the main command runs through the plug-in: a drum groove (kick, snare, hi-hat),
// a bass line and a sung vowel line, at 120 beats per minute. Synthesised from scratch, so every
// call with the same arguments gives the same samples on every machine and at any sample rate.
#include "tools/wav_file.h"

namespace zarn {

// 1 (mono mix) or 2 (stereo) channels; peak at -1 dBFS. seconds is clamped to 0.1..600.
AudioBuffer makeDemoAudio(uint32_t sampleRate, double seconds, int channels);

} // namespace zarn
