// The functions the effect description registers: the two create callbacks and the process
// procedure. Each runs inside the plug-in's floating-point scope and never lets an error reach the
// host.
#include "core/entry_guard.h"
#include "formats/aax/aax_client.h"
#include "formats/aax/aax_effect_gui.h"
#include "formats/aax/aax_entry.h"

namespace norix {

void* aaxCreateParameters()
{
    return guardedHostCall<void*>(nullptr, [] {
        auto* instance = new AAXClient(makeAaxPluginClient());
        return instance->aaxClientInterface();
    });
}

void* aaxCreateGui()
{
    return guardedHostCall<void*>(nullptr, [] { return (new AAXEffectGUI)->guiInterface(); });
}

void aaxProcessProcedure(void* const* first, void* const* last)
{
    guardedHostCall([&] {
        for (void* const* entry = first; first && entry < last; ++entry) {
            auto* const* context = static_cast<void* const*>(*entry);
            if (!context)
                continue;
            void* const* instanceField = static_cast<void* const*>(context[acf::context::instance]);
            if (instanceField && *instanceField)
                static_cast<AAXClient*>(*instanceField)->renderAudio(context);
        }
    });
}

} // namespace norix
