/*
 * Checks small core helpers: the MIDI note to frequency conversion at octave steps, little-endian
 * packing of a 32-bit value into a byte array, and that the error helpers throw typed, catchable
 * exceptions carrying their message.
 */
#include "core/byte_writer.h"
#include "core/errors.h"
#include "core/midi_math.h"

#include <gtest/gtest.h>

using namespace norix;

TEST(MidiNoteToHz, Octaves)
{
    EXPECT_FLOAT_EQ(midiNoteToHz(69), 440.0f);
    EXPECT_FLOAT_EQ(midiNoteToHz(81), 880.0f);
    EXPECT_FLOAT_EQ(midiNoteToHz(57), 220.0f);
}

TEST(AppendUint32LE, PacksLittleEndian)
{
    GrowArray<uint8_t> bytes;
    // 0x10001 packs to 01 00 01 00 from lowest byte up, so a swapped byte order would show at
    // indices 0 and 2.
    appendUint32LE(bytes, 0x10001);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x01);
    EXPECT_EQ(bytes[3], 0x00);
}

TEST(Errors, OutOfMemoryIsAnOrdinaryCatchableError)
{
    EXPECT_THROW(raiseOutOfMemory(), OutOfMemoryError);
    try {
        raiseParseError("Error in parsing FXB");
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_STREQ(error.what(), "Error in parsing FXB");
    }
}

TEST(Errors, CheckedMallocRaisesInsteadOfReturningNull)
{
    EXPECT_THROW(checkedMalloc(SIZE_MAX / 2), OutOfMemoryError);
}
