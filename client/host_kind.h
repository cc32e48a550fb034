#pragma once
// HostKind: the host application, identified from its name. Some hosts need special treatment
// (for example whether an editor resize must be asked for first).
#include <cstdint>

namespace norix {

enum class HostKind : int32_t {
    unknown = 0,
    reaper = 1,
    protools = 2,
    cubase = 3,
    nuendo = 4,
    cakewalk = 5,
    fruity = 7,
    samplitude = 8,
    live = 9,
    melodyne = 12,
    vstmanlib = 13,
    aulab = 14,
    forte = 15,
    chainer = 16,
    audition = 17,
    orion = 18,
    sawstudio = 20,
    logic = 21,
    garageband = 22,
    digital = 23,
    standalone = 24,
    audiomulch = 25,
    presonus = 26,
    vsthost = 27,
    vst3PluginTestHost = 28,
    ardour = 29,
};

// [any thread] Searches a lower-case host name (NUL-terminated; null counts as empty) for each
// known text in a fixed order; the first one found anywhere in the name decides. The caller
// lower-cases: "REAPER" matches nothing.
HostKind hostKindFromName(const char* lowerCaseName);

} // namespace norix
