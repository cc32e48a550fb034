#pragma once
// UntoldParameters: the parameters whose values a program switch changed and the host has not yet
// been told of, and the generation of restored states. One bit per parameter in storage made at
// construction. A switch marks what it changed; whoever tells the host claims each bit first, so
// that when two switches overlap (a host switching again from another thread while the first
// switch is still telling it), every changed value is told by one of them and none is told twice.
// A restored state forgets every bit and starts a new generation: a value claimed before it is not
// the host's any more and must not be told (VST2Client's tell protocol, vst2_client.h). A tell put
// off for later is owed in its generation, and a new generation drops it with the bits.
//
// Threads: every call on any thread, the audio thread too; none waits, locks or allocates. The
// protocol that makes mark, claim and forget exclude one another (the preset bank) is the caller's.
#include <atomic>
#include <cstdint>
#include <memory>

namespace norix {

class UntoldParameters {
public:
    // Raises std::bad_alloc.
    explicit UntoldParameters(int32_t parameterCount);

    // index must lie in [0, parameterCount).
    void mark(int32_t index);
    // Whether the index is marked now: a hint that spares an unmarked index the claim.
    bool isMarked(int32_t index) const;
    // True for the one caller that finds the index marked; it is unmarked.
    bool claim(int32_t index);
    // Unmarks every index and starts a new generation.
    void forget();
    // The generation now: a claim made in generation g is still the host's while isCurrent(g).
    uint32_t generation() const;
    bool isCurrent(uint32_t generation) const;

    // A tell owed in a generation. One owed in the current generation stands: it covers every mark.
    void owe(uint32_t generation);
    // Whether a tell is owed at all: a hint that spares the caller what takeOwed needs.
    bool isOwed() const;
    // [excluded from forget, as claim is] Whether a tell owed in the current generation waited;
    // the owed tell is taken either way.
    bool takeOwed();

private:
    static constexpr int32_t bitsPerWord = 32;
    std::atomic<uint32_t>& wordOf(int32_t index) const;
    static uint32_t bitOf(int32_t index);
    int32_t wordCount_;
    std::unique_ptr<std::atomic<uint32_t>[]> words_;
    std::atomic<uint32_t> generation_{0};
    // noneOwed, or owedTag of the generation owed in.
    static constexpr uint32_t noneOwed = 0;
    static uint32_t owedTag(uint32_t generation) { return generation << 1 | 1; }
    std::atomic<uint32_t> owed_{noneOwed};
};

} // namespace norix
