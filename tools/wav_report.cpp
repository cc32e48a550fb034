// zarn_wav_report: compares a plug-in's output file with its input. Prints both files' levels
// and the delay of the output behind the input; fails (exit 1) when the output holds a non-finite
// sample, is silent, or (with --expect-delay) is not delayed by the expected number of frames.
// Usage: zarn_wav_report INPUT.wav OUTPUT.wav [--expect-delay FRAMES] [--tolerance FRAMES]
#include "tools/audio_analysis.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

void printLevels(const char* label, const std::string& path, const zarn::AudioBuffer& audio,
                 const zarn::Levels& levels)
{
    std::printf("%-7s %s: %zu ch, %u Hz, %.2f s, peak %.1f dBFS, RMS %.1f dBFS\n", label, path.c_str(),
                audio.channels.size(), audio.sampleRate, static_cast<double>(audio.frames()) / audio.sampleRate,
                levels.peakDb, levels.rmsDb);
}

int report(const std::string& inputPath, const std::string& outputPath, long expectedDelay, long tolerance)
{
    const zarn::AudioBuffer input = zarn::readWavFile(inputPath);
    const zarn::AudioBuffer output = zarn::readWavFile(outputPath);
    const zarn::Levels in = zarn::measureLevels(input);
    const zarn::Levels out = zarn::measureLevels(output);
    printLevels("input", inputPath, input, in);
    printLevels("output", outputPath, output, out);

    int failures = 0;
    if (out.nonFinite > 0) {
        std::printf("FAIL: output holds %zu non-finite samples\n", out.nonFinite);
        ++failures;
    }
    if (!(out.peakDb > -90)) {
        std::printf("FAIL: output is silent\n");
        ++failures;
    }
    const size_t maxLag = input.sampleRate / 2; // the plug-in's latency is far below 500 ms
    double correlation = 0;
    if (auto delay = zarn::estimateDelay(input, output, maxLag, &correlation)) {
        std::printf("delay   output follows input by %zu frames (%.2f ms, correlation %.2f)\n", *delay,
                    1000.0 * static_cast<double>(*delay) / input.sampleRate, correlation);
        if (expectedDelay >= 0 && std::labs(static_cast<long>(*delay) - expectedDelay) > tolerance) {
            std::printf("FAIL: expected a delay of %ld frames\n", expectedDelay);
            ++failures;
        }
    } else if (expectedDelay >= 0) {
        std::printf("FAIL: no delay measurable\n");
        ++failures;
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: zarn_wav_report INPUT.wav OUTPUT.wav [--expect-delay FRAMES] [--tolerance FRAMES]\n");
        return 2;
    }
    long expectedDelay = -1, tolerance = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--expect-delay")
            expectedDelay = std::strtol(argv[i + 1], nullptr, 10);
        else if (option == "--tolerance")
            tolerance = std::strtol(argv[i + 1], nullptr, 10);
    }
    try {
        return report(argv[1], argv[2], expectedDelay, tolerance);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zarn_wav_report: %s\n", error.what());
        return 1;
    }
}
