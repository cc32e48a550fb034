/*
 * Tests a loader that opens the first loadable library from a comma-separated name list and binds
 * named symbols into global BoundSymbol slots, then runs the platform loaders against a fake
 * library built beside the test. Binding follows the order of a loader's list and returns the name
 * of the first symbol it cannot find, or null when all bind. Slots before that name stay bound and
 * later ones are not looked up. A loader must load before it binds: binding without a library
 * fills nothing and leaves no address from an earlier, closed library. Some loaders also build
 * derived values while binding, such as callback records and string objects.
 */
#include "core/carbon_loaders.h"
#include "core/cocoa_loaders.h"
#include "core/shared_lib_loader.h"
#include "tests/core/fake_frameworks/fake_frameworks.h"

#include <gtest/gtest.h>

#include <string>

using namespace norix;

namespace {

// The fake lives beside the test executable, which runs in its own build folder.
const std::string fakeFrameworks = std::string("./") + ZARN_FAKE_FRAMEWORKS_FILE;

// A library that exists on both builds: the C maths library, libm here and msvcrt on Windows.
const std::string mathLibrary = "libm.so.6,msvcrt.dll";

// These are globals that MathLoader fills, so their values persist from one test to the next
// within this file.
BoundSymbol cosine, sine, nothing;

class MathLoader final : public SharedLibLoader {
public:
    const char* bindSymbols() override
    {
        // The missing symbol sits between the two real ones, so the test can show that binding
        // stops there and sin stays unbound.
        static const SymbolBinding bindings[] = {{"cos", &cosine}, {"zarn_no_such_symbol", &nothing}, {"sin", &sine}};
        return bindAll(bindings);
    }
};

} // namespace

TEST(SharedLibLoader, OpensTheFirstLibraryThatLoads)
{
    MathLoader loader;
    EXPECT_FALSE(loader.isLoaded());
    // Every entry in this list fails to open, including the empty one between the commas, so load
    // returns false.
    EXPECT_FALSE(loader.load("zarn-no-such-library,,also-missing"));
    EXPECT_TRUE(loader.load("zarn-no-such-library," + mathLibrary));
    EXPECT_TRUE(loader.isLoaded());
    // libraryNames returns the whole list given to load, not only the entry that opened.
    EXPECT_EQ(loader.libraryNames(), "zarn-no-such-library," + mathLibrary);
}

TEST(SharedLibLoader, BindingStopsAtTheFirstMissingSymbol)
{
    MathLoader loader;
    ASSERT_TRUE(loader.load(mathLibrary));
    EXPECT_STREQ(loader.bindSymbols(), "zarn_no_such_symbol");
    ASSERT_TRUE(cosine);
    // as<>() casts the bound address to a function type; cos(0.0) returning 1.0 shows that the
    // slot points at the real maths function.
    EXPECT_DOUBLE_EQ(cosine.as<double(double)>()(0.0), 1.0);
    EXPECT_FALSE(nothing);
    EXPECT_FALSE(sine); // after the missing one: never looked up
}

TEST(SharedLibLoader, BindsNothingWithoutALibrary)
{
    {
        // This loader binds AUEventListenerNotify from the fake and then closes its library when
        // it is destroyed at the end of the block.
        carbon::DerelictAudioToolboxLoader bound; // an earlier loader bound the symbol, then closed
        ASSERT_TRUE(bound.load(fakeFrameworks));
        ASSERT_EQ(bound.bindSymbols(), nullptr);
    }
    carbon::DerelictAudioToolboxLoader loader;
    // A fresh loader that has never loaded reports AUEventListenerNotify as missing, and the
    // shared slot must now be empty.
    EXPECT_STREQ(loader.bindSymbols(), "AUEventListenerNotify");
    EXPECT_FALSE(carbon::AUEventListenerNotify) << "no address left over from the closed library";
}

TEST(SystemLibraryLoaders, BindEverySymbolOfTheirLists)
{
    carbon::DerelictAudioUnitLoader audioUnit;
    carbon::DerelictAudioToolboxLoader audioToolbox;
    cocoa::DerelictCoreGraphicsLoader coreGraphics;
    SharedLibLoader* loaders[] = {&audioUnit, &audioToolbox, &coreGraphics};
    for (SharedLibLoader* loader : loaders) {
        // Every loader opens the same fake, which supplies every symbol these three lists need.
        ASSERT_TRUE(loader->load(fakeFrameworks)) << fakeFrameworks;
        EXPECT_EQ(loader->bindSymbols(), nullptr);
    }
    EXPECT_TRUE(carbon::AudioUnitRender);
    EXPECT_TRUE(carbon::AUEventListenerNotify);
    EXPECT_TRUE(cocoa::CGDataProviderRelease);
}

TEST(SystemLibraryLoaders, CoreServicesKeepsWhatWasBoundBeforeTheMissingSymbol)
{
    carbon::DerelictCoreServicesLoader loader;
    ASSERT_TRUE(loader.load(fakeFrameworks));
    // The fake lacks GetComponentInfo, while the two storage functions checked next were bound
    // before binding reached it.
    EXPECT_STREQ(loader.bindSymbols(), "GetComponentInfo");
    EXPECT_TRUE(carbon::SetComponentInstanceStorage);
    EXPECT_TRUE(carbon::GetComponentInstanceStorage);
    EXPECT_FALSE(carbon::GetComponentInfo);
}

TEST(SystemLibraryLoaders, CoreFoundationFillsTheStandardCallBackRecords)
{
    carbon::DerelictCoreFoundationLoader loader;
    ASSERT_TRUE(loader.load(fakeFrameworks));
    ASSERT_EQ(loader.bindSymbols(), nullptr);
    EXPECT_TRUE(carbon::CFNumberGetValue);

    // Starting at 1, a retain must raise the count to 2 and a release must bring it back to 1,
    // which shows which fake function ran.
    int references = 1; // the fake counts references in the object itself
    const auto& array = carbon::typeArrayCallBacks;
    EXPECT_EQ(array.version, 0);
    EXPECT_EQ(array.retain(nullptr, &references), &references);
    EXPECT_EQ(references, 2);
    array.release(nullptr, &references);
    EXPECT_EQ(references, 1);
    EXPECT_EQ(array.copyDescription(&references), &references);
    EXPECT_TRUE(array.equal(&references, &references));

    const auto& keys = carbon::typeDictionaryKeyCallBacks;
    keys.retain(nullptr, &references);
    EXPECT_EQ(references, 2);
    keys.release(nullptr, &references);
    // The key record's hash must give the same result as calling the bound CFHash directly.
    EXPECT_EQ(keys.hash(&references), carbon::CFHash.as<unsigned long(const void*)>()(&references));
    // The dictionary value record reuses the array record's retain and equal functions rather than
    // separate ones.
    EXPECT_EQ(carbon::typeDictionaryValueCallBacks.retain, array.retain);
    EXPECT_EQ(carbon::typeDictionaryValueCallBacks.equal, array.equal);
}

TEST(SystemLibraryLoaders, CocoaMakesItsStringConstantsBeforeTheLastSymbol)
{
    cocoa::DerelictCocoaLoader loader;
    ASSERT_TRUE(loader.load(fakeFrameworks));
    EXPECT_STREQ(loader.bindSymbols(), "NSApplicationLoad"); // the fake lacks it
    ASSERT_TRUE(cocoa::objc_msgSend);

    // These constants are made during binding by sending stringWithCharacters:length: to NSString
    // through objc_msgSend. The fake records the class, the selector and the characters, so the
    // test can read them back.
    const auto* modes = static_cast<const FakeStringObject*>(cocoa::runLoopCommonModes);
    ASSERT_NE(modes, nullptr);
    EXPECT_STREQ(modes->className, "NSString");
    EXPECT_STREQ(modes->selectorName, "stringWithCharacters:length:");
    EXPECT_EQ(modes->length, 21u);
    EXPECT_EQ(std::u16string(modes->text), u"kCFRunLoopCommonModes");
    const auto* format = static_cast<const FakeStringObject*>(cocoa::rgba8FormatName);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(std::u16string(format->text), u"RGBA8");

    // A null pointer with length 0 still yields an empty string object rather than nothing.
    const auto* empty = static_cast<const FakeStringObject*>(cocoa::nsStringFromUtf16(nullptr, 0));
    EXPECT_EQ(empty->length, 0u);
    EXPECT_EQ(std::u16string(empty->text), u"");
}
