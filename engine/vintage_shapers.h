#pragma once
// The "Vintage" colour: two waveshapers around the spectral compander.
//
// TransformerStage, per channel, in place on the input:
//   1. y = constant-peak band-pass at 840 Hz, Q 0.03 (bilinear transform), state kept per channel;
//   2. the rest, x - y, goes through a sine curve centred on d = 2 asymmetry - 1 (asymmetric, so
//      even and odd harmonics), scaled by k = max(0.001, 1 - drive^2) on the way in and out:
//      shaped = y + k (sin((x - y) / k + d) - sin d)  (silence stays silent);
//   3. out = x (1 - mix) + mix x shaped; with mix 0 the output is the input, the filter still runs.
// EvenHarmonicShaper, on the wet output: x + sin(0.1806 x^2) x 0.459 x amount, even in x, so it
//   adds even harmonics (about 0.083 x amount x x^2 for small x).
// Threads: audio thread; nothing allocates.
#include <cstdint>
#include <limits>

namespace zarn {

struct VintageShaperBuild;
const VintageShaperBuild& vintageShaperBuild();

class TransformerStage {
public:
    static constexpr int maxChannels = 2;

    // Rate and channel count; every filter state cleared.
    void reset(float sampleRate, int channels);
    // In place on channels x frames doubles. mix 0..1.
    void process(double mix, double asymmetry, double drive, double* const* buffers, int frames);
    // Selects the shapers' build (tests compare the builds); the chosen build by default.
    void useBuild(const VintageShaperBuild& build) { build_ = &build; }

private:
    struct BandPass {
        double b0 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; // b1 is always 0
        double s1 = 0.0, s2 = 0.0;                     // transposed direct form II states
    };
    BandPass filters_[maxChannels];
    // The shaper's constants for the last asymmetry and drive: the engine passes the same ones
    // every block, and their sine and power cost more than a short block's filtering.
    double shapedAsymmetry_ = std::numeric_limits<double>::quiet_NaN();
    double shapedDrive_ = std::numeric_limits<double>::quiet_NaN();
    double d_ = 0.0, sinD_ = 0.0, k_ = 0.0;
    const VintageShaperBuild* build_ = &vintageShaperBuild(); // chosen when made, off the audio thread
    float sampleRate_ = 48000.0f;
    int channels_ = 0;
};

// x += sin(x^2 x 0.1806) x 0.459 x amount, for channels x frames doubles, in the given build.
void shapeEvenHarmonics(double amount, double* const* buffers, int channels, int frames,
                        const VintageShaperBuild& build = vintageShaperBuild());

// sin x within a few units in the last place, inline and several times cheaper than the library
// call the shapers would otherwise make per sample: the argument reduced by the nearest multiple
// of pi/2 (in two parts, exact for |x| < 2^20), then the sine or cosine polynomial on
// [-pi/4, pi/4] for its quadrant. Larger or non-finite arguments go to std::sin.
double shaperSine(double x);

} // namespace zarn
