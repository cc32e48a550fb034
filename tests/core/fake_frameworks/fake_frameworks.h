#pragma once
// What the stand-in for the macOS system libraries records, shared with the tests that load it.

// The string object the fake objc_msgSend returns for "stringWithCharacters:length:".
struct FakeStringObject {
    const char* className;
    const char* selectorName;
    char16_t text[64];
    unsigned long length;
};
