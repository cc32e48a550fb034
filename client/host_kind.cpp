/*
 * Maps a host application's lower-case name to a HostKind by searching the name for each text in a
 * fixed, ordered table.
 */
#include "client/host_kind.h"

#include <string_view>

namespace norix {

namespace {

// One table row: a text to look for and the kind it means.
struct HostText {
    std::string_view text;
    HostKind kind;
};

// Order matters: a name containing several texts takes the first ("cubase" before "nuendo",
// "vst3plugintesthost" before "vsthost").
constexpr HostText hostTexts[] = {
    {"reaper", HostKind::reaper},
    {"cubase", HostKind::cubase},
    {"nuendo", HostKind::nuendo},
    {"cakewalk", HostKind::cakewalk},
    {"samplitude", HostKind::samplitude},
    {"fruity", HostKind::fruity},
    {"live", HostKind::live},
    {"melodyne", HostKind::melodyne},
    {"vstmanlib", HostKind::vstmanlib},
    {"aulab", HostKind::aulab},
    {"garageband", HostKind::garageband},
    {"forte", HostKind::forte},
    {"chainer", HostKind::chainer},
    {"audition", HostKind::audition},
    {"orion", HostKind::orion},
    {"sawstudio", HostKind::sawstudio},
    {"logic", HostKind::logic},
    {"digital", HostKind::digital},
    {"audiomulch", HostKind::audiomulch},
    {"presonus", HostKind::presonus},
    {"vst3plugintesthost", HostKind::vst3PluginTestHost},
    {"vsthost", HostKind::vsthost},
    {"protools", HostKind::protools},
    {"ardour", HostKind::ardour},
    {"standalone", HostKind::standalone},
};

} // namespace

HostKind hostKindFromName(const char* lowerCaseName)
{
    // A null pointer becomes an empty view, in which no text is found, so the result is unknown.
    std::string_view name = lowerCaseName ? std::string_view(lowerCaseName) : std::string_view();
    // Example: "reaper64" matches the first row and gives reaper. A name that matches no row falls
    // through to unknown.
    for (const HostText& entry : hostTexts) {
        if (name.find(entry.text) != std::string_view::npos)
            return entry.kind;
    }
    return HostKind::unknown;
}

} // namespace norix
