// The built AAX library itself (Zarn.aaxplugin: a shared object here, the x86-64 DLL under wine),
// loaded the way a host loads it and driven only through its exports by the fake ACF host.
#include "tests/formats/aax_library_fixture.h"
#include "tests/formats/editor_window_host.h"
#include "tests/testkit/test_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#ifdef ZARN_AAX_LIBRARY

namespace {

using namespace aaxtest;

// Packs the first four chars big-endian, first char highest: "Xxxx" gives 0x58787878. Casting each
// through uint8_t keeps a char above 0x7F from sign-extending into the upper bytes. Only four
// chars are read.
uint32_t id(const char text[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

// The property list one component must record, in order; between the two components only the stem
// value and the two four-char types differ.
std::vector<std::pair<int32_t, int32_t>> expectedProperties(int32_t stem, const char* type1, const char* type2)
{
    return {{56, 2381}, {51, stem}, {52, stem}, {60, 1}, {11, static_cast<int32_t>(0x4D717264)},
            {12, 0x40733531}, {13, static_cast<int32_t>(id(type1))}, {14, static_cast<int32_t>(id(type2))}, {118, 1}};
}

} // namespace

TEST_F(AAXLibrary, ExportsAndEffectDescription)
{
    uint64_t version = 0;
    EXPECT_EQ(sdkVersion(&version), 0);
    // Pins the exact SDK version value the export writes.
    EXPECT_EQ(version, 0x0000020300BF7318u);
    void* out = &version;
    // out is set to non-null beforehand, so the null check shows the export clears it as well as
    // failing with -20009.
    EXPECT_EQ(classFactory(nullptr, nullptr, nullptr, &out), -20009);
    EXPECT_EQ(out, nullptr);
    out = &version;
    // Succeeds yet hands out no component, again clearing out.
    EXPECT_EQ(registerComponent(nullptr, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(norix::platform::findSymbol(library, "aaxDescribeEffect"), nullptr) << "nothing else is exported";
    // Counts the host-services objects the fake host has built by now, after SetUp's startup and
    // registration.
    EXPECT_EQ(host.hostServicesCreated, 2);

    EXPECT_EQ(effect->effectNames, std::vector<std::string>{"Zarn"});
    EXPECT_EQ(host.recording.productNames, std::vector<std::string>{"Zarn"});
    EXPECT_EQ(effect->categoryBits, 0x2u) << "dynamics";
    EXPECT_EQ(host.recording.registeredEffectId, "example.pelmar.aax.Zarn");
    EXPECT_EQ(host.recording.vendor, "Pelmar");
    EXPECT_EQ(host.recording.version, 1);
    EXPECT_EQ(effect->createCallbacks.size(), 2u);

    // Both components must declare this same field list, in this order.
    const std::vector<std::string> fields = {"private 5 4 0", "private 3 4 0", "private 4 4 0",
                                             "midi 6 3 Transport ffff", "inputs 0", "outputs 1",
                                             "length 2", "private 7 8 0", "private 8 4 0"};
    ASSERT_EQ(effect->components.size(), 2u);
    for (const RecordedComponent* component : effect->components) {
        EXPECT_EQ(component->declarations, fields);
        EXPECT_TRUE(component->attached);
        EXPECT_EQ(component->procedure, process);
    }
    EXPECT_EQ(effect->components[0]->properties, expectedProperties(0x00000001, "@s11", "@t11"));
    EXPECT_EQ(effect->components[1]->properties, expectedProperties(0x00010002, "@s22", "@t22"));
}

TEST_F(AAXLibrary, RendersAudioWithBypassAndSilence)
{
    constexpr int32_t frames = 1024;
    FakeInstance instance(host, createParameters, process);
    ASSERT_NE(instance.parameters(), nullptr);
    // 0.054 s × 48000 Hz = 2592 frames.
    EXPECT_EQ(host.latencyReports, std::vector<int32_t>{2592}) << "54 ms at the session's 48 kHz";

    // Output starts at 7.0, so any sample the render leaves unwritten shows as 7 rather than
    // passing as 0.
    AudioBuffers input(2, frames), output(2, frames, 7.0f);
    testkit::fillSine(input.data[0].data(), frames, 0, 0, 0.05, 0.5f);
    input.data[1] = input.data[0];

    // Silence in, silence out (the plug-in has not heard anything yet).
    AudioBuffers silent(2, frames);
    // All zeros after this render also shows every output sample was written.
    instance.render(silent.channels(), output.channels(), frames);
    for (const auto& channel : output.data)
        for (float sample : channel)
            ASSERT_EQ(sample, 0.0f);

    // Audio comes out once the latency has passed.
    float peak = 0.0f;
    // Eight blocks are 8192 frames, well past the 2592-frame latency, so the delayed sine must
    // reach the output.
    for (int block = 0; block < 8; ++block) {
        instance.render(input.channels(), output.channels(), frames);
        for (const auto& channel : output.data)
            for (float sample : channel) {
                ASSERT_TRUE(std::isfinite(sample));
                peak = std::max(peak, std::fabs(sample));
            }
    }
    EXPECT_GT(peak, 0.01f);

    // Bypassed, past the crossfade: the input delayed by the reported latency (the host keeps
    // compensating it). The same block repeats, so the delayed input is a rotation of it.
    ASSERT_EQ(instance.setValue("MasterBypassID", 1.0), 0);
    for (int block = 0; block < 3; ++block)
        instance.render(input.channels(), output.channels(), frames);
    // Output frame i is the input 2592 frames earlier; since the input repeats every 1024 frames,
    // that is input[(i + shift) % 1024]. With 2592: 2592 % 1024 = 544, then 1024 − 544 = 480, so
    // shift = 480. The outer % turns a latency that is a whole number of blocks into shift 0
    // rather than 1024.
    const int32_t shift = (frames - host.latencyReports.back() % frames) % frames;
    for (size_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < frames; ++i)
            ASSERT_EQ(output.data[c][static_cast<size_t>(i)], input.data[c][static_cast<size_t>((i + shift) % frames)])
                << "channel " << c << " frame " << i;
    // Bypass must not have caused a second latency report.
    EXPECT_EQ(host.latencyReports.size(), 1u) << "no reset for an unchanged set-up";
}

// The latency goes to the host from Initialize itself, once, whether the controller tells the stem
// formats there or only the rate (the audio callback then resets at the same rate): not later from
// the instance field, a wake-up or the first reset, and not again at any of them.
TEST_F(AAXLibrary, InitializeReportsTheLatencyOnceAndAtOnce)
{
    // stemsFail makes the fake host fail the stem-format query, so the second pass has Initialize
    // learn only the rate.
    for (const bool stemsKnown : {true, false}) {
        SCOPED_TRACE(stemsKnown ? "stem formats told at Initialize" : "only the rate told at Initialize");
        // Cleared so that each pass counts only its own reports.
        host.latencyReports.clear();
        host.stemsFail = !stemsKnown;
        FakeInstance instance(host, createParameters, process);
        ASSERT_NE(instance.parameters(), nullptr);
        EXPECT_EQ(instance.latencyReportsAtInitialize(), std::vector<int32_t>{2592});
        host.stemsFail = false;
        AudioBuffers input(2, 256), output(2, 256);
        // Two rounds of render, wake-up, reset and wake-up: each is a point where a late or
        // repeated report would show.
        for (int round = 0; round < 2; ++round) {
            instance.render(input.channels(), output.channels(), 256);
            EXPECT_EQ(instance.invoke(&AAX_IACFEffectParametersTable::TimerWakeup), 0);
            EXPECT_EQ(instance.resetFieldData(), 0);
            EXPECT_EQ(instance.invoke(&AAX_IACFEffectParametersTable::TimerWakeup), 0);
        }
        EXPECT_EQ(host.latencyReports, std::vector<int32_t>{2592});
    }
}

TEST_F(AAXLibrary, ChunkRoundTripsAndAMalformedOneChangesNothing)
{
    FakeInstance instance(host, createParameters, process);
    std::vector<uint8_t> saved = instance.saveChunk(nori);
    // Header plus a 24 + 4 × 132 = 552-byte payload.
    ASSERT_EQ(saved.size(), acf::chunkHeaderSize + 24 + 4 * 132);
    // The host's fields stay as it filled them; version and name are the plug-in's.
    const auto* record = reinterpret_cast<const AAX_SPlugInChunk*>(saved.data());
    // fSize counts the payload only, not the header.
    EXPECT_EQ(record->fSize, 24 + 4 * 132);
    EXPECT_EQ(record->fManufacturerID, FakeInstance::hostManufacturerId);
    EXPECT_EQ(record->fProductID, FakeInstance::hostProductId);
    EXPECT_EQ(record->fPlugInID, FakeInstance::hostTypeId);
    EXPECT_EQ(record->fChunkID, nori);
    EXPECT_EQ(record->fVersion, 0);
    EXPECT_EQ(std::vector<uint8_t>(record->fName, record->fName + 32), std::vector<uint8_t>(32, 0));
    AAX_CBoolean matches = 0;
    // A freshly saved record must compare as the active state.
    EXPECT_EQ(instance.invoke(&AAX_IACFEffectParametersTable::CompareActiveChunk, record, &matches), 0);
    EXPECT_EQ(matches, 1);

    const double savedValue = instance.value("5");
    // Moves parameter 5 to the other side of 0.5, so the value surely differs from the saved one.
    ASSERT_EQ(instance.setValue("5", savedValue < 0.5 ? 0.9 : 0.1), 0);
    EXPECT_EQ(instance.invoke(&AAX_IACFEffectParametersTable::CompareActiveChunk, record, &matches), 0);
    EXPECT_EQ(matches, 0);

    // A malformed chunk (bad magic) answers -20007 and leaves the edited value alone.
    std::vector<uint8_t> broken = saved;
    // Flips every bit of the first payload byte, leaving the header as the host filled it.
    broken[acf::chunkHeaderSize] ^= 0xFF;
    const double edited = instance.value("5");
    EXPECT_EQ(instance.restoreChunk(nori, broken), -20007);
    EXPECT_EQ(instance.value("5"), edited);
    // Even the right bytes are refused under a chunk id other than nori.
    EXPECT_EQ(instance.restoreChunk(id("Xxxx"), saved), -20007);

    ASSERT_EQ(instance.restoreChunk(nori, saved), 0);
    // DOUBLE_EQ allows for rounding through the stored form.
    EXPECT_DOUBLE_EQ(instance.value("5"), savedValue);
    EXPECT_EQ(instance.invoke(&AAX_IACFEffectParametersTable::CompareActiveChunk, record, &matches), 0);
    EXPECT_EQ(matches, 1);
}

TEST_F(AAXLibrary, GuiIsCreatedOnceAndOpenedTwice)
{
    FakeInstance instance(host, createParameters, process);
    void* gui = createGui();
    ASSERT_NE(gui, nullptr);
    acf::callEntry<uint32_t>(gui, acf::retainEntry);
    // Counts the library's live objects: the effect parameters and this editor.
    EXPECT_EQ(canUnloadNow(host.hostUnknown()), 2) << "one effect-parameters object and one editor object";
    ASSERT_EQ(acf::callEntry<Result>(gui, 3, host.controllerUnknown()), 0);

    for (int open = 0; open < 2; ++open) {
        // The fake parent is no window: the editor opens no view, the view says so and the host
        // keeps its own controls (a real parent is opened in the test below).
        EXPECT_EQ(acf::callEntry<Result>(gui, 6, host.viewContainerUnknown()), -20009);
        acf::Point size{-1, -1};
        EXPECT_EQ(acf::callEntry<Result>(gui, 7, &size), 0);
        // A call to slot 7 without a view leaves the size it was given untouched.
        EXPECT_EQ(size.vert, -1) << "no size without a view";
        EXPECT_EQ(acf::callEntry<Result>(gui, 6, static_cast<void*>(nullptr)), 0);
    }
    EXPECT_EQ(acf::callEntry<Result>(gui, 4), 0);
    // The release answers 0 here; the check below shows the editor object is gone.
    EXPECT_EQ(acf::callEntry<uint32_t>(gui, acf::releaseEntry), 0u);
    // Only the effect-parameters object remains.
    EXPECT_EQ(canUnloadNow(host.hostUnknown()), 1);
}

TEST_F(AAXLibrary, TfxRecordsComeInBankOrder)
{
    struct Record {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Record> records;
    // The lambda captures nothing, so it converts to the plain callback type; the vector's address
    // goes out as the uint64_t user value and is cast back inside.
    enumerateTfx(
        [](const char* name, const uint8_t* bytes, uint64_t length, uint64_t user) -> int32_t {
            reinterpret_cast<std::vector<Record>*>(static_cast<uintptr_t>(user))
                ->push_back({name, std::vector<uint8_t>(bytes, bytes + length)});
            return 0;
        },
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&records)));
    ASSERT_EQ(records.size(), 13u);
    for (size_t i = 0; i < records.size(); ++i) {
        const std::vector<uint8_t>& bytes = records[i].bytes;
        ASSERT_EQ(bytes.size(), 608u);
        EXPECT_FALSE(records[i].name.empty());
        // The first four bytes hold the record's length big-endian, which must equal the 608 bytes
        // received.
        EXPECT_EQ(bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3], 608);
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 24), std::string("Mqrd@s51@s11Nori"));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 56, bytes.begin() + 60), (std::vector<uint8_t>{0x0B, 0x20, 0xBA, 0x92}));
        // The byte 16 past offset 56 must equal the record's position in the enumeration.
        EXPECT_EQ(bytes[56 + 16], i) << "the preset's own index";
    }
    // Two different presets must not yield identical records.
    EXPECT_NE(records[0].bytes, records[1].bytes);
}


TEST_F(AAXLibrary, GuiOpensTheEditorInTheHostViewTwentyTimesWithoutLeaking)
{
    ZARN_REQUIRE_EDITOR_WINDOWS();
    editorhost::ParentWindow parent;
    ASSERT_TRUE(parent);
    // Set before the instance exists, so the host view the editor opens into is a real window.
    host.nativeParent = parent.handle();
    FakeInstance instance(host, createParameters, process);
    void* gui = createGui();
    ASSERT_NE(gui, nullptr);
    acf::callEntry<uint32_t>(gui, acf::retainEntry);
    ASSERT_EQ(acf::callEntry<Result>(gui, 3, host.controllerUnknown()), 0);

    // One open/close cycle: a single child window at 800 × 550 while open, none once the view is
    // cleared.
    auto cycle = [&] {
        ASSERT_EQ(acf::callEntry<Result>(gui, 6, host.viewContainerUnknown()), 0);
        EXPECT_EQ(parent.childCount(), 1u);
        acf::Point size{-1, -1};
        EXPECT_EQ(acf::callEntry<Result>(gui, 7, &size), 0);
        EXPECT_EQ(size.horz, 800);
        EXPECT_EQ(size.vert, 550);
        EXPECT_EQ(acf::callEntry<Result>(gui, 6, static_cast<void*>(nullptr)), 0);
        EXPECT_EQ(parent.childCount(), 0u);
    };
    // One cycle runs before the snapshot, so one-time allocations from the first open are not
    // counted as a leak.
    cycle();
    const auto before = editorhost::ResourceUse::now();
    for (int i = 0; i < 20; ++i)
        cycle();
    editorhost::expectNoLeak(before, editorhost::ResourceUse::now());
    EXPECT_EQ(acf::callEntry<Result>(gui, 4), 0);
    EXPECT_EQ(acf::callEntry<uint32_t>(gui, acf::releaseEntry), 0u);
}

#endif // ZARN_AAX_LIBRARY
