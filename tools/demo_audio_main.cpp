// zarn_demo_audio: writes the demo music as a 32-bit float WAV file.
// Usage: zarn_demo_audio OUTPUT.wav [--rate HZ] [--seconds S] [--channels 1|2]
#include "tools/demo_audio.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: zarn_demo_audio OUTPUT.wav [--rate HZ] [--seconds S] [--channels 1|2]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string output;
    unsigned long rate = 48000;
    double seconds = 8.0;
    int channels = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue)
            rate = std::strtoul(argv[++i], nullptr, 10);
        else if (arg == "--seconds" && hasValue)
            seconds = std::strtod(argv[++i], nullptr);
        else if (arg == "--channels" && hasValue)
            channels = std::atoi(argv[++i]);
        else if (!arg.empty() && arg[0] != '-' && output.empty())
            output = arg;
        else
            return usage();
    }
    if (output.empty() || rate < 1000 || rate > 1536000 || (channels != 1 && channels != 2) || !(seconds > 0))
        return usage();
    try {
        zarn::writeWavFile(output, zarn::makeDemoAudio(static_cast<uint32_t>(rate), seconds, channels));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zarn_demo_audio: %s\n", error.what());
        return 1;
    }
    return 0;
}
