// The registry: typed values and the size protocol, key names, enumeration,
// deletion, access rights, the store file's format and location, and other
// processes reading, writing and racing the same store.
#include "platform/profile/Registry.h"

#include "platform/profile/RegistryStore.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tovtest::ReadFile;
using tovtest::WriteFile;

class RegistryTest : public tovtest::TovricTest {
protected:
    // The store file of the HKEY_CURRENT_USER root, in a folder below the fixture's config folder.
    std::string StoreFile() const { return ConfigFolder() + "/Quillmar/HKEY_CURRENT_USER.reg"; }

    // A key below HKEY_CURRENT_USER created for the test, closed at the end.
    HKEY Create(const char* path) {
        HKEY key = nullptr;
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns
        // an HKEY. A failed create still records a null handle.
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Recorded so TearDown closes the handle even when an assertion ends the test early.
        m_open.push_back(key);
        return key;
    }

    void TearDown() override {
        // Closes every recorded handle, including ones whose keys were deleted in the meantime,
        // and ignores the results.
        for (HKEY key : m_open)
            RegCloseKey(key);
        tovtest::TovricTest::TearDown();
    }

    std::vector<HKEY> m_open;
};

// The explicit size keeps embedded and trailing zeros, which the const char* constructor would cut
// off at the first zero.
std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }

TEST_F(RegistryTest, StoresEveryTypeExactly) {
    HKEY key = Create("Software\\Quillmar\\Types");
    // Each row's bytes must come back exactly, with no zero added or stripped and no size
    // adjusted. The rows include a string without a terminator, a string with an inner zero, a
    // two-byte DWORD, an empty blob, name bytes that are not UTF-8 and a type number that names no
    // known type.
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"Text", REG_SZ, Bytes("hello\0", 6)},
        {"", REG_SZ, Bytes("the default value\0", 18)},
        {"Quote\"back\\slash\nline\ttab\x01", REG_SZ, Bytes("a\"b\\c\r\n\x7f\xc3\xa9\0", 11)},
        {"Unterminated", REG_SZ, "no zero"},
        {"InnerZero", REG_SZ, Bytes("a\0b\0", 4)},
        {"Number", REG_DWORD, Bytes("\x2a\x00\x00\x80", 4)},
        {"ShortNumber", REG_DWORD, Bytes("\x01\x02", 2)},
        {"Blob", REG_BINARY, Bytes("\x00\xff\x10\x00", 4)},
        {"EmptyBlob", REG_BINARY, ""},
        {"Multi", REG_MULTI_SZ, Bytes("a\0bc\0\0", 6)},
        {"Nothing", REG_NONE, ""},
        {"\xff\xfe not utf-8 %", 0x12345u, "\xff\xfe"},
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueEx(key, c.name, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS)
            << c.name;

    // Read back here, and in a new process that must parse the store file.
    auto check = [&](HKEY k) {
        int failures = 0;
        for (const Case& c : cases) {
            DWORD type = 0;
            // The buffer is 8 bytes larger than the value and filled with '#'. A value returned
            // longer than it was stored therefore still fits and then fails the comparison after
            // the resize.
            std::string data(c.data.size() + 8, '#');
            DWORD size = static_cast<DWORD>(data.size());
            long err = RegQueryValueEx(k, c.name, &type, data.data(), &size);
            data.resize(size);
            // Each bool adds 1 for a mismatching row, and in the child the total becomes its exit
            // code.
            failures += err != ERROR_SUCCESS || type != c.type || data != c.data;
        }
        return failures;
    };
    EXPECT_EQ(check(key), 0);
    pid_t child = tovtest::ForkChild([&] {
        HKEY k = nullptr;
        // The path is spelled in other case, so this open also checks that key names match without
        // regard to case.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, "software\\QUILLMAR\\types", &k) != ERROR_SUCCESS)
            return 100;
        return check(k);
    });
    EXPECT_EQ(tovtest::WaitChild(child), 0);
}

TEST_F(RegistryTest, FollowsTheSizeProtocol) {
    HKEY key = Create("Software\\Size");
    ASSERT_EQ(RegSetValueEx(key, "v", REG_BINARY, "12345678", 8), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // A null data pointer with a size pointer asks for the size only, and the type is reported as
    // well.
    EXPECT_EQ(RegQueryValueEx(key, "v", &type, nullptr, &size), ERROR_SUCCESS);   // size only
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, REG_BINARY);

    char buf[16] = {};
    // 7 bytes is one short of the 8 stored, so the call gives ERROR_MORE_DATA and sets size to the
    // 8 needed.
    size = 7;
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::string(buf, 8), "12345678");
    // Data without a size pointer is refused, since the call could not tell how much room the
    // buffer has.
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, nullptr), ERROR_SUCCESS);  // exists?
    EXPECT_EQ(RegQueryValueEx(key, "missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);  // no default yet
}

TEST_F(RegistryTest, KeyNamesIgnoreCaseAndKeepTheirSpelling) {
    HKEY created = Create("Software\\MixedCase\\Child");
    DWORD disposition = 0;
    HKEY again = nullptr;
    // The trailing backslash and the other case still name the key created above, and the
    // disposition reports that it was opened, not created.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\mixedcase\\CHILD\\", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &again, &disposition),
              ERROR_SUCCESS);
    m_open.push_back(again);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(RegSetValueEx(again, "Value", REG_DWORD, "\1\0\0\0", 4), ERROR_SUCCESS);
    // Value names also match without regard to case, so this overwrites "Value". The enumeration
    // below shows the first spelling is the one kept.
    ASSERT_EQ(RegSetValueEx(created, "VALUE", REG_DWORD, "\2\0\0\0", 4), ERROR_SUCCESS);   // same value

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software", &parent), ERROR_SUCCESS);
    m_open.push_back(parent);
    std::string name;
    // Software's first child is listed as first spelled, "MixedCase", not as "mixedcase" from the
    // second create.
    EXPECT_EQ(RegEnumKey(parent, 0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, "MixedCase");
    char valueName[32];
    DWORD chars = sizeof valueName, count = 0;
    EXPECT_EQ(RegEnumValue(created, 0, valueName, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::string(valueName), "Value");
    EXPECT_EQ(RegQueryInfoKey(created, nullptr, nullptr, &count, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(count, 1u);

    // A 300-character name is refused with ERROR_INVALID_PARAMETER. A leading backslash or an
    // empty component between two backslashes gives ERROR_BAD_PATHNAME. In every case the handle
    // stays null.
    const std::string longName(300, 'x');
    struct BadPath {
        const char* path;
        long error;
    } bad[] = {
        {"\\Software", ERROR_BAD_PATHNAME},
        {"Software\\\\Quillmar", ERROR_BAD_PATHNAME},
        {"Software\\No\\Such\\Key", ERROR_FILE_NOT_FOUND},
        {longName.c_str(), ERROR_INVALID_PARAMETER},
    };
    for (const BadPath& b : bad) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, b.path, &key), b.error) << b.path;
        EXPECT_EQ(key, nullptr);
    }
}

TEST_F(RegistryTest, EnumeratesKeysInRegistryOrderAndValuesInSetOrder) {
    HKEY key = Create("Software\\Enum");
    // Created in the order b, C, _under, A, a2, so the listing below must come from sorting, not
    // from creation order.
    for (const char* child : {"b", "C", "_under", "A", "a2"})
        Create((std::string("Software\\Enum\\") + child).c_str());
    for (const char* value : {"zeta", "Alpha", "mid"})
        ASSERT_EQ(RegSetValueEx(key, value, REG_SZ, "x", 2), ERROR_SUCCESS);

    std::vector<std::string> keys;
    // 8 characters is enough for the longest name, "_under", with its zero.
    char name[8];
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof name;
        long err = RegEnumKeyEx(key, i, name, &chars);
        if (err == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(err, ERROR_SUCCESS);
        // The returned count is the name's length without its zero.
        EXPECT_EQ(chars, std::strlen(name));
        keys.push_back(name);
    }
    // Upper-cased comparison puts '_' after the letters.
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "a2", "b", "C", "_under"}));

    std::vector<std::string> values;
    for (DWORD i = 0;; ++i) {
        DWORD chars = sizeof name, type = 0, size = 0;
        // The size comes back as 2, for "x" and its zero.
        long err = RegEnumValue(key, i, name, &chars, nullptr, &type, nullptr, &size);
        if (err == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(err, ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(size, 2u);
        values.push_back(name);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Alpha", "mid"}));

    DWORD small = 3;   // "_under" needs 7 characters with its zero
    EXPECT_EQ(RegEnumKeyEx(key, 4, name, &small), ERROR_MORE_DATA);
    small = 4;         // "zeta" needs 5
    EXPECT_EQ(RegEnumValue(key, 0, name, &small, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    DWORD subKeys = 0, maxKey = 0, valueCount = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKey(key, &subKeys, &maxKey, &valueCount, &maxName, &maxData), ERROR_SUCCESS);
    // maxKey 6 is the length of "_under", maxName 5 that of "Alpha" and maxData 2 that of "x" with
    // its zero. Both name lengths leave out the zero.
    EXPECT_EQ(subKeys, 5u);
    EXPECT_EQ(maxKey, 6u);
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(maxName, 5u);
    EXPECT_EQ(maxData, 2u);
}

TEST_F(RegistryTest, DeletesValuesKeysAndTrees) {
    HKEY app = Create("Software\\Del");
    HKEY leaf = Create("Software\\Del\\Tree\\Leaf");
    Create("Software\\Del\\Single");
    ASSERT_EQ(RegSetValueEx(leaf, "v", REG_SZ, "x", 2), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(app, "w", REG_SZ, "y", 2), ERROR_SUCCESS);

    // "W" deletes "w", since value names match without regard to case. The second call then finds
    // nothing.
    EXPECT_EQ(RegDeleteValue(app, "W"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(app, "w"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(app, "Tree"), ERROR_ACCESS_DENIED);   // still has a sub-key
    EXPECT_EQ(RegDeleteKey(app, "single"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(app, "Single"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTree(app, "Tree"), ERROR_SUCCESS);
    // An empty sub-key on a root handle would delete the root itself, which is refused.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);

    // The open handle below the deleted tree answers cleanly.
    DWORD size = 0;
    // The leaf's handle is still open after its key went with the tree, and every call on it gives
    // ERROR_KEY_DELETED.
    EXPECT_EQ(RegQueryValueEx(leaf, "v", nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueEx(leaf, "v", REG_SZ, "x", 2), ERROR_KEY_DELETED);
    HKEY below = nullptr;
    EXPECT_EQ(RegCreateKey(leaf, "Deeper", &below), ERROR_KEY_DELETED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Del\\Tree", &below), ERROR_FILE_NOT_FOUND);

    // A null sub-key empties the key and keeps it.
    Create("Software\\Del\\Again\\Child");
    ASSERT_EQ(RegSetValueEx(app, "kept?", REG_SZ, "x", 2), ERROR_SUCCESS);
    // Both counts start at 9 so that a call leaving them unset is caught.
    EXPECT_EQ(RegDeleteTree(app, nullptr), ERROR_SUCCESS);
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKey(app, &subKeys, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    // Deleting the handle's own key is allowed now that RegDeleteTree has emptied it.
    EXPECT_EQ(RegDeleteKey(app, ""), ERROR_SUCCESS);   // the handle's own key
    EXPECT_EQ(RegQueryInfoKey(app, &subKeys, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, HonoursHandleAccessAndValidity) {
    Create("Software\\Access");
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Access", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    // A KEY_READ handle refuses setting and deleting values and creating sub-keys, whether or not
    // the value exists.
    EXPECT_EQ(RegSetValueEx(readOnly, "v", REG_SZ, "x", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(readOnly, "v"), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyEx(readOnly, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    // A second close of the same handle is refused, and the closed handle is no longer valid for
    // queries.
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(readOnly, "v", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    // Closing a predefined root handle succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, KeepsEachRootInItsOwnReadableFile) {
    HKEY key = Create("Software\\Quillmar\\Tovric 4.0");
    ASSERT_EQ(RegSetValueEx(key, "AlwaysOnTop", REG_DWORD, "\x01\0\0\0", 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "MainFramePos", REG_SZ, "0:1\0", 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, nullptr, REG_BINARY, "\x0a\xff", 2), ERROR_SUCCESS);
    HKEY clsid = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "CLSID\\{0}", &clsid), ERROR_SUCCESS);
    RegCloseKey(clsid);

    EXPECT_EQ(GetRegistryStoreFile(HKEY_CURRENT_USER), StoreFile());
    // Each key, including Software and Quillmar, which hold no values, gets a blank line and a
    // "[root\path]" line. Below it, a DWORD is written as eight hex digits, a string quoted
    // without its zero, binary data as comma-separated hex, and the default value as @.
    EXPECT_EQ(ReadFile(StoreFile()),
              "Tovric Registry Store 1\n"
              "\n[HKEY_CURRENT_USER\\Software]\n"
              "\n[HKEY_CURRENT_USER\\Software\\Quillmar]\n"
              "\n[HKEY_CURRENT_USER\\Software\\Quillmar\\Tovric 4.0]\n"
              "\"AlwaysOnTop\"=dword:00000001\n"
              "\"MainFramePos\"=\"0:1\"\n"
              "@=hex:0a,ff\n");
    // HKEY_CLASSES_ROOT has a file of its own, which the current-user file above does not mention.
    EXPECT_NE(ReadFile(GetRegistryStoreFile(HKEY_CLASSES_ROOT)).find("[HKEY_CLASSES_ROOT\\CLSID\\{0}]"),
              std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat((ConfigFolder() + "/Quillmar").c_str(), &st), 0);
    // The store folder is open only to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryTest, FallsBackToTheHomeConfigFolder) {
    std::string saved = getenv("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset, the store goes under $HOME/.config.
    unsetenv("XDG_CONFIG_HOME");
    std::string expected = std::string(getenv("HOME")) + "/.config/Quillmar/HKEY_CURRENT_USER.reg";
    EXPECT_EQ(GetRegistryStoreFile(HKEY_CURRENT_USER), expected);
    HKEY key = nullptr;
    long err = RegCreateKey(HKEY_CURRENT_USER, "Software\\Home", &key);
    // The variable is restored before the ASSERT, so a failed create does not leave it unset for
    // later tests.
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    ASSERT_EQ(err, ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_NE(ReadFile(expected).find("[HKEY_CURRENT_USER\\Software\\Home]"), std::string::npos);
}

TEST_F(RegistryTest, TextFormatRoundTripsAnyBytes) {
    tovprofile::RegNode root;
    std::string weird;
    for (int c = 0; c < 256; ++c)
        weird += static_cast<char>(c);
    // Every byte from 1 to 255 but the backslash that separates key names.
    std::string keyName;   // every byte but the separator
    for (int c = 1; c < 256; ++c)
        if (c != '\\')
            keyName += static_cast<char>(c);
    // The second name holds '%', a space and brackets, which a key line must escape to read back
    // as written.
    tovprofile::RegNode& child = root.ObtainChild(keyName).ObtainChild("%41 [x]");
    child.values.push_back({weird, 1, weird + '\0'});
    // Three bytes stored as type 4, kept as they are rather than padded or refused.
    child.values.push_back({"n", 4, "abc"});   // a DWORD of the wrong size
    root.values.push_back({"", 0xFFFFFFFFu, weird});

    std::string text = tovprofile::SerializeStore(root, "HKEY_CLASSES_ROOT");
    tovprofile::RegNode parsed;
    ASSERT_TRUE(tovprofile::ParseStore(text, "HKEY_CLASSES_ROOT", parsed));
    // Serializing the parsed tree must give the same text, so nothing changed in the round trip.
    EXPECT_EQ(tovprofile::SerializeStore(parsed, "HKEY_CLASSES_ROOT"), text);
    const tovprofile::RegNode* back = parsed.FindChild(keyName);
    ASSERT_NE(back, nullptr);
    // Found with "X" in place of "x", since child look-up ignores case.
    back = back->FindChild("%41 [X]");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->values.size(), 2u);
    EXPECT_EQ(back->values[0].name, weird);
    EXPECT_EQ(back->values[0].data, weird + '\0');
    EXPECT_EQ(back->values[1].data, "abc");
    EXPECT_EQ(parsed.values.at(0).data, weird);
    EXPECT_EQ(parsed.values.at(0).type, 0xFFFFFFFFu);
    // The other root's name in a key line makes the file unreadable as this root.
    EXPECT_FALSE(tovprofile::ParseStore(text, "HKEY_CURRENT_USER", parsed));
}

TEST_F(RegistryTest, RejectsMalformedStoreText) {
    const std::string header = "Tovric Registry Store 1\n";
    const char* whole[] = {
        "Something else\n",
        "Tovric Registry Store 1",                            // cut inside the header
        "\n[HKEY_CURRENT_USER\\A]\n",                         // no header
    };
    const char* afterHeader[] = {
        "[HKEY_CURRENT_USER\\A]\n\"v\"=dword:1\n",            // a number needs 8 digits
        "[HKEY_CURRENT_USER\\A]\n\"v\"=hex:1,2\n",
        "[HKEY_CURRENT_USER\\A]\n\"v\"=\"open\n",
        "[HKEY_CURRENT_USER\\A]\n\"v\"=\"bad \\q escape\"\n",
        "[HKEY_CURRENT_USER\\A]\n\"v\"=\"x\" trailing\n",
        "[HKEY_CURRENT_USER\\A]\n\"\"=\"x\"\n",                // the default value is @
        "[HKEY_CURRENT_USER\\\\A]\n",                         // empty key name
        "[HKEY_CURRENT_USER\\%4]\n",
        "[HKEY_CURRENT_USER\\A\n",
        "\"v\"=\"value before any key\"\n",
        "[HKEY_CURRENT_USER\\A]\n\"v\"=\"x\"",                // cut: no final line feed
    };
    std::vector<std::string> texts(std::begin(whole), std::end(whole));
    for (const char* text : afterHeader)
        texts.push_back(header + text);
    for (const std::string& text : texts) {
        tovprofile::RegNode root;
        // The "stale" child is there to show that every failed parse leaves the root empty, with
        // no partial tree.
        root.ObtainChild("stale");
        EXPECT_FALSE(tovprofile::ParseStore(text, "HKEY_CURRENT_USER", root)) << text;
        EXPECT_TRUE(root.children.empty() && root.values.empty());
    }
    tovprofile::RegNode root;
    // Accepted: a ';' comment line, CRLF line ends, blank lines, the root name in lower case and @
    // for the default value.
    EXPECT_TRUE(tovprofile::ParseStore(header + "; a comment\r\n\r\n[hkey_current_user\\A]\r\n@=\"x\"\r\n",
                                       "HKEY_CURRENT_USER", root));
    ASSERT_NE(root.FindChild("a"), nullptr);
}

TEST_F(RegistryTest, CorruptStoreReadsEmptyAndIsKeptBeforeTheFirstWrite) {
    const std::string garbage = "this is not a registry store\n\x01\x02\x03";
    ASSERT_EQ(mkdir((ConfigFolder() + "/Quillmar").c_str(), 0700), 0);
    WriteFile(StoreFile(), garbage);

    HKEY key = nullptr;
    // A store that does not parse reads as empty: there is no Software key and no child to
    // enumerate.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", &key), ERROR_FILE_NOT_FOUND);
    std::string name;
    EXPECT_EQ(RegEnumKey(HKEY_CURRENT_USER, 0, name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(ReadFile(StoreFile()), garbage);   // reading leaves it alone

    key = Create("Software\\Fresh");
    // The first write keeps the corrupt bytes in a ".corrupt" file beside the store, then writes a
    // fresh store holding only the new keys.
    EXPECT_EQ(ReadFile(StoreFile() + ".corrupt"), garbage);
    EXPECT_EQ(ReadFile(StoreFile()), "Tovric Registry Store 1\n\n[HKEY_CURRENT_USER\\Software]\n"
                                     "\n[HKEY_CURRENT_USER\\Software\\Fresh]\n");
    // Later writes find a good file and keep no further copies.
    ASSERT_EQ(unlink((StoreFile() + ".corrupt").c_str()), 0);
    ASSERT_EQ(RegSetValueEx(key, "v", REG_SZ, "x", 2), ERROR_SUCCESS);
    struct stat st {};
    EXPECT_NE(stat((StoreFile() + ".corrupt").c_str(), &st), 0);
}

TEST_F(RegistryTest, ReadOnlyStoreIsNotRewrittenAndALinkAtItsLockIsRefused) {
    HKEY key = Create("Software\\Locked");
    ASSERT_EQ(RegSetValueEx(key, "v", REG_SZ, "kept", 5), ERROR_SUCCESS);
    const std::string before = ReadFile(StoreFile());

    // No write bit for anyone refuses every writer, the superuser too.
    ASSERT_EQ(chmod(StoreFile().c_str(), 0444), 0);
    EXPECT_EQ(RegSetValueEx(key, "v", REG_SZ, "changed", 8), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(StoreFile()), before);
    ASSERT_EQ(chmod(StoreFile().c_str(), 0600), 0);

    // The lock is the store's name with a leading "." and ".lock" added, in the same folder. The
    // unlink below asserts that the earlier write left it there.
    const std::string lock = ConfigFolder() + "/Quillmar/.HKEY_CURRENT_USER.reg.lock";
    ASSERT_EQ(unlink(lock.c_str()), 0);
    ASSERT_EQ(symlink((Root() + "/planted").c_str(), lock.c_str()), 0);
    // With a link at the lock name, the write is refused, the store keeps its bytes, and the
    // link's target is not created.
    EXPECT_EQ(RegSetValueEx(key, "v", REG_SZ, "changed", 8), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(StoreFile()), before);
    struct stat st {};
    EXPECT_NE(stat((Root() + "/planted").c_str(), &st), 0);
}

TEST_F(RegistryTest, SeesWhatAnotherProcessWrites) {
    HKEY key = Create("Software\\Shared");
    ASSERT_EQ(RegSetValueEx(key, "v", REG_SZ, "before", 7), ERROR_SUCCESS);
    char buf[32];
    DWORD size = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(key, "v", nullptr, buf, &size), ERROR_SUCCESS);   // cached now

    pid_t child = tovtest::ForkChild([] {
        HKEY k = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", &k) != ERROR_SUCCESS)
            return 1;
        if (RegSetValueEx(k, "v", REG_SZ, "after", 6) != ERROR_SUCCESS)
            return 2;
        // k is reused for the new child key's handle, and the child returns 0 only when all three
        // calls succeed.
        return RegCreateKey(k, "FromChild", &k) == ERROR_SUCCESS ? 0 : 3;
    });
    ASSERT_EQ(tovtest::WaitChild(child), 0);

    size = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(key, "v", nullptr, buf, &size), ERROR_SUCCESS);
    // The 6 bytes include the zero the child stored with "after".
    EXPECT_EQ(std::string(buf, size), Bytes("after\0", 6));
    std::string name;
    EXPECT_EQ(RegEnumKey(key, 0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, "FromChild");

    // And a key deleted by the other process answers cleanly here.
    child = tovtest::ForkChild([] { return static_cast<int>(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Shared")); });
    ASSERT_EQ(tovtest::WaitChild(child), 0);
    // The key was deleted by another process after this one had cached it, and the query reports
    // ERROR_KEY_DELETED rather than the stale value.
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, buf, &size), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, ThreadsWritingTheirOwnValuesLoseNothing) {
    constexpr int kThreads = 4, kWrites = 40;
    HKEY key = Create("Software\\Threads");
    std::vector<std::thread> threads;
    std::vector<long> errors(kThreads, ERROR_SUCCESS);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::string name = "T" + std::to_string(t);
            // Each thread writes only its own value, 1 through 40, and stops at the first error.
            // The error goes into the thread's own slot of errors.
            for (DWORD i = 1; i <= kWrites && errors[t] == ERROR_SUCCESS; ++i)
                errors[t] = RegSetValueEx(key, name.c_str(), REG_DWORD, &i, 4);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(errors[t], ERROR_SUCCESS);
        DWORD value = 0, size = 4;
        EXPECT_EQ(RegQueryValueEx(key, ("T" + std::to_string(t)).c_str(), nullptr, &value, &size), ERROR_SUCCESS);
        // Every thread's last value, 40, must be there: no write was lost to another thread's.
        EXPECT_EQ(value, static_cast<DWORD>(kWrites));
    }
}

TEST_F(RegistryTest, ReaderNeverSeesAHalfWrittenStore) {
    constexpr DWORD kSize = 200000;
    constexpr int kRewrites = 60;
    HKEY key = Create("Software\\Race");
    // A 200,000-byte value makes each rewrite of the store long enough to be caught half done.
    std::vector<unsigned char> data(kSize, 0);
    ASSERT_EQ(RegSetValueEx(key, "Big", REG_BINARY, data.data(), kSize), ERROR_SUCCESS);

    // The second half of the rewrites waits for the reader's first read, so that
    // reads and rewrites meet however the two processes are scheduled.
    int firstRead[2];
    ASSERT_EQ(::pipe(firstRead), 0);
    pid_t writer = tovtest::ForkChild([&] {
        ::close(firstRead[1]);
        HKEY k = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Race", &k) != ERROR_SUCCESS)
            return 1;
        std::vector<unsigned char> bytes(kSize);
        for (int i = 1; i <= kRewrites; ++i) {
            char c = 0;
            // At rewrite 30 the writer blocks on the pipe until the reader has read once.
            if (i == kRewrites / 2 && ::read(firstRead[0], &c, 1) != 1)
                return 3;
            // Rewrite i fills every byte with i, so a whole value has all bytes equal and the
            // number grows from one rewrite to the next.
            std::fill(bytes.begin(), bytes.end(), static_cast<unsigned char>(i));
            if (RegSetValueEx(k, "Big", REG_BINARY, bytes.data(), kSize) != ERROR_SUCCESS)
                return 2;
        }
        return 0;
    });

    ::close(firstRead[0]);
    int last = 0, reads = 0, bad = 0;
    std::vector<unsigned char> got(kSize);
    const auto deadline = std::chrono::steady_clock::now() + tovtest::kHang;
    while (last < kRewrites && bad == 0 && std::chrono::steady_clock::now() < deadline) {
        DWORD size = kSize;
        if (RegQueryValueEx(key, "Big", nullptr, got.data(), &size) != ERROR_SUCCESS || size != kSize) {
            ++bad;
            break;
        }
        int seen = got[0];
        // A read is bad if its number is lower than one already seen, meaning an older store, or
        // if its bytes are not all equal, meaning a mixture of two rewrites.
        bad += seen < last || std::count(got.begin(), got.end(), got[0]) != static_cast<long>(kSize);
        last = seen;
        if (++reads == 1) {
            // Lets the blocked writer go on with its second half.
            EXPECT_EQ(::write(firstRead[1], "r", 1), 1);
        }
    }
    ::close(firstRead[1]);
    EXPECT_EQ(tovtest::WaitChild(writer), 0);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(last, kRewrites);
    // More than one read shows the reads and the rewrites overlapped.
    EXPECT_GT(reads, 1);
}

TEST_F(RegistryTest, RegKeyChecksTypesAndOwnsItsHandle) {
    CRegKey key;
    DWORD disposition = 0;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Wrapped", nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_READ | KEY_WRITE, nullptr, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(key.SetStringValue("Name", "Quillmar"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Count", 0xDEADBEEF), ERROR_SUCCESS);
    const std::uint8_t blob[] = {0, 1, 2, 255};
    ASSERT_EQ(key.SetBinaryValue("Blob", blob, sizeof blob), ERROR_SUCCESS);
    // Creates the sub-key "InprocServer32" with this default value, and the next call adds a named
    // value to the same sub-key.
    ASSERT_EQ(key.SetKeyValue("InprocServer32", "/app/libZRTLiveCtrl.so"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetKeyValue("InprocServer32", "Apartment", "ThreadingModel"), ERROR_SUCCESS);

    std::string text;
    DWORD number = 0;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(key.QueryStringValue("Name", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "Quillmar");
    EXPECT_EQ(key.QueryDWORDValue("Count", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 0xDEADBEEFu);
    EXPECT_EQ(key.QueryBinaryValue("Blob", bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(blob, blob + 4));

    struct Mismatch {
        const char* name;
        int as;   // 0 string, 1 dword, 2 binary
    } mismatches[] = {{"Name", 1}, {"Name", 2}, {"Count", 0}, {"Count", 2}, {"Blob", 0}, {"Blob", 1}};
    for (const Mismatch& m : mismatches) {
        long err = m.as == 0 ? key.QueryStringValue(m.name, text)
                 : m.as == 1 ? key.QueryDWORDValue(m.name, number)
                             : key.QueryBinaryValue(m.name, bytes);
        // A typed query on a value of another type gives ERROR_INVALID_DATA.
        EXPECT_EQ(err, ERROR_INVALID_DATA) << m.name << " as " << m.as;
    }
    EXPECT_EQ(key.QueryStringValue("Missing", text), ERROR_FILE_NOT_FOUND);

    char buf[9];
    DWORD chars = 0;
    EXPECT_EQ(key.QueryStringValue("Name", nullptr, &chars), ERROR_SUCCESS);
    // 9 is the 8 characters of "Quillmar" and the zero.
    EXPECT_EQ(chars, 9u);
    chars = 8;
    // 8 is one short, so the call gives ERROR_MORE_DATA.
    EXPECT_EQ(key.QueryStringValue("Name", buf, &chars), ERROR_MORE_DATA);
    chars = sizeof buf;
    EXPECT_EQ(key.QueryStringValue("Name", buf, &chars), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "Quillmar");

    CRegKey server;
    ASSERT_EQ(server.Open(key, "InprocServer32", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(server.QueryStringValue(nullptr, text), ERROR_SUCCESS);
    EXPECT_EQ(text, "/app/libZRTLiveCtrl.so");
    EXPECT_EQ(server.QueryStringValue("ThreadingModel", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "Apartment");
    EXPECT_EQ(key.EnumKey(0, text), ERROR_SUCCESS);
    EXPECT_EQ(text, "InprocServer32");

    HKEY raw = server.m_hKey;
    // Moving leaves the source with a null handle. Closing the moved object closes the original
    // handle, which is then invalid.
    CRegKey moved(std::move(server));
    EXPECT_EQ(server.m_hKey, nullptr);
    EXPECT_EQ(moved.m_hKey, raw);
    EXPECT_EQ(moved.Close(), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(raw, nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);

    // key now holds Deep\Deeper, so after RecurseDeleteKey removes Deep, a write through key gives
    // ERROR_KEY_DELETED.
    ASSERT_EQ(key.Create(key, "Deep\\Deeper"), ERROR_SUCCESS);   // the new key replaces the old
    CRegKey top;
    ASSERT_EQ(top.Open(HKEY_CURRENT_USER, "Software\\Wrapped"), ERROR_SUCCESS);
    // DeleteSubKey refuses Deep while it still has Deeper, and RecurseDeleteKey removes both.
    EXPECT_EQ(top.DeleteSubKey("Deep"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(top.RecurseDeleteKey("Deep"), ERROR_SUCCESS);
    EXPECT_EQ(top.DeleteValue("Name"), ERROR_SUCCESS);
    EXPECT_EQ(top.QueryStringValue("Name", text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.SetDWORDValue("x", 1), ERROR_KEY_DELETED);
}

}  // namespace
