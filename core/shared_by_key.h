#pragma once
// Objects built once and shared by every caller that asks for the same key, freed with the last
// holder: the registry keeps only weak references, so it never holds an object alive by itself.
// Used for what is costly to build and depends on a key alone (a sample rate's tables, an
// editor's decoded artwork).
//
// Threads: get() from any thread; callers are serialised by the registry's lock, so one builds
// while the others wait. Not for the audio thread (it locks and allocates).
#include "core/errors.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace norix {

template <class Key, class T>
class SharedByKey {
public:
    // The object of key (same(storedKey, key) decides), or a new one from build() when nobody holds
    // one. Raises OutOfMemoryError, and whatever build() raises.
    template <class Same, class Build>
    std::shared_ptr<const T> get(const Key& key, Same same, Build build)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        try {
            std::erase_if(entries_, [](const Entry& entry) { return entry.object.expired(); });
            for (const Entry& entry : entries_)
                if (same(entry.key, key))
                    if (std::shared_ptr<const T> object = entry.object.lock())
                        return object;
            std::shared_ptr<const T> object = build();
            entries_.push_back({key, object});
            return object;
        } catch (const std::bad_alloc&) {
            raiseOutOfMemory();
        }
    }

private:
    struct Entry {
        Key key;
        std::weak_ptr<const T> object;
    };
    std::mutex lock_;
    std::vector<Entry> entries_;
};

} // namespace norix
