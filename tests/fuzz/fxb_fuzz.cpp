// Any bytes given to the FXB bank parser: it must never read outside them, and every preset it
// returns holds one value per parameter.
#include "client/fxb_parser.h"
#include "tests/client/test_client.h"

#include <cstdlib>

using namespace norix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto client = makeClient<testclient::TestClient>();
    try {
        auto presets = parseFXB(*client, {data, size}, -1);
        if (presets.empty())
            std::abort();
        for (const auto& preset : presets) {
            if (preset->values().size() != static_cast<size_t>(client->parameterCount()) || preset->name().size() > 28)
                std::abort();
        }
    } catch (const ParseError&) {
    }
    return 0;
}
