#pragma once
// A URID map of the plug-in's own, for hosts that give none (some pass no features at all). An
// instance maps every URI it needs while it is set up and afterwards only compares the numbers,
// so the map is used on the thread that sets the instance up, and only then.
#include <lv2/urid/urid.h>

#include <string>
#include <vector>

namespace norix {

class Lv2OwnUridMap {
public:
    Lv2OwnUridMap() : feature_{this, &Lv2OwnUridMap::mapEntry} {}
    Lv2OwnUridMap(const Lv2OwnUridMap&) = delete; // the feature points at this object
    Lv2OwnUridMap& operator=(const Lv2OwnUridMap&) = delete;

    // [main thread] 1, 2, ... in the order URIs are first seen, the same number for the same URI;
    // 0 for a null URI. Allocates (raises what allocation raises).
    LV2_URID map(const char* uri);
    // The map as an LV2 URID map feature's data, valid while this object lives.
    const LV2_URID_Map& feature() const { return feature_; }

private:
    static LV2_URID mapEntry(LV2_URID_Map_Handle handle, const char* uri);

    std::vector<std::string> uris_;
    LV2_URID_Map feature_;
};

} // namespace norix
