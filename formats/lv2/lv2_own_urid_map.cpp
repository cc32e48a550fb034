/*
 * Numbers URIs by their position plus one in a growing list, so a repeated URI gets its first
 * number back and zero is left for null.
 */
#include "formats/lv2/lv2_own_urid_map.h"

#include <algorithm>

namespace norix {

LV2_URID Lv2OwnUridMap::map(const char* uri)
{
    if (!uri)
        return 0;
    const auto found = std::find(uris_.begin(), uris_.end(), uri);
    if (found != uris_.end())
        return static_cast<LV2_URID>(found - uris_.begin() + 1);
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

LV2_URID Lv2OwnUridMap::mapEntry(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2OwnUridMap*>(handle)->map(uri);
}

} // namespace norix
