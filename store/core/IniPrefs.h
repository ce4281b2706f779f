// Integer settings in the shared ini file. Every class that keeps settings in
// Tovric.ini derives from CIniPrefs and calls these helpers; they behave the same
// everywhere. Values are written as decimal text.
#pragma once

#include <string>

class CIniPrefs {
public:
    virtual ~CIniPrefs() = default;

protected:
    // Makes sure Tovric.ini exists in the application folder; an existing file is
    // left untouched. Shows "Unable to create ini file." and returns false when the
    // file can be neither opened nor created.
    static bool CreateIniFile();
    // Writes value as "%d"; the result of the profile write.
    static bool WritePrefW32(const std::string& section, const std::string& key, int value);
    // Reads an integer: the leading decimal digits (with an optional sign) of at most
    // 15 characters, 0 when there are none; the default when the key is missing or empty.
    static int ReadPrefW32(const std::string& section, const std::string& key, int defaultValue);
};
