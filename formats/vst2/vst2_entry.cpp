/*
 * Connects a host's VST2 effect record to a VST2Client. createVst2Effect builds the client and
 * returns its record, and installVst2EntryPoints fills that record's function pointers. Each entry
 * looks up the instance from the record and does nothing (or answers 0) when none is found.
 * Otherwise it runs the call inside guardedHostCall, whose first argument is the answer when the
 * call fails.
 */
#include "formats/vst2/vst2_entry.h"

#include "core/entry_guard.h"
#include "core/host_entry.h"
#include "formats/vst2/vst2_client.h"

namespace norix {

namespace {

intptr_t VST2_CALL dispatcherEntry(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                   float opt)
{
    VST2Client* instance = VST2Client::fromEffect(effect);
    // Opcodes without a handler return here, before guardedHostCall, so they never enter its
    // scope.
    if (!instance || !vst2HandlesOpcode(opcode))
        return 0;
    return guardedHostCall<intptr_t>(0, [&]() -> intptr_t {
        // effClose is handled here, not through the dispatch table. After the delete, neither the
        // instance nor its effect record exists, so nothing may touch them after this point.
        if (opcode == vst2::effClose) {
            delete instance; // the effect record goes with it
            return 0;
        }
        return instance->dispatch(opcode, index, value, ptr, opt);
    });
}

void VST2_CALL processReplacingEntry(vst2::AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (VST2Client* instance = VST2Client::fromEffect(effect))
        guardedHostCall([&] { instance->processReplacing(inputs, outputs, frames); });
}

void VST2_CALL processDoubleReplacingEntry(vst2::AEffect* effect, double** inputs, double** outputs, int32_t frames)
{
    if (VST2Client* instance = VST2Client::fromEffect(effect))
        guardedHostCall([&] { instance->processDoubleReplacing(inputs, outputs, frames); });
}

void VST2_CALL processAccumulatingEntry(vst2::AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (VST2Client* instance = VST2Client::fromEffect(effect))
        guardedHostCall([&] { instance->processAccumulating(inputs, outputs, frames); });
}

void VST2_CALL setParameterEntry(vst2::AEffect* effect, int32_t index, float value)
{
    if (VST2Client* instance = VST2Client::fromEffect(effect))
        guardedHostCall([&] { instance->setParameter(index, value); });
}

float VST2_CALL getParameterEntry(vst2::AEffect* effect, int32_t index)
{
    VST2Client* instance = VST2Client::fromEffect(effect);
    // A missing instance and a failed call both give 0.0f.
    return instance ? guardedHostCall(0.0f, [&] { return instance->getParameter(index); }) : 0.0f;
}

} // namespace

void installVst2EntryPoints(vst2::AEffect& effect)
{
    effect.dispatcher = hostEntry<&dispatcherEntry>;
    effect.process = hostEntry<&processAccumulatingEntry>;
    effect.processReplacing = hostEntry<&processReplacingEntry>;
    effect.processDoubleReplacing = hostEntry<&processDoubleReplacingEntry>;
    effect.setParameter = hostEntry<&setParameterEntry>;
    effect.getParameter = hostEntry<&getParameterEntry>;
}

vst2::AEffect* createVst2Effect(ClientFactory makeClient, vst2::HostCallback hostCallback, bool offerEditor) noexcept
{
    if (!hostCallback)
        return nullptr;
    return guardedHostCall<vst2::AEffect*>(nullptr, [&] {
        // If building throws, the guard returns nullptr. release hands ownership to the host's
        // record, and only effClose in dispatcherEntry deletes the instance.
        auto instance = std::make_unique<VST2Client>(makeClient(), hostCallback, offerEditor);
        return &instance.release()->effect();
    });
}

} // namespace norix
