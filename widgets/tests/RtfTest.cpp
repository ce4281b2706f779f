// The RTF reader and writer: a table of RTF fixtures read into the expected
// formatted text (formats, accented characters, unknown groups, cut-off files),
// write-then-read keeping every document the same, the writer's shape, hostile
// input, and plain text.
#include "widgets/rtf/RtfReader.h"
#include "widgets/rtf/RtfWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using rtf::CharFormat;
using rtf::Document;
using rtf::ParaFormat;

// A document in one line: paragraphs separated by " / ", each "<align><*bullet>
// (start,offset,right)|" followed by runs "[attributes]text". Attributes: b i u,
// the size in points, the face, "#RRGGBB" for a set colour, "cs<n>" for a charset.
std::string Describe(const Document& doc) {
    std::string out;
    for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
        const rtf::Paragraph& para = doc.paragraphs[p];
        if (p > 0)
            out += " / ";
        // The low three bits of the alignment pick one letter of the string, so the fixtures'
        // expected left, right, centre and justified paragraphs show as l, r, c and j, and a value
        // of 0 would show as ?.
        out += "?lrcj"[para.format.alignment & 7];
        if (para.format.bullet)
            out += '*';
        // Indents are printed only when at least one is nonzero, so a plain paragraph shows as its
        // letter alone, as in "l|".
        if (para.format.startIndent || para.format.offset || para.format.rightIndent)
            out += "(" + std::to_string(para.format.startIndent) + "," + std::to_string(para.format.offset) + "," +
                   std::to_string(para.format.rightIndent) + ")";
        out += '|';
        for (const rtf::Run& run : para.runs) {
            const CharFormat& f = run.format;
            std::string attrs;
            // Joins attributes with single spaces, with none before the first, giving "[b i 10
            // Arial]" rather than "[ b i 10 Arial]".
            auto add = [&attrs](const std::string& a) { attrs += (attrs.empty() ? "" : " ") + a; };
            if (f.bold)
                add("b");
            if (f.italic)
                add("i");
            if (f.underline)
                add("u");
            char size[16];
            // The height is in twentieths of a point, so one decimal is printed only when it is
            // not a whole point: 210 gives 210 % 20 = 10, so "%.1f" prints "10.5", while 200
            // prints "10".
            std::snprintf(size, sizeof size, f.height % 20 ? "%.1f" : "%.0f", f.height / 20.0);
            add(size);
            if (!f.face.empty())
                add(f.face);
            // An automatic colour prints nothing, so only runs under a set colour such as \cf1
            // carry a "#RRGGBB" attribute, and \cf0 drops it again.
            if (!f.autoColor) {
                char color[16];
                std::snprintf(color, sizeof color, "#%02X%02X%02X", GetRValue(f.color), GetGValue(f.color),
                              GetBValue(f.color));
                add(color);
            }
            // Charset 0 is left out, so only fonts with an explicit nonzero \fcharset, such as 204
            // or 128, show a "cs" attribute.
            if (f.charset != 0)
                add("cs" + std::to_string(f.charset));
            out += "[" + attrs + "]" + run.text;
        }
    }
    // A document holding one empty paragraph describes as "l|", which is what the empty and
    // cut-off fixtures expect.
    return out;
}

// The name becomes the suffix of the generated test names, so each must be unique and made only of
// letters, digits and underscores.
struct Fixture {
    const char* name;
    const char* rtf;
    const char* expected;
};

// Notes as the control and other programs wrote them, and what they must read as.
const Fixture kFixtures[] = {
    {"CharacterFormats",
     R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\froman Times New Roman;}})"
     R"({\colortbl ;\red255\green0\blue0;}\viewkind4\uc1\pard\f0\fs20 Plain \b bold\b0  \i it\i0 )"
     R"( \ul un\ulnone  \uldb dbl\ul0  \cf1 red\cf0  \f1\fs28 big\par})",
     "l|[10 Arial]Plain [b 10 Arial]bold[10 Arial] [i 10 Arial]it[10 Arial] [u 10 Arial]un[10 Arial] "
     "[u 10 Arial]dbl[10 Arial] [10 Arial #FF0000]red[10 Arial] [14 Times New Roman]big"},
    {"GroupsScopeFormats",
     R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs20 a{\b b{\i c}d}e\b f\plain g})",
     "l|[10 Arial]a[b 10 Arial]b[b i 10 Arial]c[b 10 Arial]d[10 Arial]e[b 10 Arial]f[12 Arial]g"},
    {"HalfPointSize", R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs21 ten and a half})", "l|[10.5 Arial]ten and a half"},
    {"AccentedCharacters",
     R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset204 Arial Cyr;}}\f0\fs20 )"
     R"(caf\'e9 na\'efve \'80 \u8364?uro \u-10179?\u-8704?\~\'93q\'94 \f1\'cf\'f0\'e8\par})",
     "l|[10 Arial]café naïve € €uro 😀\u00a0“q” [10 Arial Cyr cs204]При"},
    {"UnicodeFallbacks",
     R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20\uc2 x\u233\'65\'65y\uc0\u233 z{\uc1\u233?}\u233 w})",
     "l|[10 A]xéyézééw"},
    {"NamedCharacters",
     R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20 \lquote a\rquote \ldblquote b\rdblquote \emdash \endash \bullet \{\}\\})",
     "l|[10 A]‘a’“b”—–•{}\\"},
    {"TabsAndLineBreaks", R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20 a\tab b\line c})", "l|[10 A]a\tb\u2028c"},
    {"UnknownGroupsAreSkipped",
     R"({\rtf1\ansi{\fonttbl{\f0\fnil{\*\panose 020b0604020202020204}Arial{\*\falt Helv};}})"
     R"({\stylesheet{\s0 Normal;}}{\info{\title Secret}{\author X}}{\*\generator Riched20;})"
     R"({\*\unknown {nested {deeper}} text}{\*\listtable{\list{\listlevel{\leveltext\'01\'b7;}}}})"
     R"(\f0\fs20 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}} after{\pict\wmetafile8\bin4 }{}}}x)"
     R"({\header head}{\footnote note}{\*\bkmkstart b}end\par})",
     "l|[10 Arial]link afterxend"},
    {"CutOffInText",
     R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl ;\red0\green128\blue0;}\pard\qc\f0\fs20 whole\par\b Cut in the mid\cf1 dle of a wo)",
     "c|[10 Arial]whole / c|[b 10 Arial]Cut in the mid[b 10 Arial #008000]dle of a wo"},
    {"CutOffInEscapes", R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20 caf\'e)", "l|[10 A]caf"},
    {"CutOffInFontTable", R"({\rtf1{\fonttbl{\f0\fswiss Ari)", "l|"},
    {"CutOffInUnicode", R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20 x\u-10179?)", "l|[10 A]x\uFFFD"},
    {"AlignmentAndIndents",
     R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20\pard\qc c\par\pard\qr r\par\pard\qj j\par\pard\li720\fi-360\ri100 i\par\pard l\par})",
     "c|[10 A]c / r|[10 A]r / j|[10 A]j / l(360,360,100)|[10 A]i / l|[10 A]l"},
    {"Bullets",
     R"({\rtf1{\fonttbl{\f0 A;}{\f1\fcharset2 Symbol;}}\f0\fs20)"
     R"(\pard{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}}\fi-100\li100 one\par)"
     R"({\pntext\f1\'B7\tab}two\par\pard{\listtext\'b7\tab}\ls1\fi-360\li720 word list\par\pard plain\par})",
     "l*(0,100,0)|[10 A]one / l*(0,100,0)|[10 A]two / l*(360,360,0)|[10 A]word list / l|[10 A]plain"},
    {"FinalParagraphMark", R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20 one\par})", "l|[10 A]one"},
    {"EmptyLastParagraph", R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20 one\par\par})", "l|[10 A]one / l|"},
    {"EmptyDocument", R"({\rtf1})", "l|"},
    {"TextAfterTheDocumentIsIgnored", R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20 in}out)", "l|[10 A]in"},
    {"MacFlatFontTable",
     "{\\rtf1\\mac\\deff0{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\fnil Zapf;}\\f0\\fs24 Mac \\'8e\\\nnext}",
     "l|[12 Helvetica]Mac é / l|[12 Helvetica]next"},
    {"DoubleByteCodePage",
     R"({\rtf1\ansi{\fonttbl{\f0\fcharset128 \'82\'6c\'82\'72 Gothic;}}\f0\fs20 \'82\'a0\'82\'a2 abc\par})",
     "l|[10 ＭＳ Gothic cs128]あい abc"},
    // Johab reads the byte 0x5C, also when written \\, as the won sign; a backslash
    // comes as \u92.
    {"JohabBackslash",
     R"({\rtf1{\fonttbl{\f0\fcharset130 Ba\u92?ck;}}\f0\fs20 a\u92?b \\c\par})",
     "l|[10 Ba\\ck cs130]a\\b \u20a9c"},
    {"StrayIgnorableMarkEndsWithItsGroup",
     R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20 a{\*}\b b{\*\\}c})",
     "l|[10 A]a[b 10 A]b\\c"},
    {"CaseOfControlWords", R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs20 \B not bold \b bold})", "l|[10 A]not bold [b 10 A]bold"},
    {"HostileNumbers",
     R"({\rtf1{\fonttbl{\f0 A;}}\f0\fs99999999999999 big\fs0\fs-5 same\li-99999999 \u99999999?x\bin99999999 )",
     "l(-31680,0,0)|[1638 A]bigsame\uFFFDx"},
};

// Each fixture in the table runs once through each test below, under its own name.
class RtfFixtureTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(RtfFixtureTest, ReadsIntoTheExpectedText) {
    EXPECT_EQ(Describe(rtf::ReadRtf(GetParam().rtf)), GetParam().expected);
}

// The document read back must equal the first reading both as described text and by Document's own
// ==, which may compare more than Describe prints.
TEST_P(RtfFixtureTest, WriteThenReadGivesTheSameDocument) {
    const Document doc = rtf::ReadRtf(GetParam().rtf);
    const std::string written = rtf::WriteRtf(doc);
    // Streaming the written RTF into the failure message shows exactly what the writer produced
    // when the round trip differs.
    EXPECT_EQ(Describe(rtf::ReadRtf(written)), Describe(doc)) << written;
    EXPECT_TRUE(rtf::ReadRtf(written) == doc);
}

// The generator turns each fixture's name into the test's name, for example
// Fixtures/RtfFixtureTest.HalfPointSize.
INSTANTIATE_TEST_SUITE_P(Fixtures, RtfFixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& fixture) { return std::string(fixture.param.name); });

// Height is in twentieths of a point, so 200 is 10 pt; italic and underline keep CharFormat's
// defaults, and with autoColor true the colour is expected to be ignored.
CharFormat Format(bool bold, int height, const char* face, COLORREF color = 0, bool autoColor = true,
                  std::uint8_t charset = 0) {
    CharFormat f;
    f.bold = bold;
    f.height = height;
    f.face = face;
    f.color = color;
    f.autoColor = autoColor;
    f.charset = charset;
    return f;
}

// Every feature the writer knows, and the characters it must escape.
Document RichDocument() {
    Document doc;
    // Clearing makes the document hold only the four paragraphs built below, whatever a
    // default-constructed Document starts with.
    doc.paragraphs.clear();
    rtf::Paragraph first;
    first.format.alignment = rtf::kAlignCenter;
    // Braces and a backslash in the text must be escaped by the writer, as the shape test checks
    // with "\{braces\}" and "\\".
    rtf::AppendRun(first, Format(true, 200, "Arial"), "Bold {braces} \\ back");
    // Height 210 is 10.5 pt, and with autoColor false the blue goes into the colour table that the
    // shape test looks for.
    CharFormat italic = Format(false, 210, "Times New Roman", RGB(0, 0, 255), false);
    italic.italic = true;
    italic.underline = true;
    // The tab and U+2028 are the characters that \tab and \line read as, so they must be written
    // back as those controls or as something that reads the same.
    rtf::AppendRun(first, italic, "blue\ttab\u2028line");
    doc.paragraphs.push_back(first);
    rtf::Paragraph bullet;
    bullet.format.bullet = true;
    // With a start indent of 200 and an offset of 100, the writer puts \li as 200 + 100 = 300 and
    // \fi as -100, the reverse of how \li720\fi-360 reads as (360,360,...).
    bullet.format.startIndent = 200;
    bullet.format.offset = 100;
    bullet.format.rightIndent = 50;
    rtf::AppendRun(bullet, Format(false, 240, "Odd;Face{}"), "café € 😀 Ω");
    rtf::AppendRun(bullet, Format(false, 240, "Arial Cyr", 0, true, 204), "Привет");
    doc.paragraphs.push_back(bullet);
    // In plain text this empty paragraph shows as two line breaks in a row.
    doc.paragraphs.emplace_back();  // an empty paragraph
    rtf::Paragraph last;
    last.format.alignment = rtf::kAlignRight;
    // With an empty face Describe prints no face attribute, so the font table written for this run
    // must read back empty as well.
    rtf::AppendRun(last, Format(false, 200, ""), "no face");
    doc.paragraphs.push_back(last);
    return doc;
}

TEST(RtfWriterTest, EveryFeatureSurvivesWriteThenRead) {
    const Document doc = RichDocument();
    const std::string written = rtf::WriteRtf(doc);
    EXPECT_EQ(Describe(rtf::ReadRtf(written)), Describe(doc)) << written;
    EXPECT_TRUE(rtf::ReadRtf(written) == doc);
}

TEST(RtfWriterTest, WritesTheControlsShape) {
    const std::string written = rtf::WriteRtf(RichDocument());
    // rfind at position 0 works as a starts-with check; Arial is \f0 because it is the first face
    // used.
    EXPECT_EQ(written.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}", 0), 0u)
        << written;
    EXPECT_NE(written.find("{\\colortbl ;\\red0\\green0\\blue255;}"), std::string::npos);
    EXPECT_NE(written.find("Bold \\{braces\\} \\\\ back"), std::string::npos);
    EXPECT_NE(written.find("caf\\'e9 \\'80 \\u-10179?\\u-8704? \\u937?"), std::string::npos) << written;
    // Fonts are numbered by first use, Arial 0, Times New Roman 1, so the odd face is \f2.
    EXPECT_NE(written.find("{\\f2\\fnil\\fcharset0 Odd\\'3bFace\\'7b\\'7d;}"), std::string::npos) << written;
    EXPECT_NE(written.find("{\\pntext\\f"), std::string::npos);
    EXPECT_NE(written.find("\\fi-100\\li300\\ri50"), std::string::npos);
    EXPECT_EQ(written.substr(written.size() - 1), "}");
    // Cyrillic in a Cyrillic font goes as \u, whatever code page the reader has.
    EXPECT_NE(written.find("\\u1055?"), std::string::npos);
}

// Runs are joined with nothing between them and paragraphs with "\r\n", with none after the last.
TEST(RtfWriterTest, PlainTextJoinsParagraphs) {
    EXPECT_EQ(rtf::WritePlainText(RichDocument()),
              "Bold {braces} \\ backblue\ttab\u2028line\r\ncafé € 😀 ΩПривет\r\n\r\nno face");
    // A document with no paragraphs gives an empty string.
    EXPECT_EQ(rtf::WritePlainText(Document{}), "");
    // The second argument replaces the default separator, so no "\r" is left anywhere.
    EXPECT_EQ(rtf::WritePlainText(RichDocument(), "\n").find("\r"), std::string::npos);
}

// The header is matched case-insensitively at the very first byte, so leading whitespace fails,
// and "{\rt" is too short to match.
TEST(RtfReaderTest, TellsRtfByItsHeader) {
    EXPECT_TRUE(rtf::LooksLikeRtf("{\\rtf1 x}"));
    EXPECT_TRUE(rtf::LooksLikeRtf("{\\RTF1 x}"));
    EXPECT_TRUE(rtf::LooksLikeRtf("{\\rtf"));
    EXPECT_FALSE(rtf::LooksLikeRtf(" {\\rtf1 x}"));
    EXPECT_FALSE(rtf::LooksLikeRtf("{\\rt"));
    EXPECT_FALSE(rtf::LooksLikeRtf("plain"));
}

TEST(RtfReaderTest, GroupsNestedTooDeepAreSkippedWhole) {
    std::string deep = "{\\rtf1{\\fonttbl{\\f0 A;}}\\f0\\fs20 before";
    // Fifty more opening braces than the limit; the text is lost and every one of the closing
    // braces is still consumed, so " after" returns to the outer group's format.
    deep += std::string(rtf::kMaxDepth + 50, '{') + "lost" + std::string(rtf::kMaxDepth + 50, '}');
    deep += " after}";
    EXPECT_EQ(Describe(rtf::ReadRtf(deep)), "l|[10 A]before after");
    // Far deeper than any stack would take, and never closed.
    EXPECT_EQ(Describe(rtf::ReadRtf("{\\rtf1 x" + std::string(1000000, '{'))), "l|[12]x");
}

TEST(RtfReaderTest, BinaryDataIsSkippedByItsLength) {
    // \bin3 takes the three bytes "}}{" as data, including the braces, so "b" stays inside the
    // picture group, the next "}" closes that group and only "c" follows "a".
    EXPECT_EQ(Describe(rtf::ReadRtf("{\\rtf1{\\fonttbl{\\f0 A;}}\\f0\\fs20 a{\\pict\\bin3 }}{b}c}")), "l|[10 A]ac");
    // Outside a group, \bin2 skips exactly "zz", and "b" is read as text again.
    EXPECT_EQ(Describe(rtf::ReadRtf("{\\rtf1{\\fonttbl{\\f0 A;}}\\f0\\fs20 a\\bin2 zzb}")), "l|[10 A]ab");
}

// Each of \r\n, \r and \n ends one paragraph, and a trailing line end leaves an empty last
// paragraph; every paragraph takes the given character and paragraph formats.
TEST(RtfReaderTest, PlainTextEndsParagraphsAtAnyLineEnd) {
    CharFormat bold = Format(true, 200, "Arial");
    ParaFormat centre;
    centre.alignment = rtf::kAlignCenter;
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {"one", "c|[b 10 Arial]one"},
        {"a\r\nb\rc\nd", "c|[b 10 Arial]a / c|[b 10 Arial]b / c|[b 10 Arial]c / c|[b 10 Arial]d"},
        {"a\r\n", "c|[b 10 Arial]a / c|"},
        {"", "c|"},
        {"bad \xff\xfe utf\x01 8\tx", "c|[b 10 Arial]bad \uFFFD\uFFFD utf 8\tx"},
    };
    // Streaming the input text names the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(rtf::ReadPlainText(c.text, bold, centre)), c.expected) << c.text;
}

}  // namespace
