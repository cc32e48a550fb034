// Every parameter's name is its own, in each built library and in each form a host reads it:
// hosts that keep settings by name (Audacity) fold parameters that share one into a single value.
// The forms: VST2 effGetParamName (into the 256 bytes Audacity passes) and the parameter
// properties' label and 8-byte short label (Ardour reads the label); VST 3 title and short title;
// the LV2 port names of each plug-in in the bundle's manifest; AAX names, full and short.
#include "tests/formats/aax_library_fixture.h"
#include "tests/formats/vst2_test_host.h"
#include "tests/formats/vst3_library_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t zarnParameters = 132;

// Names in one form: as many as there are parameters, none empty, none longer than the form
// holds, no two alike.
void expectDistinct(const std::vector<std::string>& names, const std::string& form, size_t longest)
{
    SCOPED_TRACE(form);
    EXPECT_EQ(names.size(), zarnParameters);
    std::map<std::string, size_t> firstIndex;
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(names[i].empty()) << "parameter " << i;
        EXPECT_LE(names[i].size(), longest) << "parameter " << i << " \"" << names[i] << "\"";
        const auto [at, inserted] = firstIndex.emplace(names[i], i);
        EXPECT_TRUE(inserted) << "parameters " << at->second << " and " << i << " are both \"" << names[i] << "\"";
    }
}

} // namespace

#ifdef ZARN_VST2_LIBRARY
#include "platform/module.h"

TEST(ParameterNames, Vst2NamesLabelsAndShortLabels)
{
    void* library = norix::platform::openLibrary(ZARN_VST2_LIBRARY);
    ASSERT_NE(library, nullptr);
    using EntryPoint = vst2::AEffect* (VST2_CALL*)(vst2::HostCallback);
    auto entry = reinterpret_cast<EntryPoint>(norix::platform::findSymbol(library, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    {
        vst2test::EffectHandle effect(entry(vst2test::TestHost::callback));
        ASSERT_NE(effect.get(), nullptr);
        std::vector<std::string> names, labels, shortLabels;
        for (int32_t i = 0; i < effect->numParams; ++i) {
            names.push_back(effect.text(vst2::effGetParamName, i));
            vst2::VstParameterProperties properties;
            std::memset(&properties, 0x7F, sizeof properties);
            ASSERT_EQ(effect.call(vst2::effGetParameterProperties, i, 0, &properties), 1);
            EXPECT_EQ(properties.flags, 0) << "plain 0..1 parameters, as without the record";
            labels.emplace_back(properties.label, strnlen(properties.label, sizeof properties.label));
            shortLabels.emplace_back(properties.shortLabel, strnlen(properties.shortLabel, sizeof properties.shortLabel));
            EXPECT_EQ(labels.back(), names.back());
        }
        expectDistinct(names, "effGetParamName", vst2::kVstMaxEffectNameLen - 1);
        expectDistinct(labels, "properties' label", vst2::kVstMaxLabelLen - 1);
        expectDistinct(shortLabels, "properties' short label", vst2::kVstMaxShortLabelLen - 1);
        EXPECT_EQ(names[23], "SC Band 1 Hz");
        EXPECT_EQ(shortLabels[23], "S1Hz");
        EXPECT_EQ(effect.call(vst2::effGetParameterProperties, effect->numParams, 0, nullptr), 0);
        vst2::VstParameterProperties outside{};
        EXPECT_EQ(effect.call(vst2::effGetParameterProperties, -1, 0, &outside), 0);
    }
    norix::platform::closeLibrary(library);
}
#endif

#ifdef ZARN_VST3_LIBRARY
using vst3test::VST3Library;

TEST_F(VST3Library, ParameterTitlesAndShortTitlesAreDistinct)
{
    vst3test::Plugin plugin = started();
    ASSERT_TRUE(plugin);
    vst3::IEditController* e = plugin.controller;
    std::vector<std::string> titles, shortTitles;
    // Host indexes 0 and 1 are the bypass and preset selector; the plug-in's parameters follow.
    for (int32_t i = 2; i < e->vtbl->getParameterCount(e); ++i) {
        vst3::ParameterInfo info{};
        ASSERT_EQ(e->vtbl->getParameterInfo(e, i, &info), vst3::kResultOk);
        titles.push_back(vst3test::narrow(info.title));
        shortTitles.push_back(vst3test::narrow(info.shortTitle));
    }
    expectDistinct(titles, "title", 127);
    expectDistinct(shortTitles, "short title", 7);
    EXPECT_EQ(titles[124], "Output Tilt");
    EXPECT_EQ(shortTitles[76], "O1Gain");
}
#endif

#ifdef ZARN_LV2_MANIFEST
TEST(ParameterNames, Lv2PortNamesOfEachPluginInTheBundle)
{
    std::ifstream file(ZARN_LV2_MANIFEST, std::ios::binary);
    ASSERT_TRUE(file) << ZARN_LV2_MANIFEST;
    const std::string manifest((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Each plug-in subject, up to the next subject line; its control ports are the symbols "pN". Read
    // with plain searches: a regular expression over the whole manifest recurses too deep for the
    // stack of a Windows test, and std::regex does not build warning-free in every configuration.
    int subjects = 0;
    for (const std::string plugin : {"mono", "stereo"}) {
        const std::string head = "\nvendor:" + plugin + "\n";
        const size_t begin = manifest.find(head);
        if (begin == std::string::npos)
            continue;
        ++subjects;
        const size_t end = manifest.find("\nvendor:", begin + head.size());
        const std::string body = manifest.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        std::vector<std::string> names;
        const std::string symbol = "lv2:symbol \"p", name = "lv2:name \"";
        for (size_t at = body.find(symbol); at != std::string::npos; at = body.find(symbol, at + 1)) {
            // A control port's name is the line after its symbol.
            const size_t line = body.find('\n', at);
            const size_t text = body.find_first_not_of(" \t\n", line);
            if (text == std::string::npos || body.compare(text, name.size(), name) != 0)
                continue;
            const size_t nameBegin = text + name.size();
            names.push_back(body.substr(nameBegin, body.find('"', nameBegin) - nameBegin));
        }
        expectDistinct(names, "LV2 port names of " + plugin, 63);
    }
    EXPECT_EQ(subjects, 2);
}
#endif

#ifdef ZARN_AAX_LIBRARY
using aaxtest::AAXLibrary;

// The host asks for names of every length from its control surfaces' 4-character scribble strips up
// to the 31 characters of its own windows: no two alike at any of them, the bypass among them.
TEST_F(AAXLibrary, ParameterNamesFullAndOfEveryLengthAreDistinct)
{
    aaxtest::FakeInstance instance(host, createParameters, process);
    ASSERT_NE(instance.parameters(), nullptr);
    const auto nameOfLength = [&](const std::string& id, int32_t length) {
        aaxtest::HostString name;
        EXPECT_EQ(instance.invoke(&aaxtest::AAX_IACFEffectParametersTable::GetParameterNameOfLength, id.c_str(),
                                  name.object(), length),
                  0);
        return name.text();
    };
    std::vector<std::string> names;
    for (size_t i = 0; i < zarnParameters; ++i) {
        aaxtest::HostString name;
        ASSERT_EQ(instance.invoke(&aaxtest::AAX_IACFEffectParametersTable::GetParameterName,
                                  std::to_string(i).c_str(), name.object()),
                  0);
        names.push_back(name.text());
    }
    expectDistinct(names, "AAX name", 31);
    for (int32_t length = 4; length <= 31; ++length) {
        std::vector<std::string> ofLength;
        for (size_t i = 0; i < zarnParameters; ++i)
            ofLength.push_back(nameOfLength(std::to_string(i), length));
        const std::string bypass = nameOfLength("MasterBypassID", length);
        EXPECT_TRUE(!bypass.empty() && bypass.size() <= static_cast<size_t>(length)) << length << " \"" << bypass << "\"";
        for (size_t i = 0; i < zarnParameters; ++i)
            EXPECT_NE(ofLength[i], bypass) << "parameter " << i << " at length " << length;
        expectDistinct(ofLength, "AAX name of length " + std::to_string(length), static_cast<size_t>(length));
        if (length == 8) {
            EXPECT_EQ(ofLength[0], "In Gain");
            EXPECT_EQ(ofLength[3], "Select") << "a name longer than asked gives the short one";
            EXPECT_EQ(ofLength[126], "Listen");
        }
    }
    EXPECT_EQ(nameOfLength("23", 31), "SC Band 1 Hz");
    EXPECT_EQ(nameOfLength("MasterBypassID", 8), "Bypass");
}
#endif
