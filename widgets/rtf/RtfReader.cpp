// The RTF reader. One pass over the bytes with a stack of group states; text bytes
// wait in a pending buffer until the next control word or brace, so that a run of
// \'hh bytes (double-byte characters among them) is decoded in one piece, in the code
// page that was in effect for all of it.
#include "widgets/rtf/RtfReader.h"

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "widgets/rtf/CodePage.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace rtf {
namespace {

// \fs counts half-points and 1 half-point is 10 twips, so heights stay within 10..32760 twips.
constexpr int kMaxHalfPoints = 3276;   // 1638 points
constexpr int kMaxIndent = 31680;      // 22 inches in twips
// Longer words are still consumed in full, but only their first 32 letters are compared.
constexpr std::size_t kMaxWordLength = 32;
constexpr char32_t kReplacement = 0xFFFD;

// Destinations whose groups hold nothing the document shows. Sorted.
constexpr std::string_view kSkippedDestinations[] = {
    "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atndate", "atnid",
    "atnref", "atrfend", "atrfstart", "author", "bkmkend", "bkmkstart", "buptim",
    "colorschememapping", "comment", "company", "creatim", "datafield", "datastore",
    "defchp", "defpap", "do", "doccomm", "docvar", "falt", "fchars", "ffdeftext",
    "ffentrymcr", "ffexitmcr", "ffformat", "ffhelptext", "ffl", "ffname", "ffstattext",
    "filetbl", "fldinst", "fontemb", "fontfile", "footer", "footerf", "footerl",
    "footerr", "footnote", "formfield", "ftncn", "ftnsep", "ftnsepc", "generator",
    "header", "headerf", "headerl", "headerr", "hlinkbase", "info", "keywords",
    "latentstyles", "lchars", "levelnumbers", "leveltext", "listoverridetable",
    "listpicture", "listtable", "listtext", "manager", "mmathPr", "nonshppict",
    "objalias", "objclass", "objdata", "object", "objname", "objsect", "objtime",
    "oldcprops", "oldpprops", "oldsprops", "oldtprops", "operator", "panose",
    "passwordhash", "pgdsctbl", "pict", "pntext", "pntxta", "pntxtb", "printim",
    "private", "propname", "protusertbl", "result", "revtbl", "revtim", "rsidtbl",
    "rxe", "shp", "shpinst", "shppict", "shprslt", "shptxt", "sn", "sp", "staticval",
    "stylesheet", "subject", "sv", "tc", "template", "themedata", "title", "txe",
    "userprops", "wgrffmtfilter", "windowcaption", "writereservation",
    "writereservhash", "xe", "xform", "xmlattrname", "xmlattrvalue", "xmlclose",
    "xmlname", "xmlnstbl", "xmlopen",
};

// binary_search needs the table in std::string_view order, so an entry added out of order is never
// found.
bool IsSkippedDestination(std::string_view word) {
    return std::binary_search(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word);
}

// Underline words that switch underlining on (\ulnone and \ul0 switch it off).
constexpr std::string_view kUnderlineWords[] = {
    "ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhair", "ulhwave",
    "ulldash", "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
    "ululdbwave", "ulw", "ulwave",
};

bool IsUnderlineWord(std::string_view word) {
    return std::find(std::begin(kUnderlineWords), std::end(kUnderlineWords), word) !=
           std::end(kUnderlineWords);
}

struct NamedChar {
    std::string_view word;
    char32_t c;
};
constexpr NamedChar kNamedChars[] = {
    {"bullet", 0x2022}, {"emdash", 0x2014}, {"emspace", 0x2003}, {"endash", 0x2013},
    {"enspace", 0x2002}, {"ldblquote", 0x201C}, {"lquote", 0x2018}, {"rdblquote", 0x201D},
    {"rquote", 0x2019},
};

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the text and words of the current group go; each group inherits its parent's value when it
// opens.
enum class Dest { Text, FontTable, ColorTable, Bullet };

// Raw numbers from the control words; CurrentFormat resolves them against the font and colour
// tables only when text is flushed.
struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int height = 240;
    int font = -1;    // \f number; -1: the default font (\deff)
    int color = -1;   // \cf index; -1: automatic
};

struct ParaState {
    int alignment = kAlignLeft;
    bool bullet = false;
    int left = 0;       // \li
    // Stored separately so that EndParagraph can turn \li and \fi into a start indent and an
    // offset.
    int firstLine = 0;  // \fi, relative to \li
    int right = 0;      // \ri
};

// Copied onto m_stack at each '{' and restored at its '}', so any change made inside a group ends
// with that group.
struct GroupState {
    Dest dest = Dest::Text;
    CharState chr;
    ParaState para;
    int uc = 1;              // fallback characters after \uN
    bool pnBullet = false;   // in a \pn group: it makes a bullet
};

struct FontEntry {
    std::string face;
    std::uint8_t charset = kAnsiCharset;
};

// An entry with no \red, \green or \blue (a bare ';') stays automatic.
struct ColorEntry {
    bool autoColor = true;
    int red = 0, green = 0, blue = 0;
};

class CReader {
public:
    explicit CReader(std::string_view data) : m_data(data) {}
    Document Read();

private:
    void Skipping(char c);
    void ControlToken(bool skipping);
    void ControlWord(std::string_view word, bool hasParam, int param);
    bool DestinationWord(std::string_view word, bool ignorable);
    void TextWord(std::string_view word, bool hasParam, int param);
    void ControlSymbol(char c);
    void OpenGroup();
    void CloseGroup();
    void BeginSkip();
    void SkipBinary(int count);

    void TextByte(char c);
    void Char(char32_t c);
    void Unicode(int value);
    void DropHighSurrogate();
    void Flush();
    void EndParagraph();
    void Finish();
    void CommitFont();
    void CommitColor();
    int CodePage() const;
    CharFormat CurrentFormat() const;

    std::string_view m_data;
    std::size_t m_pos = 0;
    bool m_done = false;

    // The state of the innermost open group; m_stack holds the state of each enclosing group.
    GroupState m_cur;
    std::vector<GroupState> m_stack;
    // Counts each open group, including groups skipped past the depth limit, which push nothing
    // onto m_stack.
    int m_depth = 0;
    int m_skipDepth = 0;        // > 0: skipping until the group at this depth closes
    bool m_skipPushed = false;  // whether that group pushed a state
    bool m_ignorable = false;   // a \* came before the next word
    int m_skipChars = 0;        // fallback characters of \uN still to skip
    char32_t m_highSurrogate = 0;

    std::string m_pending;      // text bytes not yet decoded
    // Reused by each Flush to hold the decoded pending bytes.
    std::u32string m_decoded;
    std::string m_text;         // decoded text not yet added to the paragraph
    CCodePageDecoder m_decoder;

    int m_codePage = kCodePage1252;
    int m_defaultFont = 0;
    std::map<int, FontEntry> m_fonts;
    // Whether a font-table entry has begun and not yet been committed; the m_entry fields gather
    // its number, charset and name until then.
    bool m_entryOpen = false;
    int m_entryDepth = 0;       // the group the entry was begun in
    int m_entryNumber = 0;
    int m_entryCharset = 0;
    std::string m_entryName;
    std::vector<ColorEntry> m_colors;
    ColorEntry m_color;
    bool m_colorStarted = false;

    std::vector<Paragraph> m_paragraphs;
    // The paragraph being built; EndParagraph moves it into m_paragraphs.
    Paragraph m_para;
};

Document CReader::Read() {
    // Stops when the data runs out or when the outermost group closes and sets m_done; anything
    // after that is ignored.
    while (m_pos < m_data.size() && !m_done) {
        char c = m_data[m_pos++];
        if (m_skipDepth > 0) {
            Skipping(c);
            continue;
        }
        switch (c) {
        case '{':
            Flush();
            m_skipChars = 0;
            m_ignorable = false;  // a \* marks only the word right after it
            OpenGroup();
            break;
        case '}':
            Flush();
            m_skipChars = 0;
            m_ignorable = false;
            CloseGroup();
            break;
        case '\\':
            ControlToken(false);
            break;
        // Raw line breaks are not text; only \par, a backslash followed by CR or LF, or a word
        // such as \row ends a paragraph.
        case '\r':
        case '\n':
            break;
        default:
            TextByte(c);
            break;
        }
    }
    // When the outermost group closed, CloseGroup has already called Finish.
    if (!m_done)
        Finish();
    // The default paragraph is replaced; Finish guarantees that m_paragraphs holds at least one.
    Document doc;
    doc.paragraphs = std::move(m_paragraphs);
    return doc;
}

// Inside a skipped group only braces and the tokens that would hide one count.
void CReader::Skipping(char c) {
    if (c == '{') {
        ++m_depth;
    } else if (c == '}') {
        // The brace that brings the depth back to m_skipDepth closes the skipped group. A skip
        // begun by BeginSkip pushed a state when its group opened, so CloseGroup pops it; a group
        // skipped for depth pushed nothing, so only the depth drops.
        if (m_depth == m_skipDepth) {
            m_skipDepth = 0;
            if (m_skipPushed) {
                CloseGroup();
            } else {
                --m_depth;
            }
        } else {
            --m_depth;
        }
    } else if (c == '\\') {
        // Tokens are still parsed so that \{ or \} does not change the depth and \bin data is
        // jumped over.
        ControlToken(true);
    }
}

void CReader::BeginSkip() {
    // The group that opened with '{' pushed a state, so the skip must end through CloseGroup.
    m_skipDepth = m_depth;
    m_skipPushed = true;
}

void CReader::SkipBinary(int count) {
    // A negative or missing count skips nothing, and the count is cut to the bytes that remain, so
    // m_pos never passes the end.
    std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    m_pos += std::min(n, m_data.size() - m_pos);
}

void CReader::ControlToken(bool skipping) {
    // A backslash at the very end of the data is dropped.
    if (m_pos >= m_data.size())
        return;
    char c = m_data[m_pos];
    if (!IsLetter(c)) {
        ++m_pos;
        if (c == '\'') {
            int value = 0;
            int digits = 0;
            while (digits < 2 && m_pos < m_data.size() && HexDigitValue(m_data[m_pos]) >= 0) {
                value = value * 16 + HexDigitValue(m_data[m_pos++]);
                ++digits;
            }
            // A \' with fewer than two hex digits stands for nothing; the digits it did have are
            // consumed.
            if (skipping || digits < 2)
                return;
            if (m_skipChars > 0) {
                --m_skipChars;
                return;
            }
            // The byte waits in m_pending so that neighbouring \'hh bytes, including both halves
            // of a double-byte character, are decoded together.
            if (m_cur.dest == Dest::Text || m_cur.dest == Dest::FontTable)
                m_pending.push_back(static_cast<char>(value));
            return;
        }
        // The symbol is consumed even while skipping, which keeps \{ and \} from counting as
        // braces.
        if (!skipping)
            ControlSymbol(c);
        return;
    }
    std::size_t start = m_pos;
    while (m_pos < m_data.size() && IsLetter(m_data[m_pos]))
        ++m_pos;
    // The view is cut to kMaxWordLength letters, while m_pos has already moved past all of them.
    std::string_view word = m_data.substr(start, std::min(m_pos - start, kMaxWordLength));
    bool hasParam = false;
    bool negative = false;
    std::int64_t param = 0;
    // '-' is a sign only when a digit follows; otherwise it is left to be read as text.
    if (m_pos + 1 < m_data.size() && m_data[m_pos] == '-' && IsDigit(m_data[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    while (m_pos < m_data.size() && IsDigit(m_data[m_pos])) {
        hasParam = true;
        // The value saturates at INT32_MAX, so a long run of digits cannot overflow, and the cast
        // to int below stays in range even when negated.
        param = std::min<std::int64_t>(param * 10 + (m_data[m_pos++] - '0'), INT32_MAX);
    }
    if (negative)
        param = -param;
    // A single space ends the word and is not text; a second space is text.
    if (m_pos < m_data.size() && m_data[m_pos] == ' ')
        ++m_pos;
    if (skipping) {
        // Only \bin matters in a skipped group, since its raw bytes may contain braces.
        if (word == "bin" && hasParam)
            SkipBinary(static_cast<int>(param));
        return;
    }
    ControlWord(word, hasParam, static_cast<int>(param));
}

void CReader::ControlSymbol(char c) {
    // Pending bytes are decoded before anything the symbol adds, so the text stays in order.
    Flush();
    if (c == '*') {
        // \* is recorded before the fallback check, so it never counts as a fallback character.
        m_ignorable = true;
        return;
    }
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // Escaped braces and backslashes go through the pending buffer like any other text byte,
        // keeping their place among the \'hh bytes.
        if (m_cur.dest == Dest::Text || m_cur.dest == Dest::FontTable)
            m_pending.push_back(c);
        break;
    case '~': Char(0x00A0); break;
    case '_': Char(0x2011); break;
    // A backslash followed by a line break ends the paragraph, just as \par does.
    case '\r':
    case '\n': EndParagraph(); break;
    default: break;  // \- optional hyphen, \| \: and unknown symbols
    }
}

void CReader::ControlWord(std::string_view word, bool hasParam, int param) {
    Flush();
    // \* applies only to the word right after it, so the flag is cleared whatever the word is.
    bool ignorable = m_ignorable;
    m_ignorable = false;
    // \bin comes before the fallback count, so its data is skipped and it never uses up a fallback
    // character.
    if (word == "bin") {
        SkipBinary(hasParam ? param : 0);
        return;
    }
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    if (word == "u") {
        Unicode(param);
        m_skipChars = m_cur.uc;
        return;
    }
    if (word == "uc") {
        m_cur.uc = Clamp(param, 0, 16);
        return;
    }
    if (DestinationWord(word, ignorable))
        return;
    switch (m_cur.dest) {
    case Dest::Text:
        TextWord(word, hasParam, param);
        break;
    case Dest::FontTable:
        // A new \f commits any open entry, so entries that lack their ';' still come out separate.
        if (word == "f") {
            if (m_entryOpen)
                CommitFont();
            m_entryOpen = true;
            m_entryDepth = m_depth;
            m_entryNumber = param;
            m_entryCharset = 0;
            m_entryName.clear();
        } else if (word == "fcharset") {
            m_entryCharset = param;
        }
        break;
    case Dest::ColorTable:
        if (word == "red" || word == "green" || word == "blue") {
            int value = Clamp(param, 0, 255);
            (word == "red" ? m_color.red : word == "green" ? m_color.green : m_color.blue) = value;
            m_color.autoColor = false;
            m_colorStarted = true;
        }
        break;
    case Dest::Bullet:
        // \pnlvlcont clears the bullet flag that \pn set, while the other level words set it
        // again.
        if (word == "pnlvlcont")
            m_cur.pnBullet = false;
        else if (word == "pnlvlblt" || word == "pnlvlbody" || word == "pnlvl")
            m_cur.pnBullet = true;
        break;
    }
}

// Words that change where the group's content goes. True when `word` was one.
bool CReader::DestinationWord(std::string_view word, bool ignorable) {
    if (word == "fonttbl") {
        m_cur.dest = Dest::FontTable;
        return true;
    }
    if (word == "colortbl") {
        m_cur.dest = Dest::ColorTable;
        // A new table starts with an empty, automatic entry.
        m_color = ColorEntry{};
        m_colorStarted = false;
        return true;
    }
    if (word == "pn") {
        m_cur.dest = Dest::Bullet;
        // A \pn group makes a bullet unless a later \pnlvlcont clears it.
        m_cur.pnBullet = true;
        return true;
    }
    // These words are consumed with no effect, so \fldrslt text reaches the document; \fldinst is
    // in the skipped list.
    if (word == "fldrslt" || word == "field") {
        return true;  // the field's result is text of the document
    }
    // Known destinations and unknown \* ones skip the rest of their group; at depth 0 there is no
    // group to skip, so only the word is consumed.
    if (IsSkippedDestination(word) || (ignorable && m_depth > 0)) {
        if (m_depth > 0)
            BeginSkip();
        return true;
    }
    return false;
}

void CReader::TextWord(std::string_view word, bool hasParam, int param) {
    CharState& chr = m_cur.chr;
    ParaState& para = m_cur.para;
    // \b and \b1 switch on and \b0 switches off; the same holds for the other toggles.
    bool on = !hasParam || param != 0;
    if (word == "par") {
        EndParagraph();
    } else if (word == "pard") {
        para = ParaState{};
    } else if (word == "plain") {
        chr = CharState{};
    } else if (word == "b") {
        chr.bold = on;
    } else if (word == "i") {
        chr.italic = on;
    } else if (word == "ulnone") {
        chr.underline = false;
    } else if (IsUnderlineWord(word)) {
        chr.underline = on;
    } else if (word == "fs") {
        // \fs alone resets the size to 240 twips, \fs0 and negative values are ignored, \fs24
        // gives 240 and \fs99999 is cut to 32760.
        if (!hasParam)
            chr.height = 240;
        else if (param > 0)
            chr.height = std::min(param, kMaxHalfPoints) * 10;
    } else if (word == "f") {
        // \f without a number falls back to the \deff font.
        chr.font = hasParam ? param : -1;
    } else if (word == "cf") {
        chr.color = hasParam ? param : -1;
    } else if (word == "ql") {
        para.alignment = kAlignLeft;
    } else if (word == "qc") {
        para.alignment = kAlignCenter;
    } else if (word == "qr") {
        para.alignment = kAlignRight;
    } else if (word == "qj" || word == "qd") {
        para.alignment = kAlignJustify;
    } else if (word == "li") {
        para.left = Clamp(param, -kMaxIndent, kMaxIndent);
    } else if (word == "ri") {
        para.right = Clamp(param, -kMaxIndent, kMaxIndent);
    } else if (word == "fi") {
        para.firstLine = Clamp(param, -kMaxIndent, kMaxIndent);
    } else if (word == "ls") {
        // A list reference of 1 or more marks the paragraph as bulleted; \ls0 leaves the flag as
        // it was.
        if (param > 0)
            para.bullet = true;
    } else if (word == "tab" || word == "cell" || word == "nestcell") {
        Char(U'\t');
    } else if (word == "line") {
        Char(kLineBreak);
    } else if (word == "page" || word == "row" || word == "nestrow") {
        EndParagraph();
    } else if (word == "ansicpg") {
        // \ansicpg0 or a negative value keeps Windows-1252.
        m_codePage = param > 0 ? param : kCodePage1252;
    } else if (word == "ansi") {
        m_codePage = kCodePage1252;
    } else if (word == "mac") {
        m_codePage = 10000;
    } else if (word == "pc") {
        m_codePage = 437;
    } else if (word == "pca") {
        m_codePage = 850;
    } else if (word == "deff") {
        m_defaultFont = param;
    } else {
        // Any word not matched so far and not in this table is ignored.
        for (const NamedChar& named : kNamedChars) {
            if (word == named.word) {
                Char(named.c);
                break;
            }
        }
    }
}

void CReader::OpenGroup() {
    // Past kMaxDepth the group is skipped whole and pushes nothing, so m_stack never grows beyond
    // kMaxDepth states.
    if (m_depth >= kMaxDepth) {
        ++m_depth;
        m_skipDepth = m_depth;
        m_skipPushed = false;
        return;
    }
    m_stack.push_back(m_cur);
    ++m_depth;
}

void CReader::CloseGroup() {
    // A '}' with no open group is ignored.
    if (m_depth <= 0)
        return;  // a stray brace before the document
    // An unpaired high surrogate and any pending text are settled while the closing group's state
    // still holds, so they get its format.
    DropHighSurrogate();
    Flush();
    // Closing the outermost group ends the document.
    if (m_depth == 1) {
        Finish();
        m_depth = 0;
        m_done = true;
        return;
    }
    // An entry ends with its group (or the table's) even without its ';'; groups
    // inside the entry ({\*\panose ...}) do not end it.
    if (m_cur.dest == Dest::FontTable && m_entryOpen && m_depth <= m_entryDepth)
        CommitFont();
    // A colour entry with components but no ';' is still committed when its group closes.
    if (m_cur.dest == Dest::ColorTable && m_colorStarted)
        CommitColor();
    // The flag is read before the state is popped and is then passed to the enclosing text group's
    // paragraph state.
    bool bullet = m_cur.dest == Dest::Bullet && m_cur.pnBullet;
    m_cur = m_stack.back();
    m_stack.pop_back();
    --m_depth;
    if (bullet && m_cur.dest == Dest::Text)
        m_cur.para.bullet = true;
}

void CReader::TextByte(char c) {
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    switch (m_cur.dest) {
    case Dest::Text:
        if (c == '\t') {
            // Char writes to m_text directly, so the pending bytes are decoded first to keep the
            // tab after the text that came before it.
            Flush();
            Char(U'\t');
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            m_pending.push_back(c);
        }
        break;
    case Dest::FontTable:
        if (c == ';') {
            // Flushing decodes the pending name bytes into m_entryName before the entry is
            // committed.
            Flush();
            if (m_entryOpen)
                CommitFont();
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            // A name with no \f before it opens an entry numbered 0.
            if (!m_entryOpen) {
                m_entryOpen = true;
                m_entryDepth = m_depth;
                m_entryNumber = 0;
                m_entryCharset = 0;
                m_entryName.clear();
            }
            m_pending.push_back(c);
        }
        break;
    case Dest::ColorTable:
        if (c == ';') {
            CommitColor();
        }
        break;
    case Dest::Bullet:
        break;
    }
}

int CReader::CodePage() const {
    int charset;
    // Inside the font table the charset of the entry being read applies; elsewhere it is the
    // current font's charset, then the \deff font's. A charset with no code page of its own, such
    // as ANSI (0), falls back to the document's code page; \fcharset204 gives 1251.
    if (m_cur.dest == Dest::FontTable) {
        charset = m_entryCharset;
    } else {
        auto found = m_fonts.find(m_cur.chr.font);
        if (found == m_fonts.end())
            found = m_fonts.find(m_defaultFont);
        charset = found == m_fonts.end() ? 0 : found->second.charset;
    }
    int page = CodePageOfCharset(charset);
    return page != 0 ? page : m_codePage;
}

void CReader::Char(char32_t c) {
    // Pairs a held high surrogate with this character. D83D followed by DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (m_highSurrogate != 0) {
        char32_t high = m_highSurrogate;
        m_highSurrogate = 0;
        if (c >= 0xDC00 && c <= 0xDFFF)
            c = 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00);
        else
            Char(kReplacement);
    }
    // A high surrogate is held back until the next character shows whether a low one follows.
    if (c >= 0xD800 && c <= 0xDBFF) {
        m_highSurrogate = c;
        return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF)
        c = kReplacement;
    // Characters that may not be stored are dropped without any replacement.
    if (!IsStorableChar(c))
        return;
    if (m_cur.dest == Dest::Text) {
        AppendUtf8(m_text, c);
    } else if (m_cur.dest == Dest::FontTable && m_entryOpen && c >= 0x20) {
        AppendUtf8(m_entryName, c);
    }
}

// A high surrogate that no low one followed stands for nothing readable.
void CReader::DropHighSurrogate() {
    if (m_highSurrogate != 0) {
        m_highSurrogate = 0;
        Char(kReplacement);
    }
}

void CReader::Unicode(int value) {
    if (value < -32768 || value > 65535) {
        Char(kReplacement);
        return;
    }
    if (value < 0)
        value += 65536;
    Char(static_cast<char32_t>(value));
}

// Decodes the pending bytes and hands the text gathered so far to the paragraph.
void CReader::Flush() {
    // The bytes are decoded in the code page in effect now, so callers flush before any change of
    // font or code page.
    if (!m_pending.empty()) {
        m_decoded.clear();
        m_decoder.Decode(CodePage(), m_pending, m_decoded);
        m_pending.clear();
        for (char32_t c : m_decoded)
            Char(c);
    }
    if (!m_text.empty()) {
        // The run takes the format in effect at the flush, which is why every control word and
        // brace flushes first.
        AppendRun(m_para, CurrentFormat(), m_text);
        m_text.clear();
    }
}

CharFormat CReader::CurrentFormat() const {
    const CharState& chr = m_cur.chr;
    CharFormat format;
    format.bold = chr.bold;
    format.italic = chr.italic;
    format.underline = chr.underline;
    format.height = chr.height;
    // An unknown \f number falls back to the \deff font; when neither exists, the face stays empty
    // and the charset stays ANSI.
    auto font = m_fonts.find(chr.font);
    if (font == m_fonts.end())
        font = m_fonts.find(m_defaultFont);
    if (font != m_fonts.end()) {
        format.face = font->second.face;
        format.charset = font->second.charset;
    }
    // An index outside the table, or an automatic entry, keeps autoColor with a colour of 0, as
    // the model requires.
    if (chr.color >= 0 && static_cast<std::size_t>(chr.color) < m_colors.size() &&
        !m_colors[static_cast<std::size_t>(chr.color)].autoColor) {
        const ColorEntry& entry = m_colors[static_cast<std::size_t>(chr.color)];
        format.autoColor = false;
        format.color = RGB(static_cast<unsigned>(entry.red), static_cast<unsigned>(entry.green),
                           static_cast<unsigned>(entry.blue));
    }
    return format;
}

void CReader::EndParagraph() {
    // Paragraph breaks inside tables and \pn groups are ignored.
    if (m_cur.dest != Dest::Text)
        return;
    DropHighSurrogate();
    Flush();
    const ParaState& para = m_cur.para;
    m_para.format.alignment = para.alignment;
    m_para.format.bullet = para.bullet;
    // \li720\fi-360 gives a start indent of 360 and an offset of 360, so the following lines start
    // at 720.
    m_para.format.startIndent = para.left + para.firstLine;
    m_para.format.offset = -para.firstLine;
    m_para.format.rightIndent = para.right;
    m_paragraphs.push_back(std::move(m_para));
    m_para = Paragraph{};
}

// The end of the document: the outermost group closed, or the data ran out.
void CReader::Finish() {
    DropHighSurrogate();
    Flush();
    // A final paragraph is added only if it has text or if there would otherwise be none, so
    // "{\rtf1 a\par}" gives the single paragraph "a".
    if (!m_para.runs.empty() || m_paragraphs.empty()) {
        Dest dest = m_cur.dest;
        m_cur.dest = Dest::Text;  // cut off inside a table: the paragraph still ends
        EndParagraph();
        m_cur.dest = dest;
    }
}

void CReader::CommitFont() {
    // Pending name bytes are decoded in the entry's own charset before the name is used.
    Flush();
    FontEntry entry;
    entry.face = Trim(FitFaceName(m_entryName), " ");
    entry.charset = static_cast<std::uint8_t>(Clamp(m_entryCharset, 0, 255));
    // A repeated font number replaces the earlier entry.
    m_fonts[m_entryNumber] = std::move(entry);
    m_entryOpen = false;
    m_entryName.clear();
}

void CReader::CommitColor() {
    // Entries are indexed in the order of their ';', which is the index \cf uses.
    m_colors.push_back(m_color);
    m_color = ColorEntry{};
    m_colorStarted = false;
}

}  // namespace

Document ReadRtf(std::string_view data) {
    return CReader(data).Read();
}

bool LooksLikeRtf(std::string_view data) {
    // Only the first five bytes are compared, ignoring case.
    return data.size() >= 5 && EqualsNoCase(data.substr(0, 5), "{\\rtf");
}

Document ReadPlainText(std::string_view text, const CharFormat& format, const ParaFormat& paragraph) {
    Document doc;
    // The default paragraph is removed so that only the lines read count; the final endLine still
    // leaves at least one.
    doc.paragraphs.clear();
    Paragraph para;
    para.format = paragraph;
    std::string line;
    std::size_t i = 0;
    auto endLine = [&] {
        // A line becomes a single run in `format`; an empty line becomes a paragraph with no runs.
        AppendRun(para, format, line);
        line.clear();
        doc.paragraphs.push_back(std::move(para));
        para = Paragraph{};
        para.format = paragraph;
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            ++i;
            // CR, LF and CRLF each end one paragraph, so "a\r\n\r\nb" gives "a", "" and "b".
            if (c == '\r' && i < text.size() && text[i] == '\n')
                ++i;
            endLine();
            continue;
        }
        char32_t cp;
        // Bytes that are not valid UTF-8 are read as U+FFFD.
        if (!DecodeUtf8(text, i, cp))
            cp = kReplacement;
        // Unstorable characters, such as control characters other than tab, are dropped.
        if (IsStorableChar(cp))
            AppendUtf8(line, cp);
    }
    endLine();
    return doc;
}

}  // namespace rtf
