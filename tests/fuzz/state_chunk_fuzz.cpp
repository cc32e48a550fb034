// Any bytes given to the state-chunk reader: it must never read outside them, and a chunk it
// rejects must leave every parameter and the preset index as they were.
#include "client/state_chunk.h"
#include "tests/client/test_client.h"

#include <cstdlib>
#include <vector>

using namespace norix;

namespace {

std::vector<double> snapshot(const Client& client)
{
    std::vector<double> values;
    for (int32_t i = 0; i < client.parameterCount(); ++i)
        values.push_back(client.parameter(i).currentNormalized());
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto client = makeClient<testclient::TestClient>();
    PresetBank& bank = client->presetBank();
    const std::vector<double> before = snapshot(*client);
    const int32_t index = bank.currentIndex();
    try {
        loadStateChunk(bank, {data, size});
    } catch (const ParseError&) {
        if (snapshot(*client) != before || bank.currentIndex() != index)
            std::abort(); // a failed restore changed something
        return 0;
    }
    for (double value : snapshot(*client)) {
        if (!(value >= 0.0 && value <= 1.0))
            std::abort();
    }
    return 0;
}
