// zarn_wav_report: compares a plug-in's output file with its input. Prints both files' levels
// and the delay of the output behind the input; fails (exit 1) when the output holds a non-finite
// sample, is silent, or (with --expect-delay) is not delayed by the expected number of frames.
// With --impulse the input is an impulse and the delay is where the output's response peaks.
// Usage: zarn_wav_report INPUT.wav OUTPUT.wav [--expect-delay FRAMES] [--tolerance FRAMES] [--impulse]
#include "tools/audio_analysis.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace {

void printLevels(const char* label, const std::string& path, const zarn::AudioBuffer& audio,
                 const zarn::Levels& levels)
{
    std::printf("%-7s %s: %zu ch, %u Hz, %.2f s, peak %.1f dBFS, RMS %.1f dBFS\n", label, path.c_str(),
                audio.channels.size(), audio.sampleRate, static_cast<double>(audio.frames()) / audio.sampleRate,
                levels.peakDb, levels.rmsDb);
}

int report(const std::string& inputPath, const std::string& outputPath, long expectedDelay, long tolerance,
           bool impulse)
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
    const std::optional<size_t> delay =
        impulse ? zarn::impulseDelay(input, output) : zarn::estimateDelay(input, output, maxLag, &correlation);
    if (delay) {
        const double ms = 1000.0 * static_cast<double>(*delay) / input.sampleRate;
        if (impulse)
            std::printf("delay   the impulse response peaks %zu frames after the impulse (%.2f ms)\n", *delay, ms);
        else
            std::printf("delay   output follows input by %zu frames (%.2f ms, correlation %.2f)\n", *delay, ms,
                        correlation);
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
        std::fprintf(stderr, "usage: zarn_wav_report INPUT.wav OUTPUT.wav [--expect-delay FRAMES] [--tolerance FRAMES] "
                             "[--impulse]\n");
        return 2;
    }
    long expectedDelay = -1, tolerance = 0;
    bool impulse = false;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--impulse")
            impulse = true;
        else if (option == "--expect-delay" && i + 1 < argc)
            expectedDelay = std::strtol(argv[++i], nullptr, 10);
        else if (option == "--tolerance" && i + 1 < argc)
            tolerance = std::strtol(argv[++i], nullptr, 10);
    }
    try {
        return report(argv[1], argv[2], expectedDelay, tolerance, impulse);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zarn_wav_report: %s\n", error.what());
        return 1;
    }
}
