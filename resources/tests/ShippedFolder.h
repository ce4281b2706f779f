// The program folder of the build, where the shipped databases are, and copies of
// them in a test's own folder: a test never changes the shipped files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tovtest {

inline std::string ShippedFile(const std::string& name) { return std::string(TOVRIC_SHIPPED_FOLDER) + "/" + name; }

// A copy of the shipped file in `folder` (with a trailing "/"); empty, with the
// test failed, when it cannot be made.
inline std::string CopyShipped(const std::string& name, const std::string& folder) {
    const std::string path = folder + name;
    std::error_code ec;
    if (std::filesystem::copy_file(ShippedFile(name), path, ec))
        return path;
    ADD_FAILURE() << ShippedFile(name) << ": " << ec.message();
    return {};
}

}  // namespace tovtest
