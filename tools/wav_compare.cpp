// zarn_wav_compare: tells whether two renders of the same input are the same sound once lined up,
// as hosts that compensate latency and hosts that do not give it. OTHER is taken to lag REFERENCE by
// 0..MAX_LAG frames. Prints the lag and the difference; fails (exit 1) when either file is silent or
// holds a non-finite sample, when the channel counts or rates differ, or when the difference's RMS
// lies less than --below dB under the reference's.
// Usage: zarn_wav_compare REFERENCE.wav OTHER.wav --max-lag FRAMES --below DB
#include "tools/audio_analysis.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

int compare(const std::string& referencePath, const std::string& otherPath, size_t maxLag, double below)
{
    const zarn::AudioBuffer reference = zarn::readWavFile(referencePath);
    const zarn::AudioBuffer other = zarn::readWavFile(otherPath);
    if (reference.sampleRate != other.sampleRate || reference.channels.size() != other.channels.size()) {
        std::printf("FAIL: %s is %zu ch at %u Hz, %s %zu ch at %u Hz\n", referencePath.c_str(),
                    reference.channels.size(), reference.sampleRate, otherPath.c_str(), other.channels.size(),
                    other.sampleRate);
        return 1;
    }
    if (zarn::measureLevels(reference).nonFinite > 0 || zarn::measureLevels(other).nonFinite > 0) {
        std::printf("FAIL: a render holds non-finite samples\n");
        return 1;
    }
    const auto difference = zarn::compareRenders(reference, other, maxLag);
    if (!difference) {
        std::printf("FAIL: a render is silent\n");
        return 1;
    }
    const double relative = difference->differenceRmsDb - difference->referenceRmsDb;
    std::printf("compare %s lags %s by %zu frames; over %zu frames: RMS %.1f dBFS, difference %.1f dB below it, "
                "largest sample difference %.3g\n",
                otherPath.c_str(), referencePath.c_str(), difference->lag, difference->frames,
                difference->referenceRmsDb, -relative, difference->largest);
    if (!(relative < -below)) {
        std::printf("FAIL: the renders differ: the difference should lie at least %.0f dB below the sound\n", below);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7 || std::string(argv[3]) != "--max-lag" || std::string(argv[5]) != "--below") {
        std::fprintf(stderr, "usage: zarn_wav_compare REFERENCE.wav OTHER.wav --max-lag FRAMES --below DB\n");
        return 2;
    }
    try {
        return compare(argv[1], argv[2], std::strtoul(argv[4], nullptr, 10), std::strtod(argv[6], nullptr));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zarn_wav_compare: %s\n", error.what());
        return 1;
    }
}
