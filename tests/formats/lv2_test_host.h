#pragma once
// A small LV2 host for the adapter's tests: a URID map, the feature list a host hands over, and
// atom sequences built event by event.
#include "client/client.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>
#include <vector>

namespace lv2test {

class UridMap {
public:
    UridMap() : map_{this, &UridMap::map} {}
    LV2_URID id(const char* uri)
    {
        for (size_t i = 0; i < uris_.size(); ++i) {
            if (uris_[i] == uri)
                return static_cast<LV2_URID>(i + 1);
        }
        uris_.emplace_back(uri);
        return static_cast<LV2_URID>(uris_.size());
    }
    LV2_URID_Map* feature() { return &map_; }

private:
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->id(uri); }
    std::vector<std::string> uris_;
    LV2_URID_Map map_;
};

// The features of a well-behaved host: URID map and options, with a maximum block length when
// given (as an atom:Int, or any other type to test how the plug-in copes), and the size of its
// atom sequence buffers when given.
class HostFeatures {
public:
    explicit HostFeatures(int64_t maxBlockLength = 0, const char* lengthType = LV2_ATOM__Int, int32_t sequenceSize = 0)
        : sequenceSize_(sequenceSize)
    {
        mapFeature_ = {LV2_URID__map, urids.feature()};
        if (maxBlockLength > 0) {
            int32Length_ = static_cast<int32_t>(maxBlockLength);
            int64Length_ = maxBlockLength;
            const bool isLong = std::strcmp(lengthType, LV2_ATOM__Long) == 0;
            options_.push_back({LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_BUF_SIZE__maxBlockLength),
                                isLong ? 8u : 4u, urids.id(lengthType),
                                isLong ? static_cast<const void*>(&int64Length_) : &int32Length_});
        }
        if (sequenceSize > 0)
            options_.push_back({LV2_OPTIONS_INSTANCE, 0, urids.id(LV2_BUF_SIZE__sequenceSize), 4u,
                                urids.id(LV2_ATOM__Int), &sequenceSize_});
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
        list_ = {&mapFeature_, &optionsFeature_, nullptr};
    }
    const LV2_Feature* const* list() const { return list_.data(); }
    // The list without the URID map.
    const LV2_Feature* const* withoutMap()
    {
        listWithoutMap_ = {&optionsFeature_, nullptr};
        return listWithoutMap_.data();
    }

    UridMap urids;

private:
    int32_t sequenceSize_ = 0;
    int32_t int32Length_ = 0;
    int64_t int64Length_ = 0;
    std::vector<LV2_Options_Option> options_;
    LV2_Feature mapFeature_{};
    LV2_Feature optionsFeature_{};
    std::vector<const LV2_Feature*> list_;
    std::vector<const LV2_Feature*> listWithoutMap_;
};

// An atom sequence in an 8-byte aligned buffer, built by appending events.
class SequenceBuilder {
public:
    explicit SequenceBuilder(LV2_URID sequenceType, size_t capacity = 4096) : words_(capacity / 8)
    {
        sequence()->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence()->atom.type = sequenceType;
    }
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(words_.data()); }

    // Appends an event whose body is an atom of the given type and payload.
    void addEvent(int64_t frames, LV2_URID type, const void* payload, uint32_t size)
    {
        uint8_t* at = reinterpret_cast<uint8_t*>(words_.data()) + sizeof(LV2_Atom) + sequence()->atom.size;
        auto* event = reinterpret_cast<LV2_Atom_Event*>(at);
        event->time.frames = frames;
        event->body.type = type;
        event->body.size = size;
        std::memcpy(at + sizeof(LV2_Atom_Event), payload, size);
        sequence()->atom.size += static_cast<uint32_t>(sizeof(LV2_Atom_Event) + ((size + 7u) & ~7u));
    }

private:
    std::vector<uint64_t> words_;
};

// The body of an atom:Object built property by property (key, value type, value bytes).
class ObjectBuilder {
public:
    explicit ObjectBuilder(LV2_URID objectType)
    {
        const LV2_Atom_Object_Body body{0, objectType};
        bytes_.resize(sizeof body);
        std::memcpy(bytes_.data(), &body, sizeof body);
    }
    template <typename T>
    ObjectBuilder& property(LV2_URID key, LV2_URID type, T value)
    {
        const LV2_Atom_Property_Body header{key, 0, {static_cast<uint32_t>(sizeof(T)), type}};
        bytes_.resize(bytes_.size() + sizeof header);
        std::memcpy(bytes_.data() + bytes_.size() - sizeof header, &header, sizeof header);
        const size_t at = bytes_.size();
        bytes_.resize(at + ((sizeof(T) + 7) & ~size_t(7)), 0);
        std::memcpy(bytes_.data() + at, &value, sizeof(T));
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace lv2test
