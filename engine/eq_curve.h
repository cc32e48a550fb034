#pragma once
// Equaliser curves: per-bin gains on a semitone axis, not filters.
//
// 1. Band i is a triangle on the MIDI-note axis centred on its frequency's note, reaching
//    E_i = gainDb x (30 / bandwidth)^0.26 dB there (a narrower band is taller for the same
//    gain) and 0 dB at `bandwidth` semitones on either side.
// 2. Tilt adds tiltDb per octave around note 75.6 (about 644 Hz).
// 3. The bands and the tilt add in dB; the curve is multiplied by 10^(dB / 20).
// Threads: computeEqCurve is pure, [any thread] (the engine and the editor's display both call it).
#include <array>

namespace zarn {

struct EqBand {
    bool enabled = false;
    float hz = 1000.0f;       // centre, Hz
    float gainDb = 0.0f;
    float bandwidth = 30.0f;  // half-width of the triangle, semitones
    bool operator==(const EqBand&) const = default;
};

inline constexpr int eqBandCount = 10;

struct EqSettings {
    bool enabled = false;
    std::array<EqBand, eqBandCount> bands{};
    float tiltDb = 0.0f; // dB per octave
    bool operator==(const EqSettings&) const = default;
};

// Multiplies curve[b] (b < count) by the equaliser's gain at MIDI note notes[b]; nothing when
// the equaliser is disabled. Bands with a non-positive or non-finite frequency or width add nothing.
void computeEqCurve(const float* notes, float* curve, int count, const EqSettings& settings);

} // namespace zarn
