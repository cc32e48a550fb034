#pragma once
// The built VST 3 library as a Windows host opens it: the library, InitDll, then its factory; when
// the module goes, the factory is released and ExitDll, which must succeed, is called.
#include "tests/deliverables/smoke_host.h"
#include "tests/formats/vst3_test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace smoke {

class VST3Module {
public:
    explicit VST3Module(const char* path) : library_(path)
    {
        if (!library_) {
            failure_ = std::string("cannot open ") + path;
            return;
        }
        const Hook init = library_.find<Hook>("InitDll");
        if (!init || !init()) {
            failure_ = "InitDll failed";
            return;
        }
        initialised_ = true;
        const auto getFactory = library_.find<vst3::GetPluginFactoryProc>("GetPluginFactory");
        factory_ = getFactory ? getFactory() : nullptr;
        if (!factory_)
            failure_ = "no plug-in factory";
    }
    ~VST3Module()
    {
        if (factory_)
            factory_->vtbl->release(factory_);
        if (initialised_) {
            const Hook exit = library_.find<Hook>("ExitDll");
            EXPECT_TRUE(exit && exit());
        }
    }
    VST3Module(const VST3Module&) = delete;
    VST3Module& operator=(const VST3Module&) = delete;

    const Library& library() const { return library_; }
    // Null when opening failed; failure() says why.
    vst3::IPluginFactory3* factory() const { return factory_; }
    const std::string& failure() const { return failure_; }

private:
    using Hook = bool (*)();

    Library library_;
    bool initialised_ = false;
    vst3::IPluginFactory3* factory_ = nullptr;
    std::string failure_;
};

} // namespace smoke
