// File versions. Each program and shared library of the system carries its version
// text in its own bytes (TOVRIC_FILE_VERSION in one of its sources), where the
// about box reads it back from the file without loading it (the mark is made by
// platform/base/FileVersionMark.h); a shared library of
// the system's platform (Qt, SQLite, ...) has the version its file name carries
// after ".so." ("libQt6Core.so.6.4.2" is 6.4.2).
#pragma once

#include "platform/base/FileVersionMark.h"

#include <string>
#include <vector>

// The version lookup of one file. On success `text` is the version and the answer
// true. On failure `text` says why and the answer is false: "File not found",
// "Path not found", "Access denied" (no permission to read), "Bad format" (not a
// regular file, or an empty version), "Cannot read" (no version in the file),
// "Memory error", or "Error" for any other reason.
bool GetFileVersionText(const std::string& path, std::string& text);

// The shared libraries the running program has loaded, by their real paths, in the
// order the loader knows them; the program itself is not among them.
std::vector<std::string> LoadedSharedLibraries();

// The version a shared library's file name carries after ".so."; empty when none.
std::string SharedLibraryVersion(const std::string& path);
