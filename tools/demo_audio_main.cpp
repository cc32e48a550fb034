// zarn_demo_audio: writes the demo music as a 32-bit float WAV file.
// With --impulse-at T it writes silence with one sample of 0.5 at T seconds instead (the file a
// user puts through a plug-in to check its latency).
// Usage: zarn_demo_audio OUTPUT.wav [--rate HZ] [--seconds S] [--channels 1|2] [--impulse-at T]
#include "tools/demo_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: zarn_demo_audio OUTPUT.wav [--rate HZ] [--seconds S] [--channels 1|2] [--impulse-at T]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string output;
    unsigned long rate = 48000;
    double seconds = 8.0;
    int channels = 2;
    double impulseAt = -1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue)
            rate = std::strtoul(argv[++i], nullptr, 10);
        else if (arg == "--seconds" && hasValue)
            seconds = std::strtod(argv[++i], nullptr);
        else if (arg == "--channels" && hasValue)
            channels = std::atoi(argv[++i]);
        else if (arg == "--impulse-at" && hasValue)
            impulseAt = std::strtod(argv[++i], nullptr);
        else if (!arg.empty() && arg[0] != '-' && output.empty())
            output = arg;
        else
            return usage();
    }
    if (output.empty() || rate < 1000 || rate > 1536000 || (channels != 1 && channels != 2) || !(seconds > 0) ||
        (impulseAt != -1.0 && !(impulseAt >= 0.0 && impulseAt < seconds)))
        return usage();
    try {
        zarn::AudioBuffer audio = zarn::makeDemoAudio(static_cast<uint32_t>(rate), seconds, channels);
        if (impulseAt >= 0.0) {
            for (auto& channel : audio.channels) {
                std::fill(channel.begin(), channel.end(), 0.0f);
                channel[std::min(channel.size() - 1, static_cast<size_t>(impulseAt * double(rate)))] = 0.5f;
            }
        }
        zarn::writeWavFile(output, audio);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zarn_demo_audio: %s\n", error.what());
        return 1;
    }
    return 0;
}
