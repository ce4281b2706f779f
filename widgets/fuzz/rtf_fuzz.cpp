// Fuzz entry for the RTF reader and writer. Any input must read without a fault
// into a well-formed document (at least one paragraph, non-empty runs of storable
// characters in valid UTF-8, neighbouring runs of different formats, sizes and faces
// within their bounds), and writing that document and reading it back must give the
// same document again. The plain-text reader must keep its own round trip.
#include "platform/base/Utf8.h"
#include "widgets/rtf/RichText.h"
#include "widgets/rtf/RtfReader.h"
#include "widgets/rtf/RtfWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "rtf fuzz: %s\n", what);
    std::abort();
}

void CheckText(const std::string& text) {
    if (text.empty())
        Fail("empty run");
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        if (!DecodeUtf8(text, i, c))
            Fail("run text is not UTF-8");
        if (!rtf::IsStorableChar(c))
            Fail("run holds a character it may not");
    }
}

void CheckDocument(const rtf::Document& doc) {
    if (doc.paragraphs.empty())
        Fail("document without paragraphs");
    for (const rtf::Paragraph& para : doc.paragraphs) {
        for (std::size_t r = 0; r < para.runs.size(); ++r) {
            const rtf::Run& run = para.runs[r];
            CheckText(run.text);
            if (r > 0 && para.runs[r - 1].format == run.format)
                Fail("neighbouring runs share a format");
            if (run.format.height < 10 || run.format.height > 32760)
                Fail("size out of bounds");
            if (run.format.face.size() > rtf::kMaxFaceBytes)
                Fail("face name too long");
            if (run.format.autoColor && run.format.color != 0)
                Fail("automatic colour with a colour value");
        }
        if (para.format.alignment < rtf::kAlignLeft || para.format.alignment > rtf::kAlignJustify)
            Fail("alignment out of range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const rtf::Document doc = rtf::ReadRtf(input);
    CheckDocument(doc);
    const std::string written = rtf::WriteRtf(doc);
    if (!rtf::LooksLikeRtf(written))
        Fail("written RTF lacks its header");
    if (!(rtf::ReadRtf(written) == doc))
        Fail("write-then-read changed the document");

    const rtf::Document plain = rtf::ReadPlainText(input, rtf::CharFormat{}, rtf::ParaFormat{});
    CheckDocument(plain);
    if (!(rtf::ReadPlainText(rtf::WritePlainText(plain), rtf::CharFormat{}, rtf::ParaFormat{}) == plain))
        Fail("plain text round trip changed the document");
    return 0;
}
