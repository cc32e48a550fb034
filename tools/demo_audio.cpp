/*
 * Synthesises a fixed demo track at 120 BPM, mixed into stereo with equal-power panning: a kick on
 * every beat, a snare on odd beats, hats on eighths, a bass line and a sung vowel line. DemoSynth
 * keeps noise, filter and phase state between samples, so render must be called once per frame in
 * order. makeDemoAudio drives it, downmixes to mono when asked, and scales the peak to −1 dBFS.
 */
#include "tools/demo_audio.h"

#include <algorithm>
#include <cmath>

namespace zarn {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double beatSeconds = 0.5; // 120 BPM

// xorshift32: the same noise on every platform and compiler.
class Noise {
public:
    float next()
    {
        // Shifts of 13, 17 and 5 over a non-zero seed never reach the all-zero state. The result
        // reinterprets the state as signed and maps it to −1..1.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(static_cast<int32_t>(state_) / 2147483648.0);
    }

private:
    uint32_t state_ = 0x9E3779B9u;
};

// Two-pole resonator (band-pass) at a centre frequency with a bandwidth, both in Hz.
class Resonator {
public:
    void tune(double hz, double bandwidthHz, double rate)
    {
        // r is the pole radius; a wider bandwidth gives a smaller r and faster decay. The centre
        // is capped at 0.45 × rate to stay below Nyquist. For example, 2500 Hz at 48 kHz gives r ≈
        // 0.849 and gain ≈ 0.151.
        const double r = std::exp(-pi * bandwidthHz / rate);
        a1_ = 2.0 * r * std::cos(2.0 * pi * std::min(hz, 0.45 * rate) / rate);
        a2_ = -r * r;
        gain_ = 1.0 - r;
    }
    double process(double x)
    {
        const double y = gain_ * x + a1_ * y1_ + a2_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double a1_ = 0, a2_ = 0, gain_ = 0, y1_ = 0, y2_ = 0;
};

struct Stereo {
    double left = 0;
    double right = 0;
    void add(double value, double pan) // pan -1 (left) .. 1 (right), equal power
    {
        // The angle runs from 0 to π/2, so cos² + sin² = 1. Pan 0 sends about 0.707 to each side,
        // and pan −1 sends everything left.
        left += value * std::cos((pan + 1) * pi / 4);
        right += value * std::sin((pan + 1) * pi / 4);
    }
};

class DemoSynth {
public:
    explicit DemoSynth(double rate) : rate_(rate) {}

    Stereo render(double t)
    {
        Stereo out;
        const double beat = t / beatSeconds;
        // inBeat is the time in seconds since the current beat began. For t = 1.3 s, beat = 2.6,
        // inBeat = 0.3 and beatIndex = 2, so no snare sounds and the hat is 0.05 s into its
        // eighth.
        const double inBeat = std::fmod(beat, 1.0) * beatSeconds;
        const int beatIndex = static_cast<int>(beat);
        out.add(kick(inBeat), 0.0);
        out.add(beatIndex % 2 == 1 ? snare(inBeat) : 0.0, 0.1);
        out.add(hat(std::fmod(beat * 2, 1.0) * beatSeconds / 2), 0.5);
        out.add(bass(beat), -0.05);
        out.add(voice(t, beat), -0.4);
        return out;
    }

private:
    double kick(double s)
    {
        // Pitch falls from 150 to 50 Hz; the phase is the integral of that sweep.
        const double phase = 2 * pi * (50 * s + 100 * 0.04 * (1 - std::exp(-s / 0.04)));
        // The sine fades with a 0.18 s time constant.
        return 0.9 * std::sin(phase) * std::exp(-s / 0.18);
    }

    double snare(double s)
    {
        const double tone = std::sin(2 * pi * 185 * s) * std::exp(-s / 0.06);
        // Retuning each sample with the same values changes no coefficient and keeps the filter's
        // memory.
        snareBody_.tune(2200, 2500, rate_);
        const double body = snareBody_.process(noise_.next()) * 4 * std::exp(-s / 0.12);
        return 0.35 * tone + 0.5 * body;
    }

    double hat(double s)
    {
        const double n = noise_.next();
        // The first difference of the noise cuts the lows, giving the hat its brightness.
        const double highPassed = n - lastHat_;
        lastHat_ = n;
        return 0.12 * highPassed * std::exp(-s / 0.03);
    }

    double bass(double beat)
    {
        static constexpr double roots[] = {55.0, 43.65, 65.41, 49.0}; // A1 F1 C2 G1, one per bar
        // The root changes every four beats and the pattern repeats every 16. The fourth eighth of
        // every two beats jumps an octave; for example, beat 1.6 gives eighth index 3, so 55 Hz
        // becomes 110 Hz.
        const double hz = roots[static_cast<int>(beat / 4) % 4] * (static_cast<int>(beat * 2) % 4 == 3 ? 2 : 1);
        bassPhase_ = std::fmod(bassPhase_ + hz / rate_, 1.0);
        const double saw = 2 * bassPhase_ - 1;
        const double pluck = std::exp(-std::fmod(beat * 2, 1.0) * beatSeconds / 2 / 0.2);
        // One-pole low-pass whose cutoff falls from 1080 Hz toward 180 Hz as the pluck envelope
        // decays over each eighth.
        bassLowPass_ += (saw - bassLowPass_) * (1 - std::exp(-2 * pi * (180 + 900 * pluck) / rate_));
        return 0.45 * bassLowPass_ * (0.4 + 0.6 * pluck);
    }

    double voice(double t, double beat)
    {
        // A glottal pulse train with vibrato through three formant resonators, one vowel per beat.
        struct Vowel {
            double f1, f2, f3;
        };
        static constexpr Vowel vowels[] = {{800, 1150, 2900}, {400, 1600, 2700}, {350, 1700, 2700},
                                           {450, 800, 2830},  {325, 700, 2530}};
        static constexpr double melody[] = {220.0, 246.94, 261.63, 293.66, 261.63, 246.94, 220.0, 196.0};
        const int step = static_cast<int>(beat);
        const Vowel& v = vowels[step % 5];
        formant1_.tune(v.f1, 80, rate_);
        formant2_.tune(v.f2, 90, rate_);
        formant3_.tune(v.f3, 120, rate_);
        // The vowel cycles every 5 beats and the note every 8, so the pairing repeats every 40
        // beats. Vibrato moves the pitch by ±1.2 % at 5.2 Hz.
        const double f0 = melody[step % 8] * (1 + 0.012 * std::sin(2 * pi * 5.2 * t));
        glottalPhase_ += f0 / rate_;
        double pulse = 0;
        // One unit pulse is emitted each time the phase wraps, that is, once per pitch period.
        if (glottalPhase_ >= 1) {
            glottalPhase_ -= 1;
            pulse = 1;
        }
        const double source = pulse + 0.02 * noise_.next();
        const double formants = formant1_.process(source) + 0.6 * formant2_.process(source) +
                                0.3 * formant3_.process(source);
        // The resonators pass some DC from the one-sided pulses; a 20 Hz high-pass takes it out.
        voiceHighPass_ += (formants - voiceHighPass_) * (1 - std::exp(-2 * pi * 20 / rate_));
        const double shaped = formants - voiceHighPass_;
        const double phrase = std::fmod(beat, 1.0);
        // The envelope rises over the first eighth of the beat and falls over the last sixth. For
        // example, phrase 0.05 gives 0.4 and phrase 0.9 gives 0.6.
        const double envelope = std::min(1.0, phrase * 8) * std::min(1.0, (1 - phrase) * 6);
        return 6.0 * shaped * envelope;
    }

    double rate_;
    Noise noise_;
    Resonator snareBody_, formant1_, formant2_, formant3_;
    double lastHat_ = 0, bassPhase_ = 0, bassLowPass_ = 0, glottalPhase_ = 0, voiceHighPass_ = 0;
};

void normalizePeak(AudioBuffer& audio, double peakDb)
{
    float peak = 0;
    for (const auto& channel : audio.channels) {
        for (float s : channel)
            peak = std::max(peak, std::fabs(s));
    }
    if (peak <= 0)
        return;
    // For example, −1 dB with a peak of 0.5 gives a scale of 0.891 / 0.5 ≈ 1.78. A silent buffer
    // returned above, unchanged.
    const float scale = static_cast<float>(std::pow(10.0, peakDb / 20) / peak);
    for (auto& channel : audio.channels) {
        for (float& s : channel)
            s *= scale;
    }
}

} // namespace

AudioBuffer makeDemoAudio(uint32_t sampleRate, double seconds, int channels)
{
    // Frames are seconds × rate truncated; for example, 2.5 s at 48 kHz gives 120000 frames.
    // Channel counts outside 1..2 are clamped rather than rejected.
    seconds = std::clamp(seconds, 0.1, 600.0);
    channels = std::clamp(channels, 1, 2);
    const size_t frames = static_cast<size_t>(seconds * sampleRate);
    AudioBuffer audio;
    audio.sampleRate = sampleRate;
    audio.channels.assign(channels, std::vector<float>(frames));
    DemoSynth synth(sampleRate);
    for (size_t i = 0; i < frames; ++i) {
        const Stereo s = synth.render(static_cast<double>(i) / sampleRate);
        // Mono averages left and right.
        if (channels == 1) {
            audio.channels[0][i] = static_cast<float>(0.5 * (s.left + s.right));
        } else {
            audio.channels[0][i] = static_cast<float>(s.left);
            audio.channels[1][i] = static_cast<float>(s.right);
        }
    }
    // Normalising last means the synth's mix levels only set the balance between its parts, not
    // the final loudness.
    normalizePeak(audio, -1.0);
    return audio;
}

} // namespace zarn
