// Formatted text as the rich-edit control holds it: paragraphs of runs, each run one
// stretch of text in one character format. This is what the RTF reader produces, the
// RTF and plain-text writers consume, and the control loads into and saves from its
// document. It knows nothing of Qt.
//
// Contract:
//   - A document has at least one paragraph. Runs hold UTF-8 text and are never
//     empty; two neighbouring runs of one paragraph never share a format (AppendRun
//     merges them), so equal documents compare equal member by member.
//   - Text holds no paragraph breaks. A tab is '\t', a line break inside a paragraph
//     U+2028; every other control character, U+2029, U+FFFC and the non-characters
//     U+FDD0..U+FDEF, U+FFFE and U+FFFF are never stored (IsStorableChar).
//   - Sizes and indents are twips (1/20 point). A colour is 0x00BBGGRR; with
//     autoColor set the colour is the window text colour and `color` is 0.
#pragma once

#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtf {

// Paragraph alignments, by the rich-edit control's numbers.
constexpr int kAlignLeft = 1;
constexpr int kAlignRight = 2;
constexpr int kAlignCenter = 3;
constexpr int kAlignJustify = 4;

// Character sets of the font table that matter here.
constexpr std::uint8_t kAnsiCharset = 0;
constexpr std::uint8_t kDefaultCharset = 1;
constexpr std::uint8_t kSymbolCharset = 2;

// A line break inside a paragraph.
constexpr char32_t kLineBreak = 0x2028;

struct CharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int height = 240;             // twips
    std::string face;             // empty: no font named
    std::uint8_t charset = kAnsiCharset;
    bool autoColor = true;
    COLORREF color = 0;

    bool operator==(const CharFormat&) const = default;
};

struct ParaFormat {
    int alignment = kAlignLeft;
    bool bullet = false;
    int startIndent = 0;  // first line, from the left edge
    int rightIndent = 0;
    int offset = 0;       // the following lines, relative to the first

    bool operator==(const ParaFormat&) const = default;
};

struct Run {
    CharFormat format;
    std::string text;

    bool operator==(const Run&) const = default;
};

struct Paragraph {
    ParaFormat format;
    std::vector<Run> runs;

    std::string Text() const;
    bool operator==(const Paragraph&) const = default;
};

struct Document {
    std::vector<Paragraph> paragraphs{Paragraph{}};

    // The text of all paragraphs, joined by `eol`.
    std::string Text(std::string_view eol = "\r\n") const;
    bool operator==(const Document&) const = default;
};

// The longest face name a font record holds, in bytes (its field of 32 less the
// terminating zero).
constexpr std::size_t kMaxFaceBytes = 31;

// `face` cut to kMaxFaceBytes bytes, at a character boundary.
std::string FitFaceName(std::string_view face);

// Whether a decoded character may stand in a run (see the contract above).
bool IsStorableChar(char32_t c);

// Appends `text` (UTF-8, storable characters only) in `format` to the paragraph,
// extending its last run when that has the same format. Empty text adds nothing.
void AppendRun(Paragraph& paragraph, const CharFormat& format, std::string_view text);

}  // namespace rtf
