// The RTF writer: font and colour tables first, then the paragraphs, writing each
// character property only where it changes from the run before.
#include "widgets/rtf/RtfWriter.h"

#include "platform/base/Utf8.h"
#include "widgets/rtf/CodePage.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace rtf {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct FontKey {
    std::string face;
    std::uint8_t charset;
    bool operator==(const FontKey&) const = default;
};

// Whether \'hh bytes of text in this character set are read as Windows-1252.
bool UsesCp1252(std::uint8_t charset) {
    int page = CodePageOfCharset(charset);
    return page == 0 || page == kCodePage1252;
}

void AppendHexByte(std::string& out, int byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\'%02x", byte & 0xFF);
    out += hex;
}

// A character outside plain ASCII: as a code-page byte when the reader will take it
// back from one, else as UTF-16 units with '?' as the fallback.
void AppendSpecial(std::string& out, char32_t c, bool cp1252) {
    if (cp1252) {
        int byte = EncodeCp1252(c);
        if (byte >= 0x80) {
            AppendHexByte(out, byte);
            return;
        }
    }
    auto unit = [&out](std::uint32_t u) {
        out += "\\u";
        out += std::to_string(static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint16_t>(u))));
        out += '?';
    };
    if (c >= 0x10000) {
        c -= 0x10000;
        unit(0xD800 + (c >> 10));
        unit(0xDC00 + (c & 0x3FF));
    } else {
        unit(c);
    }
}

class CWriter {
public:
    explicit CWriter(const Document& doc) : m_doc(doc) {}
    std::string Write();

private:
    int FontIndex(const std::string& face, std::uint8_t charset);
    int ColorIndex(const CharFormat& format);
    void WriteFontTable();
    void WriteColorTable();
    void WriteParagraph(const Paragraph& para);
    void WriteFormatChange(const CharFormat& format);
    void WriteText(std::string_view text, std::uint8_t charset);
    bool AsciiByteReadsBack(char32_t c, std::uint8_t charset);
    // Control words; the next text gets the delimiting blank a word needs.
    void Control(const char* word);
    void Word(const char* word, int value);
    // Anything that is not a control word (groups, text, escaped characters).
    void Raw(std::string_view text);

    const Document& m_doc;
    std::string m_out;
    std::vector<FontKey> m_fonts;
    std::vector<COLORREF> m_colors;
    int m_symbolFont = -1;
    std::optional<CharFormat> m_current;
    bool m_afterWord = false;
    CCodePageDecoder m_decoder;
    std::map<int, std::bitset<0x80>> m_asciiReadsBack;  // by code page
};

// Whether the ASCII character `c` may go as its own byte (plain, \\ \{ \} or \'hh) in
// text of this character set. The reader decodes such bytes in the set's code page,
// and not every code page reads every ASCII byte as itself: Johab reads 0x5C as the
// won sign. Such a character goes as \uN instead.
bool CWriter::AsciiByteReadsBack(char32_t c, std::uint8_t charset) {
    const int page = CodePageOfCharset(charset);
    if (page == 0 || page == kCodePage1252)
        return true;
    auto [bytes, added] = m_asciiReadsBack.try_emplace(page);
    if (added) {
        std::u32string decoded;
        for (std::size_t b = 0; b < 0x80; ++b) {
            const char byte = static_cast<char>(b);
            decoded.clear();
            m_decoder.Decode(page, std::string_view(&byte, 1), decoded);
            bytes->second[b] = decoded == std::u32string(1, static_cast<char32_t>(b));
        }
    }
    return bytes->second[c];
}

int CWriter::FontIndex(const std::string& face, std::uint8_t charset) {
    FontKey key{face, charset};
    auto found = std::find(m_fonts.begin(), m_fonts.end(), key);
    if (found != m_fonts.end())
        return static_cast<int>(found - m_fonts.begin());
    m_fonts.push_back(std::move(key));
    return static_cast<int>(m_fonts.size()) - 1;
}

int CWriter::ColorIndex(const CharFormat& format) {
    if (format.autoColor)
        return 0;
    auto found = std::find(m_colors.begin(), m_colors.end(), format.color);
    if (found != m_colors.end())
        return static_cast<int>(found - m_colors.begin()) + 1;
    m_colors.push_back(format.color);
    return static_cast<int>(m_colors.size());
}

void CWriter::Control(const char* word) {
    m_out += '\\';
    m_out += word;
    m_afterWord = true;
}

void CWriter::Word(const char* word, int value) {
    Control(word);
    m_out += std::to_string(value);
}

void CWriter::Raw(std::string_view text) {
    m_out += text;
    m_afterWord = false;
}

std::string CWriter::Write() {
    // The tables come first in the file but are known only after a look at every run.
    for (const Paragraph& para : m_doc.paragraphs) {
        for (const Run& run : para.runs) {
            FontIndex(run.format.face, run.format.charset);
            ColorIndex(run.format);
        }
        if (para.format.bullet && m_symbolFont < 0)
            m_symbolFont = FontIndex("Symbol", kSymbolCharset);
    }
    Raw("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1");
    WriteFontTable();
    WriteColorTable();
    Raw("\r\n");
    Control("viewkind4");
    for (const Paragraph& para : m_doc.paragraphs)
        WriteParagraph(para);
    Raw("}");
    return std::move(m_out);
}

void CWriter::WriteFontTable() {
    Raw("{\\fonttbl");
    for (std::size_t i = 0; i < m_fonts.size(); ++i) {
        Raw("{");
        Word("f", static_cast<int>(i));
        Control("fnil");
        Word("fcharset", m_fonts[i].charset);
        Raw(" ");
        // Only letters, digits and blanks go as they are: ';' ends the name and
        // braces and backslashes would be read as RTF.
        const std::uint8_t charset = m_fonts[i].charset;
        const std::string& face = m_fonts[i].face;
        std::size_t at = 0;
        while (at < face.size()) {
            char32_t c;
            if (!DecodeUtf8(face, at, c))
                c = kReplacement;
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
            if (c >= 0x80 || !AsciiByteReadsBack(c, charset))
                AppendSpecial(m_out, c, UsesCp1252(charset));
            else if (plain)
                m_out += static_cast<char>(c);
            else
                AppendHexByte(m_out, static_cast<int>(c));
        }
        Raw(";}");
    }
    Raw("}");
}

void CWriter::WriteColorTable() {
    if (m_colors.empty())
        return;
    Raw("\r\n{\\colortbl ;");
    for (COLORREF color : m_colors) {
        Word("red", static_cast<int>(GetRValue(color)));
        Word("green", static_cast<int>(GetGValue(color)));
        Word("blue", static_cast<int>(GetBValue(color)));
        Raw(";");
    }
    Raw("}");
}

void CWriter::WriteParagraph(const Paragraph& para) {
    const ParaFormat& format = para.format;
    Control("pard");
    switch (format.alignment) {
    case kAlignCenter: Control("qc"); break;
    case kAlignRight: Control("qr"); break;
    case kAlignJustify: Control("qj"); break;
    default: break;
    }
    if (format.bullet) {
        Raw("{\\pntext");
        Word("f", m_symbolFont);
        Raw("\\'B7\\tab}{\\*\\pn\\pnlvlblt");
        Word("pnf", m_symbolFont);
        Raw("\\pnindent0{\\pntxtb\\'B7}}");
    }
    // The reader's \li is the left edge of the following lines and \fi the first
    // line relative to it.
    if (format.offset != 0)
        Word("fi", -format.offset);
    if (format.startIndent + format.offset != 0)
        Word("li", format.startIndent + format.offset);
    if (format.rightIndent != 0)
        Word("ri", format.rightIndent);
    for (const Run& run : para.runs) {
        WriteFormatChange(run.format);
        WriteText(run.text, run.format.charset);
    }
    Control("par");
    Raw("\r\n");
}

void CWriter::WriteFormatChange(const CharFormat& format) {
    const CharFormat* cur = m_current ? &*m_current : nullptr;
    if (!cur || cur->face != format.face || cur->charset != format.charset)
        Word("f", FontIndex(format.face, format.charset));
    if (!cur || cur->height != format.height)
        Word("fs", std::clamp((format.height + 5) / 10, 1, 3276));
    if (!cur || cur->autoColor != format.autoColor || cur->color != format.color)
        Word("cf", ColorIndex(format));
    if (cur ? cur->bold != format.bold : format.bold)
        Control(format.bold ? "b" : "b0");
    if (cur ? cur->italic != format.italic : format.italic)
        Control(format.italic ? "i" : "i0");
    if (cur ? cur->underline != format.underline : format.underline)
        Control(format.underline ? "ul" : "ulnone");
    m_current = format;
}

void CWriter::WriteText(std::string_view text, std::uint8_t charset) {
    if (text.empty())
        return;
    const bool cp1252 = UsesCp1252(charset);
    if (m_afterWord)
        m_out += ' ';
    m_afterWord = false;
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c;
        if (!DecodeUtf8(text, at, c))
            c = kReplacement;
        if (c < 0x80 && c != '\t' && !AsciiByteReadsBack(c, charset)) {
            AppendSpecial(m_out, c, false);
        } else if (c == '\\' || c == '{' || c == '}') {
            m_out += '\\';
            m_out += static_cast<char>(c);
        } else if (c == '\t') {
            m_out += "\\tab ";
        } else if (c == kLineBreak) {
            m_out += "\\line ";
        } else if (c >= 0x20 && c < 0x7F) {
            m_out += static_cast<char>(c);
        } else if (IsStorableChar(c) || c == kReplacement) {
            AppendSpecial(m_out, c, cp1252);
        }
    }
}

}  // namespace

std::string WriteRtf(const Document& doc) {
    return CWriter(doc).Write();
}

std::string WritePlainText(const Document& doc, std::string_view eol) {
    return doc.Text(eol);
}

}  // namespace rtf
