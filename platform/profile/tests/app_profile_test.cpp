// The application profile: values land under the program's own key in the current
// user's root with the types the framework gives them, and read back with its
// defaults.
#include "platform/profile/AppProfile.h"

#include "platform/profile/Registry.h"
#include "testing/TestEnvironment.h"

namespace {

// The Settings section's key: Software, then the registry key and profile name set in SetUp, then
// the section name.
constexpr char kSettingsKey[] = "Software\\Quillmar\\Tovric 4.0\\Tovric\\Settings";

class AppProfileTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        tovtest::TovricTest::SetUp();
        // The application key is built from these two names; the bare profile in the second test
        // shows that without the registry key nothing is stored.
        m_profile.SetRegistryKey("Quillmar\\Tovric 4.0");
        m_profile.SetProfileName("Tovric");
    }

    // Type and bytes of a value as the registry holds it.
    static long RawValue(const char* keyPath, const char* name, DWORD& type, std::string& data) {
        CRegKey key;
        long err = key.Open(HKEY_CURRENT_USER, keyPath, KEY_READ);
        if (err != ERROR_SUCCESS)
            return err;
        // Two queries: the first, with no buffer, reports the size; the second fills a string of
        // that size, so the comparison sees every stored byte, terminating zeros included.
        DWORD size = 0;
        if ((err = key.QueryValue(name, &type, nullptr, &size)) != ERROR_SUCCESS)
            return err;
        data.assign(size, '\0');
        return key.QueryValue(name, &type, data.data(), &size);
    }

    CAppProfile m_profile;
};

TEST_F(AppProfileTest, ValuesRoundTripUnderTheApplicationKey) {
    EXPECT_EQ(m_profile.GetAppKeyPath(), "Software\\Quillmar\\Tovric 4.0\\Tovric");
    const std::vector<std::uint8_t> blob = {1, 0, 255, 7};
    ASSERT_TRUE(m_profile.WriteProfileInt("Settings", "LastClientId", -12));
    ASSERT_TRUE(m_profile.WriteProfileString("Settings", "MainFramePos", "0:1:-1:-1:-1:-1:10:20:510:200"));
    ASSERT_TRUE(m_profile.WriteProfileBinary("Settings", "BarState", blob));

    // GetProfileInt returns an unsigned value, so the negative number is checked through an int
    // cast.
    EXPECT_EQ(static_cast<int>(m_profile.GetProfileInt("Settings", "LastClientId", 0)), -12);
    EXPECT_EQ(m_profile.GetProfileString("Settings", "MainFramePos"), "0:1:-1:-1:-1:-1:10:20:510:200");
    std::vector<std::uint8_t> back;
    EXPECT_TRUE(m_profile.GetProfileBinary("Settings", "BarState", back));
    EXPECT_EQ(back, blob);

    // The raw forms the framework must store: an int as a 4-byte REG_DWORD, -12 being 0xFFFFFFF4
    // with its lowest byte first; a string as REG_SZ whose data counts one closing zero; binary as
    // REG_BINARY with its bytes unchanged, zero byte included.
    struct Expected {
        const char* name;
        DWORD type;
        std::string data;
    } expected[] = {
        {"LastClientId", REG_DWORD, std::string("\xf4\xff\xff\xff", 4)},
        {"MainFramePos", REG_SZ, std::string("0:1:-1:-1:-1:-1:10:20:510:200") + '\0'},
        {"BarState", REG_BINARY, std::string("\x01\x00\xff\x07", 4)},
    };
    for (const Expected& e : expected) {
        DWORD type = 0;
        std::string data;
        ASSERT_EQ(RawValue(kSettingsKey, e.name, type, data), ERROR_SUCCESS) << e.name;
        EXPECT_EQ(type, e.type) << e.name;
        EXPECT_EQ(data, e.data) << e.name;
    }
}

TEST_F(AppProfileTest, MissingOrMistypedValuesGiveTheDefault) {
    ASSERT_TRUE(m_profile.WriteProfileString("Settings", "Text", "12"));
    ASSERT_TRUE(m_profile.WriteProfileInt("Settings", "Number", 5));
    // A value of the wrong type counts as missing: the string "12" is not read as a number, and
    // the DWORD below is not read as a string.
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "Text", 77), 77u);          // a string is not an int
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "Missing", 3), 3u);
    EXPECT_EQ(m_profile.GetProfileInt("NoSection", "Number", 4), 4u);
    EXPECT_EQ(m_profile.GetProfileString("Settings", "Number", "dflt"), "dflt");
    EXPECT_EQ(m_profile.GetProfileString("Settings", "Missing"), "");
    std::vector<std::uint8_t> data = {9};
    // A failed binary read empties the output rather than leaving its old contents.
    EXPECT_FALSE(m_profile.GetProfileBinary("Settings", "Text", data));
    EXPECT_TRUE(data.empty());

    // Reads do not create keys.
    CRegKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Quillmar\\Tovric 4.0\\Tovric\\NoSection"),
              ERROR_FILE_NOT_FOUND);

    // Without a registry key the profile is not there at all.
    CAppProfile bare;
    bare.SetProfileName("Tovric");
    // Without SetRegistryKey, reads fall back to the default and writes fail.
    EXPECT_EQ(bare.GetProfileInt("Settings", "Number", 8), 8u);
    EXPECT_FALSE(bare.WriteProfileInt("Settings", "Number", 1));
}

TEST_F(AppProfileTest, NullValueDeletesTheEntryAndNullEntryTheSection) {
    ASSERT_TRUE(m_profile.WriteProfileString("Settings", "A", "1"));
    ASSERT_TRUE(m_profile.WriteProfileString("Settings", "B", "2"));
    ASSERT_TRUE(m_profile.WriteProfileString("Other", "C", "3"));

    ASSERT_TRUE(m_profile.WriteProfileString("Settings", "A", nullptr));
    EXPECT_EQ(m_profile.GetProfileString("Settings", "A", "gone"), "gone");
    EXPECT_EQ(m_profile.GetProfileString("Settings", "B"), "2");
    // Deleting an absent value returns false and leaves ERROR_FILE_NOT_FOUND for GetLastError.
    EXPECT_FALSE(m_profile.WriteProfileString("Settings", "A", nullptr));   // nothing left to delete
    EXPECT_EQ(m_profile.GetLastError(), ERROR_FILE_NOT_FOUND);

    // A null entry removes the whole section key, values and all, while the sibling section stays.
    ASSERT_TRUE(m_profile.WriteProfileString("Settings", nullptr, nullptr));
    CRegKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(m_profile.GetProfileString("Other", "C"), "3");
}

TEST_F(AppProfileTest, EachProgramHasItsOwnApplicationKey) {
    CAppProfile editor;
    editor.SetRegistryKey("Quillmar\\Tovric 4.0");
    editor.SetProfileName("Tovcatalog");
    // Same registry key, different profile names: each program writes its own AlwaysOnTop without
    // touching the other's.
    ASSERT_TRUE(m_profile.WriteProfileInt("Settings", "AlwaysOnTop", 1));
    ASSERT_TRUE(editor.WriteProfileInt("Settings", "AlwaysOnTop", 0));
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "AlwaysOnTop", 9), 1u);
    EXPECT_EQ(editor.GetProfileInt("Settings", "AlwaysOnTop", 9), 0u);
    // AfxGetProfile hands back one shared object on every call.
    EXPECT_EQ(&AfxGetProfile(), &AfxGetProfile());
}

}  // namespace
