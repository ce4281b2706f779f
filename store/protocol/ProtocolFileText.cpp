// Reading a protocol file's text: no database and no dialogs, so that every file
// can be tried on its own (store/protocol/fuzz).
#include "store/protocol/ProtocolFile.h"

#include "platform/base/CodePage.h"
#include "platform/base/Strings.h"
#include "store/protocol/TovricProtocol.h"

#include <algorithm>
#include <limits>

namespace {

// Text files hold no control characters but tabs and line ends: a NUL or the like
// means the bytes are not text (UTF-16 without its mark, a database, a picture).
bool IsText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
}

// The trimmed name line without byte-order marks at its start: a mark doubled by
// a tool that added one to text that had one is an invisible character that the
// next export would lose.
std::string NameOf(std::string name) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    while (std::string_view(name).substr(0, kMark.size()) == kMark)
        name = Trim(std::string_view(name).substr(kMark.size()));
    return name;
}

}  // namespace

ProtocolFileError ParseProtocolFile(std::string_view bytes, CProtocolFileContent& content) {
    content = {};
    std::string decoded;
    if (!DecodeTextFile(bytes, decoded) || !IsText(decoded))
        return ProtocolFileError::NotText;

    std::string_view text = decoded;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Trimming takes the CR of a CR LF, and the second CR of the CR CR LF that
        // a "\r\n" written in text mode becomes.
        const std::string trimmed = Trim(line);

        if (first) {
            first = false;
            // A carriage return inside the name: lines ended by CR alone, which no
            // text-mode reader splits; such a name is no name.
            if (trimmed.find('\r') != std::string::npos)
                return ProtocolFileError::NotText;
            content.name = NameOf(trimmed);
            if (content.name.empty())
                return ProtocolFileError::EmptyName;
            continue;
        }
        if (content.pids.size() >= static_cast<std::size_t>(kMaxSequenceSteps))
            return ProtocolFileError::TooManyPoints;
        // The number is the run of digits the line starts with; none is PID 0.
        std::int64_t pid = 0;
        for (char c : trimmed) {
            if (c < '0' || c > '9')
                break;
            pid = pid * 10 + (c - '0');
            if (pid > std::numeric_limits<std::int32_t>::max())
                return ProtocolFileError::BadNumber;
        }
        content.pids.push_back(static_cast<std::int32_t>(pid));
    }
    return first ? ProtocolFileError::EmptyName : ProtocolFileError::None;
}

std::string ProposeProtocolFileName(const std::string& protocolName) {
    std::string name;
    constexpr std::string_view kDropped = "\"/\\[]:;=,";
    for (char c : protocolName)
        if (kDropped.find(c) == std::string_view::npos)
            name += c;
    return name + ".pro";
}
