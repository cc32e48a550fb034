#pragma once
// The built VST 3 library (Zarn.so, or the Windows Zarn.vst3 under wine), loaded the way a host
// loads it, for the tests that drive it through its exports.
#include "platform/module.h"
#include "tests/formats/vst3_test_host.h"

#include <gtest/gtest.h>

#ifdef ZARN_VST3_LIBRARY

namespace vst3test {

using HookExport = bool (*)();

constexpr int32_t zarnParameterCount = 132;

class VST3Library : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void TearDown() override { close(); }
    void open()
    {
        library = norix::platform::openLibrary(ZARN_VST3_LIBRARY);
        ASSERT_NE(library, nullptr) << ZARN_VST3_LIBRARY;
        getFactory = reinterpret_cast<GetPluginFactoryProc>(norix::platform::findSymbol(library, "GetPluginFactory"));
        ASSERT_NE(getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE(factory, nullptr);
    }
    void close()
    {
        if (factory)
            factory->vtbl->release(factory);
        factory = nullptr;
        getFactory = nullptr;
        norix::platform::closeLibrary(library);
        library = nullptr;
    }
    Plugin started(double rate = 44100.0, int32_t maxBlock = 512)
    {
        Plugin plugin = Plugin::fromFactory(factory);
        if (plugin)
            plugin.start(rate, maxBlock);
        return plugin;
    }
    HookExport hook(const char* name) { return reinterpret_cast<HookExport>(norix::platform::findSymbol(library, name)); }

    void* library = nullptr;
    GetPluginFactoryProc getFactory = nullptr;
    IPluginFactory3* factory = nullptr;
};

} // namespace vst3test

#endif
