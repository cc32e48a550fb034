/*
 * A gtest fixture that opens the built library, resolves its eight exports, starts it with the
 * fake host's unknown and registers the plug-in. It then takes, from the host's recording, the one
 * registered effect's parameter and GUI create callbacks and its first component's process
 * procedure for the tests. TearDown releases the plug-in definition, shuts the library down, asks
 * whether it can unload and checks that the fake host saw balanced references and no unexpected
 * calls before closing the library. A missing export fails SetUp before the library is started.
 */
#pragma once
// The built AAX library (Zarn.aaxplugin: a shared object here, the x86-64 DLL under wine) loaded the
// way a host loads it, started and registered with the fake ACF host; at the end every reference
// must be given back and the library must be free to unload. ZARN_AAX_LIBRARY names the library.
#include "platform/module.h"
#include "tests/formats/aax_fake_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef ZARN_AAX_LIBRARY

namespace aaxtest {

constexpr uint32_t nori = 0x4E6F7269; // the identifier of the plug-in's one chunk

using HostExport = Result (*)(void*); // ACFStartup, ACFShutdown, ACFCanUnloadNow: the host's unknown
using RegisterPluginExport = Result (*)(void*, void**);
using RegisterComponentExport = Result (*)(void*, uint32_t, void**);
using ClassFactoryExport = Result (*)(void*, const void*, const void*, void**);
using SdkVersionExport = Result (*)(uint64_t*);
using TfxCallback = int32_t (*)(const char*, const uint8_t*, uint64_t, uint64_t);
using EnumerateTfxExport = void (*)(TfxCallback, uint64_t);

class AAXLibrary : public ::testing::Test {
protected:
    // Each ASSERT stops SetUp at its first failure; the fields after it stay null, and TearDown
    // checks them before use.
    void SetUp() override
    {
        library = norix::platform::openLibrary(ZARN_AAX_LIBRARY);
        ASSERT_NE(library, nullptr) << ZARN_AAX_LIBRARY;
        startup = find<HostExport>("ACFStartup");
        shutdown = find<HostExport>("ACFShutdown");
        registerPlugin = find<RegisterPluginExport>("ACFRegisterPlugin");
        registerComponent = find<RegisterComponentExport>("ACFRegisterComponent");
        classFactory = find<ClassFactoryExport>("ACFGetClassFactory");
        canUnloadNow = find<HostExport>("ACFCanUnloadNow");
        sdkVersion = find<SdkVersionExport>("ACFGetSDKVersion");
        enumerateTfx = find<EnumerateTfxExport>("NorixEnumerateTFX");
        ASSERT_TRUE(startup && shutdown && registerPlugin && registerComponent && classFactory && canUnloadNow &&
                    sdkVersion && enumerateTfx);

        // Startup must succeed before registration; both get the same host unknown.
        ASSERT_EQ(startup(host.hostUnknown()), 0);
        ASSERT_EQ(registerPlugin(host.hostUnknown(), &definition), 0);
        ASSERT_NE(definition, nullptr);
        // Exactly one effect must have been recorded; the tests all work on that one.
        ASSERT_EQ(host.recording.effects.size(), 1u);
        effect = host.recording.effects[0];
        createParameters = effect->createCallbacks[acf::effectParametersKind];
        createGui = effect->createCallbacks[acf::effectGuiKind];
        // Checked before indexing, since components[0] is read next.
        ASSERT_FALSE(effect->components.empty());
        process = effect->components[0]->procedure;
        ASSERT_TRUE(createParameters && createGui && process);
    }

    // The order matters: the definition is released before shutdown, so canUnloadNow is asked only
    // once the library should hold no ACF object.
    void TearDown() override
    {
        // Gives back the reference registerPlugin handed out through definition.
        if (definition)
            acf::callEntry<uint32_t>(definition, acf::releaseEntry);
        if (shutdown) {
            EXPECT_EQ(shutdown(host.hostUnknown()), 0);
        }
        if (canUnloadNow) {
            EXPECT_EQ(canUnloadNow(host.hostUnknown()), 0) << "every ACF object of the library is gone";
        }
        // Compared with an empty vector so a failure prints the unbalanced entries themselves.
        EXPECT_EQ(host.unbalancedReferences(), std::vector<std::string>{}) << "every host reference is given back";
        EXPECT_EQ(host.unexpectedCalls, std::vector<std::string>{});
        norix::platform::closeLibrary(library);
    }

    template <typename Function>
    Function find(const char* name)
    {
        // A symbol that isn't found comes back null, which SetUp's ASSERT_TRUE then catches.
        return reinterpret_cast<Function>(norix::platform::findSymbol(library, name));
    }

    FakeHost host;
    void* library = nullptr;
    HostExport startup = nullptr;
    HostExport shutdown = nullptr;
    RegisterPluginExport registerPlugin = nullptr;
    RegisterComponentExport registerComponent = nullptr;
    ClassFactoryExport classFactory = nullptr;
    HostExport canUnloadNow = nullptr;
    SdkVersionExport sdkVersion = nullptr;
    EnumerateTfxExport enumerateTfx = nullptr;
    // Filled by registerPlugin and released in TearDown.
    void* definition = nullptr;
    RecordedEffect* effect = nullptr;
    acf::CreateCallback createParameters = nullptr;
    acf::CreateCallback createGui = nullptr;
    acf::ProcessProcedure process = nullptr;
};

} // namespace aaxtest

#endif // ZARN_AAX_LIBRARY
