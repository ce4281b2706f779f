// Fuzz entry for protocol files. Any bytes must read without a fault; a file that
// reads must give what the database may store: a name that is valid UTF-8, not
// empty, trimmed and free of control characters but tabs, and at most as many
// non-negative point identifiers as a sequence can number. Writing that back as a
// plain UTF-8 file must read as the same protocol again. Whatever the text-file
// decoder returns is valid UTF-8.
#include "platform/base/CodePage.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "store/protocol/ProtocolFile.h"
#include "store/protocol/TovricProtocol.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "protocol file fuzz: %s\n", what);
    std::abort();
}

void CheckContent(const CProtocolFileContent& content) {
    if (content.name.empty())
        Fail("empty name");
    if (!IsUtf8(content.name))
        Fail("name is not UTF-8");
    if (Trim(content.name) != content.name)
        Fail("name not trimmed");
    for (char c : content.name)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            Fail("control character in the name");
    if (content.pids.size() > static_cast<std::size_t>(kMaxSequenceSteps))
        Fail("more steps than a sequence holds");
    for (std::int32_t pid : content.pids)
        if (pid < 0)
            Fail("negative point identifier");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::string utf8;
    if (DecodeTextFile(bytes, utf8) && !IsUtf8(utf8))
        Fail("decoded text is not UTF-8");

    CProtocolFileContent content;
    if (ParseProtocolFile(bytes, content) != ProtocolFileError::None)
        return 0;
    CheckContent(content);

    std::string text = content.name + "\n";
    for (std::int32_t pid : content.pids)
        text += std::to_string(pid) + ": x (y)\n";
    CProtocolFileContent again;
    if (ParseProtocolFile(text, again) != ProtocolFileError::None)
        Fail("the protocol written back does not read");
    if (again.name != content.name || again.pids != content.pids)
        Fail("the protocol written back reads differently");
    return 0;
}
