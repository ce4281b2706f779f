// Result codes: names, system texts (with the closing line break), the Win32
// wrapping and the errno mapping.
#include "platform/base/Result.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Each case checks both the name and the system text of one code. Expected texts keep their
// closing "\r\n", and a code without a system text expects an empty string.
TEST(ResultTest, NamesAndTexts) {
    struct Case {
        HRESULT hr;
        const char* name;
        const char* text;
    };
    // ERROR_ACCESS_DENIED cast directly, not wrapped, gets a name of its own. A code with no known
    // name is named by its value as 0x and eight hex digits.
    const Case cases[] = {
        {S_OK, "S_OK", "The operation completed successfully.\r\n"},
        {E_FAIL, "E_FAIL", "Unspecified error\r\n"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough storage is available to complete this operation.\r\n"},
        {DB_E_INTEGRITYVIOLATION, "DB_E_INTEGRITYVIOLATION", ""},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)",
         "The system cannot find the file specified.\r\n"},
        {static_cast<HRESULT>(ERROR_ACCESS_DENIED), "ERROR_ACCESS_DENIED", "Access is denied.\r\n"},
        {MakeHResult(0x80040E99u), "0x80040E99", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetResultName(c.hr), c.name);
        // The name is streamed, so a failing text comparison shows which case it was.
        EXPECT_EQ(GetSystemMessageText(c.hr), c.text) << c.name;
    }
}

TEST(ResultTest, Win32WrappingAndErrno) {
    // These checks run at compile time, so HRESULT_FROM_WIN32, FAILED and SUCCEEDED must work in
    // constant expressions. S_FALSE and DB_S_ENDOFROWSET must count as success even though they
    // are not S_OK.
    static_assert(HRESULT_FROM_WIN32(ERROR_SUCCESS) == S_OK);
    static_assert(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) == E_ACCESSDENIED);
    static_assert(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER) == E_INVALIDARG);
    static_assert(FAILED(E_FAIL) && SUCCEEDED(S_FALSE) && SUCCEEDED(DB_S_ENDOFROWSET));
    // errno 0 must map to ERROR_SUCCESS, not to some failure.
    EXPECT_EQ(Win32ErrorFromErrno(0), ERROR_SUCCESS);
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Win32ErrorFromErrno(EACCES), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Win32ErrorFromErrno(EEXIST), ERROR_ALREADY_EXISTS);
}

}  // namespace
