// The formatted-text model: run merging and the storable-character rule.
#include "widgets/rtf/RichText.h"

namespace rtf {

// Joins the runs' text in order with nothing between them, so a paragraph with no runs gives "".
std::string Paragraph::Text() const {
    std::string text;
    for (const Run& run : runs)
        text += run.text;
    return text;
}

std::string Document::Text(std::string_view eol) const {
    std::string text;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        // `eol` goes only between paragraphs: one paragraph gives no `eol`, three give two.
        if (i > 0)
            text += eol;
        text += paragraphs[i].Text();
    }
    return text;
}

std::string FitFaceName(std::string_view face) {
    if (face.size() <= kMaxFaceBytes)
        return std::string(face);
    std::size_t cut = kMaxFaceBytes;
    // Backs up past UTF-8 continuation bytes (10xxxxxx) so no character is split. For a two-byte
    // character at bytes 30 and 31, face[31] is a continuation byte, so cut becomes 30 and 30
    // bytes are kept.
    while (cut > 0 && (static_cast<unsigned char>(face[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(face.substr(0, cut));
}

bool IsStorableChar(char32_t c) {
    // The tab is let through before the check below rejects every character under 0x20.
    if (c == U'\t')
        return true;
    if (c < 0x20 || c == 0x7F)
        return false;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    if (c == 0x2029 || c == 0xFFFC || c == 0xFFFE || c == 0xFFFF)
        return false;
    if (c >= 0xFDD0 && c <= 0xFDEF)
        return false;
    // Anything past the last Unicode code point is rejected as well.
    return c <= 0x10FFFF;
}

void AppendRun(Paragraph& paragraph, const CharFormat& format, std::string_view text) {
    if (text.empty())
        return;
    // Merging here is what keeps the rule that neighbouring runs never share a format.
    if (!paragraph.runs.empty() && paragraph.runs.back().format == format)
        paragraph.runs.back().text.append(text);
    else
        paragraph.runs.push_back(Run{format, std::string(text)});
}

}  // namespace rtf
