#pragma once
// Our own small host for the built deliverables: it loads a library the way a host does (LoadLibrary
// under wine for the Windows DLLs, dlopen for the Linux ones), checks that the entry points of its
// format resolve, and runs one second of stereo audio through an instance at each host rate.
// One test file per format drives the format's own calls with the per-format test hosts.
#include "platform/module.h"
#include "tests/testkit/test_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace smoke {

constexpr double hostRates[] = {44100.0, 48000.0};
constexpr int32_t maxBlock = 512;
constexpr size_t stereo = 2;

// A library opened as a host opens it, closed when the object goes.
class Library {
public:
    explicit Library(const char* path) : handle_(norix::platform::openLibrary(path)) {}
    ~Library() { norix::platform::closeLibrary(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    template <typename Function>
    Function find(const char* name) const
    {
        return reinterpret_cast<Function>(norix::platform::findSymbol(handle_, name));
    }
    // The names of a comma-separated list that the loader does not find.
    std::vector<std::string> missing(const char* names) const
    {
        std::vector<std::string> absent;
        std::istringstream list(names);
        for (std::string name; std::getline(list, name, ',');)
            if (!norix::platform::findSymbol(handle_, name.c_str()))
                absent.push_back(name);
        return absent;
    }

private:
    void* handle_;
};

// Stereo channel buffers of one host block, with their pointer arrays.
struct StereoBuffers {
    StereoBuffers()
        : in(stereo, std::vector<float>(maxBlock)), out(stereo, std::vector<float>(maxBlock)),
          inPointers{in[0].data(), in[1].data()}, outPointers{out[0].data(), out[1].data()}
    {
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
};

// What one second of audio gave: the largest output magnitude (NaN when a sample was not finite)
// and every output sample, for comparisons between instances.
struct Run {
    float peak = 0.0f;
    std::vector<float> output;
};

// One second at rate in host blocks of at most maxBlock frames (the last one shorter), a sine in,
// process(buffers, frames) for each block.
template <typename Process>
Run runOneSecond(double rate, Process&& process)
{
    StereoBuffers buffers;
    Run run;
    const auto total = static_cast<int64_t>(rate);
    for (int64_t position = 0; position < total; position += maxBlock) {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(maxBlock, total - position));
        for (size_t c = 0; c < stereo; ++c) {
            testkit::fillSine(buffers.in[c].data(), static_cast<size_t>(frames), position, c, 2 * std::numbers::pi * 440 / rate);
            std::fill(buffers.out[c].begin(), buffers.out[c].end(), 1e30f); // left-over garbage shows up
        }
        process(buffers, frames);
        for (size_t c = 0; c < stereo; ++c) {
            const float peak = testkit::peakOf(buffers.out[c].data(), static_cast<size_t>(frames));
            run.peak = std::isnan(peak) || std::isnan(run.peak) ? NAN : std::fmax(run.peak, peak);
            run.output.insert(run.output.end(), buffers.out[c].begin(), buffers.out[c].begin() + frames);
        }
    }
    return run;
}

} // namespace smoke
