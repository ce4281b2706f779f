// The clinic record: its placeholders and its archive form, written and read back,
// read from the two-byte form, and refused when cut short.
#include "app/core/ClinicInfo.h"

#include <gtest/gtest.h>

namespace {

// Each UTF-16 code unit becomes two bytes, low byte first; a character above U+FFFF arrives as a
// surrogate pair and so takes four bytes.
std::string Utf16Le(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

TEST(ClinicInfo, ANewRecordHoldsThePlaceholders) {
    const CClinicInfo info;
    const char* expected[] = {"[city]",    "[slogan]",  "[clinic name]", "[address]", "[state/province]", "[zip/code]",
                              "[country]", "[phone]",   "[fax]",         "[email]",   "[website]"};
    const char* keys[] = {"City", "Intro", "Clinic", "Address", "State", "Zip",
                          "Country", "Phone", "Fax", "Email", "Website"};
    // kFields is checked in order against both tables, so the field order and the archive keys are
    // tested together.
    for (std::size_t i = 0; i < CClinicInfo::kFields.size(); ++i) {
        EXPECT_EQ(info.*CClinicInfo::kFields[i].member, expected[i]);
        EXPECT_STREQ(CClinicInfo::kFields[i].key, keys[i]);
    }
    EXPECT_EQ(info.m_strClinicName, "[clinic name]");
    EXPECT_EQ(info.m_strSlogan, "[slogan]");
}

TEST(ClinicInfo, TheArchiveFormHasALengthPrefixPerText) {
    CClinicInfo info;
    info.m_strCity = "Zürich";
    info.m_strSlogan = std::string(300, 's');      // 0xFF and a 16-bit length
    info.m_strAddress = std::string(70000, 'a');   // 0xFF, 0xFFFF and a 32-bit length
    info.m_strZip = "";
    std::string bytes;
    info.Serialize(bytes);
    // The length 7 counts UTF-8 bytes: ü takes two of them.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x07Z\xC3\xBCrich", 8));
    // 300 is 0x012C, written low byte first after the 0xFF marker.
    EXPECT_EQ(bytes.substr(8, 4), std::string("\xFF\x2C\x01s", 4));
    // The address starts after City (8 bytes), the slogan (3 prefix bytes and 300 text bytes) and
    // the clinic name (1 prefix byte and its placeholder text).
    const std::size_t address = 8 + 3 + 300 + 1 + std::string("[clinic name]").size();
    // 70000 is 0x00011170, written as four bytes, low byte first, after the 0xFF and 0xFFFF
    // markers.
    EXPECT_EQ(bytes.substr(address, 7), std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7));

    CClinicInfo back;
    std::size_t pos = 0;
    // The appended tail checks that Deserialize stops at the record's end and leaves pos pointing
    // there.
    bytes += "tail";
    ASSERT_TRUE(back.Deserialize(bytes, pos));
    EXPECT_EQ(bytes.substr(pos), "tail");
    for (const CClinicInfo::Field& field : CClinicInfo::kFields)
        EXPECT_EQ(back.*field.member, info.*field.member) << field.key;
}

TEST(ClinicInfo, TheTwoByteFormIsReadAsUtf8) {
    std::string bytes;
    // The first text in the two-byte form: marker, length 3, "Zü" and a G clef.
    bytes += std::string("\xFF\xFE\xFF\x04", 4) + Utf16Le(u"Z\u00FC\U0001D11E");
    // A lone surrogate stands for itself as U+FFFD.
    bytes += std::string("\xFF\xFE\xFF\x01", 4) + Utf16Le(u"\xD800");
    // The nine remaining texts, fields 2 to 10, each take a one-byte length of 1 and the text "x".
    for (int i = 2; i < 11; ++i)
        bytes += "\x01x";
    CClinicInfo info;
    std::size_t pos = 0;
    ASSERT_TRUE(info.Deserialize(bytes, pos));
    EXPECT_EQ(pos, bytes.size());
    // The G clef's surrogate pair becomes a single four-byte UTF-8 sequence.
    EXPECT_EQ(info.m_strCity, "Z\xC3\xBC\xF0\x9D\x84\x9E");
    EXPECT_EQ(info.m_strSlogan, "\xEF\xBF\xBD");
    EXPECT_EQ(info.m_strWebsite, "x");
}

TEST(ClinicInfo, DataCutShortLeavesTheRecordAsItWas) {
    CClinicInfo full;
    full.m_strWebsite = "example.org";
    std::string bytes;
    full.Serialize(bytes);
    // The cuts run from empty data to one byte short; each failure leaves pos at 0 and the field
    // as it was set.
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
        CClinicInfo info;
        info.m_strCity = "kept";
        std::size_t pos = 0;
        EXPECT_FALSE(info.Deserialize(std::string_view(bytes).substr(0, length), pos)) << length;
        EXPECT_EQ(pos, 0u);
        EXPECT_EQ(info.m_strCity, "kept");
    }
    // A length beyond the data, and a 64-bit length.
    for (const std::string& bad : {std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7),
                                   std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7)}) {
        CClinicInfo info;
        std::size_t pos = 0;
        EXPECT_FALSE(info.Deserialize(bad, pos));
        // A fresh record still holds its placeholder after the failed read.
        EXPECT_EQ(info.m_strCity, "[city]");
    }
}

}  // namespace
