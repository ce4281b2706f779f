// Protocol files (*.pro): a protocol's name and its sequence as plain text, so a
// protocol can move between protocol databases whose points carry the same PIDs.
//
//     Lung cleanse
//     12: F:LU 1 [R] (Zhongfu)
//     0:  (unnamed)
//
// Line 1 is the name; every further line is one step, "PID: label (description)".
// Only the number at the start of a step line is read back; a line without one is
// a step with PID 0. Files are written with "\n" and read with "\n" or "\r\n"; a
// leading UTF-8 byte-order mark is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CTovricProtocol;

struct CProtocolFileContent {
    std::string name;                 // trimmed
    std::vector<std::int32_t> pids;   // the steps in file order
};

enum class ProtocolFileError {
    None,
    EmptyName,       // no first line, or only blanks on it
    BadNumber,       // a step's number does not fit a 32-bit identifier
    TooManyPoints,   // more steps than a sequence order can number
};

ProtocolFileError ParseProtocolFile(std::string_view text, CProtocolFileContent& content);

// The file's text for a protocol: its name, then one line per step.
std::string FormatProtocolFile(const CTovricProtocol& protocol);

// The file name an export proposes: the protocol's name without the characters
// " / \ [ ] : ; = , and with ".pro" added.
std::string ProposeProtocolFileName(const std::string& protocolName);

// Folders in the application folder where exports go and imports come from.
inline constexpr const char* kExportFolder = "export";
inline constexpr const char* kImportFolder = "import";
inline constexpr const char* kProtocolFileFilter = "Tovric Protocol Files (*.pro)|*.pro|All Files (*.*)|*.*||";
