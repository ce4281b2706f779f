// The archive: numbers, texts and dates byte for byte, read back; loading past the
// end or a 64-bit length stops the archive and leaves the values as they were.
#include "platform/base/Archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Writes one value of each supported kind into a string, compares the exact bytes, then reads them
// back in the same order; nothing in the stream names a type, so the loads must follow the store
// order.
TEST(Archive, ValuesAreLittleEndianAndComeBack) {
    std::string bytes;
    {
        // The inner scope ends the storing archive before bytes is compared or loaded.
        CArchive out = CArchive::Storing(bytes);
        COleDateTime date;
        date.m_dt = 46000.25;
        COleDateTime nullDate;
        // A null date is still written: in the expected bytes it takes twelve bytes like the valid
        // date before it, a 32-bit status word and then eight bytes.
        nullDate.SetStatus(COleDateTime::null);
        out << std::uint8_t{0xAB} << std::int16_t{-2} << std::uint16_t{0x1234} << std::int32_t{-3}
            << std::uint32_t{0x89ABCDEF} << 1.5f << -0.125 << std::string("Zürich") << date << nullDate;
        EXPECT_TRUE(out.IsStoring());
        EXPECT_TRUE(out.Ok());
    }
    // Multi-byte values run least significant byte first. The text is a one-byte length followed
    // by its bytes with no terminator; the length is 7 because "Zürich" is seven UTF-8 bytes for
    // six characters.
    const std::string expected = std::string("\xAB\xFE\xFF\x34\x12\xFD\xFF\xFF\xFF\xEF\xCD\xAB\x89", 13) +
                                 std::string("\x00\x00\xC0\x3F", 4) +                   // 1.5f
                                 std::string("\x00\x00\x00\x00\x00\x00\xC0\xBF", 8) +   // -0.125
                                 std::string("\x07Z\xC3\xBCrich", 8) +
                                 std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x08\x76\xE6\x40", 12) +
                                 std::string("\x02\x00\x00\x00", 4) + std::string(8, '\0');
    EXPECT_EQ(bytes, expected);

    CArchive in = CArchive::Loading(bytes);
    EXPECT_TRUE(in.IsLoading());
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    float f = 0;
    double d = 0;
    std::string text;
    COleDateTime date;
    COleDateTime nullDate;
    in >> u8 >> i16 >> u16 >> i32 >> u32 >> f >> d >> text >> date >> nullDate;
    // ASSERT stops the test here, because after a failed load the fields below would only show
    // their zero starts.
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i32, -3);
    EXPECT_EQ(u32, 0x89ABCDEFu);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -0.125);
    EXPECT_EQ(text, "Zürich");
    EXPECT_EQ(date.m_dt, 46000.25);
    EXPECT_EQ(date.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(nullDate.GetStatus(), COleDateTime::null);
    // A position equal to the size, with nothing remaining, shows the loads consumed exactly what
    // was stored.
    EXPECT_EQ(in.GetPosition(), bytes.size());
    EXPECT_TRUE(in.Remaining().empty());
}

// Each case loads an int32, a string and another int32 from short or malformed bytes, starting
// from sentinel values so that any write shows.
TEST(Archive, LoadingStopsAtTheFirstFailure) {
    struct Case {
        const char* name;
        std::string bytes;
        CArchive::Error error;
    } const cases[] = {
        {"empty", "", CArchive::endOfFile},
        {"three bytes of four", std::string("\x01\x02\x03", 3), CArchive::endOfFile},
        {"text cut short", std::string("\x01\x00\x00\x00\x05" "abc", 8), CArchive::endOfFile},
        {"text length beyond the data", std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 11),
         CArchive::endOfFile},
        {"64-bit text length", std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 11),
         CArchive::genericException},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArchive in = CArchive::Loading(c.bytes);
        std::int32_t number = 7;
        std::string text = "kept";
        std::int32_t after = 9;
        in >> number >> text >> after;
        EXPECT_EQ(in.GetError(), c.error);
        // Every case of four bytes or more begins with the int32 1, so that value must be read;
        // with fewer bytes the sentinel 7 must survive.
        EXPECT_EQ(number, c.bytes.size() >= 4 ? 1 : 7) << "a whole value is taken, a part never";
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(after, 9) << "nothing is read after a failure";
    }

    // A date of a status no date has is bad data; the first failure is the one kept.
    std::string bytes;
    // An int32 followed by a double has the layout of a stored date, so loading a date reads 5 as
    // its status.
    CArchive::Storing(bytes) << std::int32_t{5} << 1.0;
    CArchive in = CArchive::Loading(bytes);
    COleDateTime date;
    date.m_dt = 2.0;
    in >> date;
    EXPECT_EQ(in.GetError(), CArchive::genericException);
    EXPECT_EQ(date.m_dt, 2.0);
    // A later SetError does not replace the error that is already set.
    in.SetError(CArchive::badSchema);
    EXPECT_EQ(in.GetError(), CArchive::genericException);
}

}  // namespace
