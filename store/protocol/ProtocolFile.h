// Protocol files (*.pro): a protocol's name and its sequence as plain text, so a
// protocol can move between protocol databases whose points carry the same PIDs.
//
//     Lung cleanse
//     12: F:LU 1 [R] (Zhongfu)
//     0:  (unnamed)
//
// Line 1 is the name; every further line is one step, "PID: label (description)".
// Only the number at the start of a step line is read back; a line without one is
// a step with PID 0. Files are written in UTF-8 with "\n". They are read in UTF-8
// with or without a byte-order mark, in UTF-16 with one, or else in Windows-1252
// (DecodeTextFile), with "\n" or "\r\n".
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
    NotText,         // not text: a byte-order mark the bytes do not keep, control
                     // characters (NUL...), a name with a carriage return inside
};

// Reads the file's bytes (ProtocolFileText.cpp: no database, no dialogs). The name
// is valid UTF-8 whatever the bytes were.
ProtocolFileError ParseProtocolFile(std::string_view bytes, CProtocolFileContent& content);

// The file's text for a protocol: its name, then one line per step.
std::string FormatProtocolFile(const CTovricProtocol& protocol);

// The file name an export proposes: the protocol's name without the characters
// " / \ [ ] : ; = , and with ".pro" added.
std::string ProposeProtocolFileName(const std::string& protocolName);

// Folders in the application folder where exports go and imports come from.
inline constexpr const char* kExportFolder = "export";
inline constexpr const char* kImportFolder = "import";
inline constexpr const char* kProtocolFileFilter = "Tovric Protocol Files (*.pro)|*.pro|All Files (*.*)|*.*||";
