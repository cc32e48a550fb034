#pragma once
#include <cmath>

namespace norix {

// Equal-tempered frequency of a MIDI note: 440 x 2^((note - 69) / 12), exponent in single
// precision, power in double precision.
inline float midiNoteToHz(float note)
{
    float octaves = (note - 69.0f) / 12.0f;
    return static_cast<float>(440.0 * std::pow(2.0, static_cast<double>(octaves)));
}

} // namespace norix
