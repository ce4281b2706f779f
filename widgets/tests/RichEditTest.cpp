// The notes control: RTF and plain text in and out, the formatting commands and their
// queries, bullets and alignment through RTF, the colour dialog, the Edit menu and
// commands, notifications, streams, the text limit and pasting.
#include "widgets/AutoRichEditCtrl.h"

#include "platform/ui/Feedback.h"
#include "testing/EventWaits.h"
#include "testing/PasteInput.h"
#include "testing/ScriptedPrompter.h"
#include "widgets/rtf/RtfReader.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Exercises CAutoRichEditCtrl with gtest cases grouped by content, formatting, menu,
// notifications, streams and input. Most tests build a fresh control and load a note with SetText,
// either plain text or RTF wrapped by Rtf around kHeader. They then place a selection with SetSel
// or SelectParagraph, act, and read the result back through GetRTF(SF_TEXT), GetCharFormat,
// GetParagraphFormat or the Is-queries. Helpers stand in for outside parts: FakeFontSource swaps
// the font list, WhenPopup and RightClick drive the context menu from the event loop, and Chunks
// with ChunkIn and ChunkOut feed and collect EDITSTREAM callbacks. The header sets font 0 to Arial
// and font 1 to Symbol, colour entry 1 to red (255,0,0), and starts in font 0 at \fs20, which is
// 10 points because \fs counts half points.
constexpr const char* kHeader = R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\fcharset2 Symbol;}})"
                                R"({\colortbl ;\red255\green0\blue0;}\f0\fs20 )";

// Appends the body to the shared header and closes its group, so a body can use \f1 and \cf1
// without declaring them.
std::string Rtf(const std::string& body) {
    return std::string(kHeader) + body + "}";
}

// Selects paragraph `n` (0-based) of the control's plain text.
void SelectParagraph(CAutoRichEditCtrl& edit, int n) {
    // In the plain text paragraphs are separated by "\r\n", so paragraph n starts two characters
    // past the end of the nth break.
    const std::string text = edit.GetRTF(SF_TEXT);
    long start = 0;
    for (int i = 0; i < n; ++i)
        start = static_cast<long>(text.find("\r\n", static_cast<std::size_t>(start))) + 2;
    std::size_t end = text.find("\r\n", static_cast<std::size_t>(start));
    // Positions count a paragraph break as one character, the text as two.
    const long position = start - n;
    // Continuing that example, position is 10 - 2 = 8 and the selection spans the 5 characters of
    // "three", ending at 13; a last paragraph with no break after it runs to the end of the text.
    edit.SetSel(position, position + static_cast<long>((end == std::string::npos ? text.size() : end) - start));
}

// Installs itself as the global font source when built and restores the previous source when
// destroyed, so an instance on the stack limits the fake list to one test; copying is deleted so
// only one object does the restoring.
class FakeFontSource : public IFontSource {
public:
    FakeFontSource() : m_previous(SetFontSource(this)) {}
    ~FakeFontSource() override { SetFontSource(m_previous); }
    FakeFontSource(const FakeFontSource&) = delete;
    FakeFontSource& operator=(const FakeFontSource&) = delete;

    // Reports four fonts: a TrueType ANSI face, a raster face, a TrueType symbol face and a device
    // face. It stops early as soon as the callback returns false.
    void EnumFonts(const std::function<bool(const LOGFONT&, DWORD)>& proc) override {
        const struct {
            const char* face;
            std::uint8_t charset;
            DWORD type;
        } fonts[] = {{"Arial", ANSI_CHARSET, TRUETYPE_FONTTYPE},
                     {"Fixedsys", ANSI_CHARSET, RASTER_FONTTYPE},
                     {"Symbol", SYMBOL_CHARSET, TRUETYPE_FONTTYPE},
                     {"Printer Font", ANSI_CHARSET, DEVICE_FONTTYPE}};
        for (const auto& f : fonts) {
            LOGFONT font;
            font.lfCharSet = f.charset;
            SetFaceName(font, f.face);
            if (!proc(font, f.type))
                return;
        }
    }

private:
    IFontSource* m_previous;
};

// SetText treats text as RTF only when it begins exactly with "{\rtf1", in any letter case. A
// leading space, a missing version digit or version 2 leave the text shown verbatim as plain text.
TEST(RichEditContentTest, SetTextTellsRtfFromPlainText) {
    const struct {
        std::string text;
        bool rtf;
    } cases[] = {
        {R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs20 {\b x}})", true},
        {R"({\RTF1{\fonttbl{\f0 Arial;}}\f0\fs20 {\b x}})", true},
        {R"({\Rtf1 {\b x}})", true},
        {R"( {\rtf1 {\b x}})", false},
        {R"({\rtf {\b x}})", false},
        {R"({\rtf2 {\b x}})", false},
        {"{\\rtf1", true},
    };
    for (const auto& c : cases) {
        CAutoRichEditCtrl edit;
        edit.SetText(c.text);
        if (c.rtf) {
            // Each longer RTF case holds a single bold "x", so it shows "x"; the six-character
            // case is just the prefix "{\rtf1" and shows nothing.
            EXPECT_EQ(edit.GetRTF(SF_TEXT), c.text.size() > 6 ? "x" : "") << c.text;
            edit.SetSel(0, -1);
            // On the empty note the whole-text selection is empty and must not report bold.
            EXPECT_EQ(edit.SelectionIsBold(), c.text.size() > 6) << c.text;
        } else {
            EXPECT_EQ(edit.GetRTF(SF_TEXT), c.text) << c.text;
        }
    }
}

// Plain text loaded over a centred, bulleted, bold, italic, underlined, red, 20-point note (\fs40)
// must reset every attribute, not only the text. The earlier SetSel(1, 2) checks that a selection
// does not narrow the replacement to itself.
TEST(RichEditContentTest, PlainTextReplacesEverythingInTenPointBlackArial) {
    CAutoRichEditCtrl edit;
    edit.SetText(Rtf(R"(\pard\qc{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1}\fi-100\li100\b\i\ul\cf1\fs40 old\par\qr more})"));
    edit.SetSel(1, 2);
    edit.SetText("one\r\ntwo");
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "one\r\ntwo");
    edit.SetSel(0, -1);
    const CHARFORMAT cf = edit.GetCharFormat(CFM_ALL);
    // All kQueryMask bits set means the whole text agrees on those attributes, so the effect and
    // value checks below are meaningful.
    EXPECT_EQ(cf.dwMask & CAutoRichEditCtrl::kQueryMask, CAutoRichEditCtrl::kQueryMask);
    EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_AUTOCOLOR), 0u);
    // yHeight is in twips, so 200 is 10 points.
    EXPECT_EQ(cf.yHeight, 200);
    EXPECT_STREQ(cf.szFaceName, "Arial");
    EXPECT_EQ(cf.crTextColor, RGB(0, 0, 0));
    const PARAFORMAT pf = edit.GetParagraphFormat();
    // Both bits set means alignment and numbering are uniform over both paragraphs.
    EXPECT_EQ(pf.dwMask & (PFM_ALIGNMENT | PFM_NUMBERING), PFM_ALIGNMENT | PFM_NUMBERING);
    EXPECT_TRUE(edit.ParagraphIsLeft());
    EXPECT_FALSE(edit.ParagraphIsBulleted());
}

// An empty string and a lone paragraph break both count as an empty note. Text typed into it must
// not inherit the old note's bold, italic, red, 20-point formatting.
TEST(RichEditContentTest, AnEmptyPlainNoteTakesTypingInTenPointBlackArial) {
    for (const char* text : {"", "\r\n"}) {
        CAutoRichEditCtrl edit;
        edit.SetText(Rtf("\\b\\i\\cf1\\fs40 old"));
        edit.SetText(text);
        // The event carries the text "x", so the control inserts it as typing rather than treating
        // it as a bare key.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&edit, &key);
        edit.SetSel(0, 1);
        EXPECT_EQ(edit.GetSelText(), "x") << text;
        const CHARFORMAT cf = edit.GetCharFormat(CFM_ALL);
        EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_AUTOCOLOR), 0u) << text;
        EXPECT_EQ(cf.yHeight, 200) << text;
        EXPECT_STREQ(cf.szFaceName, "Arial") << text;
        EXPECT_EQ(cf.crTextColor, RGB(0, 0, 0)) << text;
    }
}

TEST(RichEditContentTest, EmptyContentStreamsEmpty) {
    CAutoRichEditCtrl edit;
    // A new control streams out empty text.
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "");
    for (int format : {SF_RTF, SF_TEXT}) {
        edit.SetText("something");
        // Setting "" in either format clears the earlier content entirely, so the length drops to
        // zero.
        edit.SetRTF(format, "");
        EXPECT_EQ(edit.GetRTF(SF_TEXT), "");
        EXPECT_EQ(edit.GetTextLength(), 0);
    }
    // Asked for RTF, text that is none is read as plain text.
    edit.SetRTF(SF_RTF, "not {\\b rtf}");
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "not {\\b rtf}");
}

// Notes as they are stored; the control must show exactly what the reader reads.
const char* const kNotes[] = {
    R"(\pard Plain \b bold\b0  \i it\i0  \ul un\ulnone  \cf1 red\cf0  \fs28 big\fs21  half\par)",
    R"(\pard caf\'e9 na\'efve \u8364?uro \u-10179?\u-8704? end\tab tab\line line\par)",
    R"(\pard\qc centred\par\pard\qr right\par\pard\qj justified\par\pard\li720\fi-360\ri100 indented\par)",
    R"(\pard{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'B7}}\fi-100\li100 one\par two\par\pard after\par\par)",
    R"({\*\unknown skipped}{\stylesheet{x}}{\field{\*\fldinst y}{\fldrslt link}} kept\par\b cut in the mi)",
};

// rtf::ReadRtf's reading of each stored note is the reference. The control must show the same text
// and write RTF that reads back to an equal document. A second control loading that RTF must write
// it out byte for byte.
TEST(RichEditContentTest, NotesShowAsReadAndComeBackAsShown) {
    for (const char* body : kNotes) {
        // The bodies do not close the header's group, so the reader and the control must both
        // accept an unterminated note.
        const std::string note = std::string(kHeader) + body;  // some are cut off
        const rtf::Document expected = rtf::ReadRtf(note);
        CAutoRichEditCtrl edit;
        edit.SetText(note);
        EXPECT_EQ(edit.GetRTF(SF_TEXT), expected.Text()) << body;
        const std::string written = edit.GetRTF(SF_RTF);
        // Parsed documents are compared rather than strings, so the control may write RTF in its
        // own form as long as it means the same.
        EXPECT_TRUE(rtf::ReadRtf(written) == expected) << body << "\n" << written;
        CAutoRichEditCtrl again;
        again.SetText(written);
        EXPECT_EQ(again.GetRTF(SF_RTF), written) << body;
    }
}

// A note is laid out once, at the width it is shown in: a long note replacing
// another note is never laid out at a width it is not shown at (the scroll bar
// going with the old note and coming back with the new one). The bar is there
// exactly when the note needs it.
TEST(RichEditContentTest, ANoteIsLaidOutOnceAtTheWidthItIsShownIn) {
    // Eighty paragraphs are far taller than the 200-pixel control and need a scroll bar; shortNote
    // fits on one line.
    std::string longNote;
    for (int i = 0; i < 80; ++i)
        longNote += "Paragraph " + std::to_string(i) + " with a few words on the remedy and its dosage.\r\n";
    const std::string shortNote = "One line.";
    const struct {
        const char* name;
        const std::string& before;
        const std::string& after;
        bool barAfter;
    } cases[] = {
        {"long over long", longNote, longNote, true},
        {"long over short", shortNote, longNote, true},
        {"long over nothing", std::string(), longNote, true},
        {"short over long", longNote, shortNote, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAutoRichEditCtrl edit;
        edit.resize(300, 200);
        edit.show();
        edit.SetText(c.before);
        // Posted events from loading the first note are passed before watching starts, so its
        // layout work is not counted.
        ASSERT_TRUE(tovtest::PassPostedEvents());

        std::vector<qreal> tallWidths;   // the widths at which the new note was laid out
        // Records each width at which a layout taller than the viewport was produced while the new
        // note is being set. A width other than the viewport's means the note was laid out at a
        // width it is not shown at.
        const QMetaObject::Connection watch =
            QObject::connect(edit.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                             [&](const QSizeF& size) {
                                 if (size.height() > edit.viewport()->height())
                                     tallWidths.push_back(size.width());
                             });
        edit.SetText(c.after);
        // Disconnecting right after SetText limits the record to layouts done inside it.
        QObject::disconnect(watch);

        EXPECT_EQ(edit.verticalScrollBar()->isVisible(), c.barAfter);
        EXPECT_EQ(edit.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        // The document width must match the viewport, which is narrower once the bar is shown.
        EXPECT_DOUBLE_EQ(edit.document()->textWidth(), edit.viewport()->width());
        if (c.barAfter) {
            // Without at least one recorded layout the width loop would pass without checking
            // anything.
            ASSERT_FALSE(tallWidths.empty());
            for (qreal width : tallWidths)
                EXPECT_DOUBLE_EQ(width, edit.viewport()->width());
        }
    }
}

// A toggle over a selection that is only partly styled styles all of it, and a second toggle over
// the now uniform selection removes the style everywhere.
TEST(RichEditFormatTest, StyleToggleOverAHalfStyledSelection) {
    const struct {
        const char* word;
        void (CAutoRichEditCtrl::*toggle)();
        bool (CAutoRichEditCtrl::*query)();
        DWORD mask;
    } styles[] = {
        {"\\b", &CAutoRichEditCtrl::SetSelectionBold, &CAutoRichEditCtrl::SelectionIsBold, CFM_BOLD},
        {"\\i", &CAutoRichEditCtrl::SetSelectionItalic, &CAutoRichEditCtrl::SelectionIsItalic, CFM_ITALIC},
        {"\\ul", &CAutoRichEditCtrl::SetSelectionUnderlined, &CAutoRichEditCtrl::SelectionIsUnderlined, CFM_UNDERLINE},
    };
    for (const auto& style : styles) {
        // Half styled either way round: the selection's first character must not decide.
        for (const std::string& body : {std::string("plain{") + style.word + " style}",
                                         std::string("{") + style.word + " style}plain"}) {
            CAutoRichEditCtrl edit;
            edit.SetText(Rtf(body));
            edit.SetSel(0, -1);
            // A cleared mask bit is how GetCharFormat reports an attribute that differs across the
            // selection.
            EXPECT_EQ(edit.GetCharFormat().dwMask & style.mask, 0u) << body;  // mixed
            (edit.*style.toggle)();
            EXPECT_NE(edit.GetCharFormat().dwMask & style.mask, 0u) << body;
            EXPECT_TRUE((edit.*style.query)()) << body;
            // With "plainstyle", positions 7 to 8 fall in the part that was styled; with
            // "styleplain" they fall in the plain part. The later check at 2 to 3 does the
            // reverse, so both halves are checked in both orders.
            edit.SetSel(7, 8);
            EXPECT_TRUE((edit.*style.query)()) << body;
            edit.SetSel(0, -1);
            (edit.*style.toggle)();
            EXPECT_NE(edit.GetCharFormat().dwMask & style.mask, 0u) << body;
            EXPECT_FALSE((edit.*style.query)()) << body;
            edit.SetSel(2, 3);
            EXPECT_FALSE((edit.*style.query)()) << body;
        }
    }
}

// \fs21 is 10.5 points (210 twips); GetSelectionFontSize reports whole points, giving 10, and
// SetFontSize(14) stores 280 twips.
TEST(RichEditFormatTest, SizesAreWholePoints) {
    CAutoRichEditCtrl edit;
    edit.SetText(Rtf("\\fs21 ten and a half"));
    edit.SetSel(0, -1);
    EXPECT_EQ(edit.GetCharFormat().yHeight, 210);
    EXPECT_EQ(edit.GetSelectionFontSize(), 10);
    edit.SetFontSize(14);
    EXPECT_EQ(edit.GetCharFormat().yHeight, 280);
    EXPECT_EQ(edit.GetSelectionFontSize(), 14);
    // At the insertion point the size applies to what is typed next.
    edit.SetSel(3, 3);
    // With an empty selection the size is kept for the next insertion: the "X" inserted at 3 is 20
    // points, while the character after it stays at 14.
    edit.SetFontSize(20);
    edit.ReplaceSel("X");
    edit.SetSel(3, 4);
    EXPECT_EQ(edit.GetSelectionFontSize(), 20);
    edit.SetSel(4, 5);
    EXPECT_EQ(edit.GetSelectionFontSize(), 14);
}

TEST(RichEditFormatTest, FaceNamesAreCutToTheirField) {
    CAutoRichEditCtrl edit;
    edit.SetText("text");
    edit.SetSel(0, -1);
    edit.SetFontName("Courier New");
    EXPECT_EQ(edit.GetSelectionFontName(), "Courier New");
    // 30 letters and a two-byte character that would end at byte 32.
    const std::string longFace = std::string(30, 'A') + "é" + "BBBB";
    edit.SetFontName(longFace);
    // The two-byte character would leave no room in the face-name field, so it is dropped whole
    // rather than split, along with everything after it, leaving the 30 letters.
    EXPECT_EQ(edit.GetSelectionFontName(), std::string(30, 'A'));
    // The other attributes were left alone.
    EXPECT_EQ(edit.GetSelectionFontSize(), 10);
}

// Alignment and bullets set on separate paragraphs must survive writing RTF and reloading it into
// a second control. The bulleted third paragraph and the untouched fourth read as left-aligned.
TEST(RichEditFormatTest, AlignmentAndBulletsSurviveRtf) {
    CAutoRichEditCtrl edit;
    edit.SetText("one\r\ntwo\r\nthree\r\nfour");
    SelectParagraph(edit, 0);
    edit.SetParagraphCenter();
    SelectParagraph(edit, 1);
    edit.SetParagraphRight();
    SelectParagraph(edit, 2);
    edit.SetParagraphBulleted();

    CAutoRichEditCtrl again;
    again.SetText(edit.GetRTF());
    EXPECT_EQ(again.GetRTF(SF_TEXT), "one\r\ntwo\r\nthree\r\nfour");
    const struct {
        bool left, centred, right, bulleted;
    } expected[] = {{false, true, false, false}, {false, false, true, false}, {true, false, false, true},
                    {true, false, false, false}};
    for (int i = 0; i < 4; ++i) {
        SelectParagraph(again, i);
        EXPECT_EQ(again.ParagraphIsLeft(), expected[i].left) << i;
        EXPECT_EQ(again.ParagraphIsCentered(), expected[i].centred) << i;
        EXPECT_EQ(again.ParagraphIsRight(), expected[i].right) << i;
        EXPECT_EQ(again.ParagraphIsBulleted(), expected[i].bulleted) << i;
    }
    // The bulleted paragraph had no indent of its own, so it carries the default hanging offset of
    // 100 twips with no start indent.
    SelectParagraph(again, 2);
    PARAFORMAT pf;
    again.GetParaFormat(pf);
    EXPECT_EQ(pf.dxOffset, 100);
    EXPECT_EQ(pf.dxStartIndent, 0);
}

// Bullets switch on with a 100-twip hanging offset unless the paragraph already has one. Switching
// off clears the numbering, the offset and the start indent.
TEST(RichEditFormatTest, BulletToggle) {
    CAutoRichEditCtrl edit;
    edit.SetText(Rtf(R"(\pard plain\par\pard\li720\fi-360 hanging\par\pard last})"));
    PARAFORMAT pf;

    // Offset 0: bullets bring a hanging offset of 100 twips.
    SelectParagraph(edit, 0);
    edit.SetParagraphBulleted();
    edit.GetParaFormat(pf);
    EXPECT_EQ(pf.wNumbering, PFN_BULLET);
    EXPECT_EQ(pf.dxOffset, 100);
    EXPECT_EQ(pf.dxStartIndent, 0);
    edit.SetParagraphBulleted();
    edit.GetParaFormat(pf);
    EXPECT_EQ(pf.wNumbering, 0);
    EXPECT_EQ(pf.dxOffset, 0);
    EXPECT_EQ(pf.dxStartIndent, 0);

    // An offset of its own stays; switching off clears it.
    SelectParagraph(edit, 1);
    // \li720\fi-360 puts the first line at 720 - 360 = 360 twips, which is reported as a start
    // indent of 360 with the rest offset by 360 more.
    edit.SetParagraphBulleted();
    edit.GetParaFormat(pf);
    EXPECT_EQ(pf.wNumbering, PFN_BULLET);
    EXPECT_EQ(pf.dxOffset, 360);
    EXPECT_EQ(pf.dxStartIndent, 360);
    // Switching off drops the paragraph's own indent as well, leaving both values at zero.
    edit.SetParagraphBulleted();
    edit.GetParaFormat(pf);
    EXPECT_EQ(pf.wNumbering, 0);
    EXPECT_EQ(pf.dxOffset, 0);
    EXPECT_EQ(pf.dxStartIndent, 0);

    // A selection of bulleted and plain paragraphs becomes all bulleted.
    SelectParagraph(edit, 2);
    // Now only the last paragraph is bulleted, so the whole-text selection is mixed and the
    // numbering bit is cleared; the next toggle bullets all three.
    edit.SetParagraphBulleted();
    edit.SetSel(0, -1);
    EXPECT_EQ(edit.GetParagraphFormat().dwMask & PFM_NUMBERING, 0u);
    edit.SetParagraphBulleted();
    EXPECT_NE(edit.GetParagraphFormat().dwMask & PFM_NUMBERING, 0u);
    EXPECT_TRUE(edit.ParagraphIsBulleted());
}

// \cf0 gives automatic colour. SelectColor opens the prompt on black; OK applies the chosen
// colour, and Cancel still ends automatic colour, leaving explicit black.
TEST(RichEditFormatTest, SelectColorEndsAutomaticColour) {
    const struct {
        bool ok;
        COLORREF chosen;
        COLORREF expected;
    } cases[] = {{true, RGB(0, 128, 0), RGB(0, 128, 0)}, {false, 0, RGB(0, 0, 0)}};
    for (const auto& c : cases) {
        CAutoRichEditCtrl edit;
        edit.SetText(Rtf("\\cf0 automatic"));
        edit.SetSel(0, -1);
        ASSERT_NE(edit.GetCharFormat().dwEffects & CFE_AUTOCOLOR, 0u);
        // The scripted prompter answers the next colour prompt with the queued reply and records
        // what was shown.
        tovtest::ScriptedPrompter prompts;
        if (c.ok)
            prompts.ExpectColor(c.chosen);
        else
            prompts.ExpectColor(tovtest::kCancel);
        edit.SelectColor();
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].color, RGB(0, 0, 0));
        const CHARFORMAT cf = edit.GetCharFormat();
        EXPECT_EQ(cf.dwEffects & CFE_AUTOCOLOR, 0u) << c.ok;
        EXPECT_EQ(cf.crTextColor, c.expected) << c.ok;
    }
}

// GetSystemFonts appends to the vector it is given, adding only the TrueType faces in enumeration
// order. The raster and device fonts of FakeFontSource are left out.
TEST(RichEditFormatTest, ListsTheTrueTypeFonts) {
    FakeFontSource fonts;
    CAutoRichEditCtrl edit;
    std::vector<std::string> faces{"kept"};
    edit.GetSystemFonts(faces);
    EXPECT_EQ(faces, (std::vector<std::string>{"kept", "Arial", "Symbol"}));
}

// Runs `action` with the popup menu that opens next, from the event loop.
void WhenPopup(std::function<void(QMenu*)> action) {
    // Polls for an active popup menu every 10 ms. After 300 empty ticks, roughly three seconds, it
    // records a failure instead. The timer deletes itself later in both cases, so it outlives this
    // function.
    auto* timer = new QTimer;
    timer->setInterval(10);
    int tries = 0;
    // tries is captured by value into a mutable lambda, so the counter lives in the lambda between
    // ticks.
    QObject::connect(timer, &QTimer::timeout, [timer, action, tries]() mutable {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // The timer stops before the action runs, so the action runs only once.
            timer->stop();
            timer->deleteLater();
            action(menu);
        } else if (++tries > 300) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no popup menu opened";
        }
    });
    timer->start();
}

// Sends a right-button press at (5, 5) in the viewport with the matching global position, as a
// real click would carry.
void RightClick(CRichEditCtrl& edit) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), edit.viewport()->mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &press);
}

TEST(RichEditMenuTest, RightClickOffersTheEditMenu) {
    CAutoRichEditCtrl source;
    source.SetText(Rtf("plain \\b bold"));
    // Positions 6 to 10 cover "bold", the bold run.
    source.SetSel(6, 10);
    std::vector<std::string> texts;
    WhenPopup([&texts](QMenu* menu) {
        QAction* copy = nullptr;
        for (QAction* action : menu->actions()) {
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            // Copy is found by the command id in the action's data rather than by its text.
            if (action->data().toUInt() == ID_EDIT_COPY)
                copy = action;
        }
        ASSERT_NE(copy, nullptr);
        copy->trigger();
        // Closing the menu ends the popup, so the test continues with the collected texts.
        menu->close();
    });
    RightClick(source);
    EXPECT_EQ(texts, (std::vector<std::string>{"&Undo\tCtrl+Z", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"}));
    // The selection survived the click, and the copy kept its format.
    long start = 0, end = 0;
    source.GetSel(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 10);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // Copy puts RTF on the clipboard next to plain text, which is why the paste below keeps the
    // bold.
    EXPECT_TRUE(copied->hasFormat("text/rtf"));
    EXPECT_EQ(copied->text().toStdString(), "bold");

    CAutoRichEditCtrl target;
    target.SetText("x");
    target.SetSel(1, 1);
    // Pasting through the command path at the end of "x" inserts "bold" still bold.
    target.OnCmdMsg(ID_EDIT_PASTE, CN_COMMAND, nullptr);
    EXPECT_EQ(target.GetRTF(SF_TEXT), "xbold");
    target.SetSel(1, 5);
    EXPECT_TRUE(target.SelectionIsBold());
}

// Edit commands reach the control through OnCmdMsg, which returns true when it handles one, and
// through SendMessage. Both routes share the same clipboard and undo.
TEST(RichEditMenuTest, CommandsAndMessagesEdit) {
    CAutoRichEditCtrl edit;
    edit.SetText("one two");
    edit.SetSel(3, 7);
    EXPECT_TRUE(edit.OnCmdMsg(ID_EDIT_CUT, CN_COMMAND, nullptr));
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "one");
    // Cutting "one two" from 3 to 7 leaves "one" and puts " two" on the clipboard.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), " two");
    EXPECT_TRUE(edit.OnCmdMsg(ID_EDIT_UNDO, CN_COMMAND, nullptr));
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "one two");
    edit.SetSel(0, 0);
    SendMessage(&edit, WM_PASTE);
    // WM_PASTE at position 0 inserts the text cut earlier.
    EXPECT_EQ(edit.GetRTF(SF_TEXT), " twoone two");
    edit.SetSel(0, 4);
    SendMessage(&edit, WM_CLEAR);
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "one two");
    // EM_UNDO returns 1 when it undid something, here bringing back the four characters just
    // cleared.
    EXPECT_EQ(SendMessage(&edit, EM_UNDO), 1);
    EXPECT_EQ(edit.GetRTF(SF_TEXT), " twoone two");

    // Read-only: copying works, changing does not.
    edit.SetText("fixed");
    edit.SetReadOnly(true);
    edit.SetSel(0, 3);
    SendMessage(&edit, WM_COPY);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "fix");
    for (UINT message : {WM_CUT, WM_CLEAR, WM_PASTE})
        SendMessage(&edit, message);
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "fixed");
}

// Notifications are off until SetEventMask asks for them, so the edits made before it raise
// nothing.
TEST(RichEditNotifyTest, NotificationsFollowTheEventMask) {
    CAutoRichEditCtrl edit;
    int changes = 0;
    bool modifiedAtChange = true;
    std::vector<CHARRANGE> selections;
    QObject::connect(&edit, &CRichEditCtrl::Change, [&] {
        ++changes;
        modifiedAtChange = edit.GetModify();
    });
    QObject::connect(&edit, &CRichEditCtrl::SelChange, [&](SELCHANGE* info, LRESULT*) {
        EXPECT_EQ(info->nmhdr.code, EN_SELCHANGE);
        selections.push_back(info->chrg);
    });
    edit.ReplaceSel("quiet");
    edit.SetSel(1, 2);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(selections.empty());

    // SetEventMask returns the previous mask, ENM_NONE on a new control.
    EXPECT_EQ(edit.SetEventMask(ENM_CHANGE | ENM_SELCHANGE), ENM_NONE);
    // Loading a note raises one Change but counts as unmodified, even at the moment of the
    // notification.
    edit.SetText("loaded\r\nnote");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(modifiedAtChange);
    EXPECT_FALSE(edit.GetModify());
    edit.SetSel(1, 3);
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.back().cpMin, 1);
    EXPECT_EQ(selections.back().cpMax, 3);
    // Formatting counts as a change, and the modified flag is already set when Change is raised.
    edit.SetSelectionBold();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(modifiedAtChange);
    edit.SetModify(false);
    edit.ReplaceSel("typed");
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(edit.GetModify());
}

// State shared with a stream callback: the text read from or written to, the read position, the
// count of calls so far, the call that fails and the piece size for output. failAt of -1 never
// matches, since calls starts at 0 and only grows.
struct Chunks {
    std::string text;
    std::size_t at = 0;
    int calls = 0;
    int failAt = -1;      // the call that reports an error
    std::int32_t take = 0;  // stream-out: bytes taken per call (0: all)
};

// Hands over at most 7 bytes per call, fewer when the buffer or the remaining text is smaller, so
// a short note arrives in several pieces. A non-zero return is an error code the control stores in
// dwError.
DWORD ChunkIn(DWORD_PTR cookie, std::uint8_t* buffer, std::int32_t cb, std::int32_t* pcb) {
    auto* c = reinterpret_cast<Chunks*>(cookie);
    // calls is increased even on the failing call, so failAt counts calls from 0.
    if (c->calls++ == c->failAt)
        return 5;
    const std::size_t n = std::min<std::size_t>({c->text.size() - c->at, static_cast<std::size_t>(cb), 7});
    std::memcpy(buffer, c->text.data() + c->at, n);
    c->at += n;
    *pcb = static_cast<std::int32_t>(n);
    return 0;
}

// Takes up to `take` bytes per call and reports how many it took, so the control has to offer the
// rest in later calls.
DWORD ChunkOut(DWORD_PTR cookie, std::uint8_t* buffer, std::int32_t cb, std::int32_t* pcb) {
    auto* c = reinterpret_cast<Chunks*>(cookie);
    if (c->calls++ == c->failAt)
        return 9;
    const std::int32_t n = c->take > 0 ? std::min(c->take, cb) : cb;
    c->text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    *pcb = n;
    return 0;
}

TEST(RichEditStreamTest, StreamsInAndOutInPieces) {
    CAutoRichEditCtrl edit;
    Chunks in;
    in.text = Rtf("\\b bold\\b0  plain");
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&in);
    es.pfnCallback = ChunkIn;
    // StreamIn returns 10, the length of "bold plain", after joining the 7-byte pieces across RTF
    // control words.
    EXPECT_EQ(edit.StreamIn(SF_RTF, es), 10);
    EXPECT_EQ(es.dwError, 0u);
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "bold plain");

    Chunks out;
    out.take = 3;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&out);
    es.pfnCallback = ChunkOut;
    edit.StreamOut(SF_RTF, es);
    // Taken 3 bytes at a time, the pieces join back into the control's full RTF.
    EXPECT_EQ(out.text, edit.GetRTF(SF_RTF));

    // A failing callback stops the stream and its error is kept.
    Chunks failing;
    // Call 0 takes "bold pl"; call 1 returns 9, which stops the stream and is kept in dwError.
    failing.failAt = 1;
    failing.take = 7;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&failing);
    edit.StreamOut(SF_TEXT, es);
    EXPECT_EQ(es.dwError, 9u);
    EXPECT_EQ(failing.text, "bold pl");  // one piece of the whole

    Chunks brokenIn;
    brokenIn.text = "abcdefghijklmnop";
    // Call 0 delivers "abcdefg" and call 1 fails; the control keeps what had arrived.
    brokenIn.failAt = 1;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&brokenIn);
    es.pfnCallback = ChunkIn;
    edit.StreamIn(SF_TEXT, es);
    EXPECT_EQ(es.dwError, 5u);
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "abcdefg");

    // With SFF_SELECTION only the selection is replaced.
    Chunks piece;
    piece.text = "XY";
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&piece);
    edit.SetSel(1, 3);
    // The selection from 1 to 3 is "bc", which is replaced by "XY".
    edit.StreamIn(SF_TEXT | SFF_SELECTION, es);
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "aXYdefg");
    edit.SetSel(1, 3);
    Chunks selected;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&selected);
    es.pfnCallback = ChunkOut;
    edit.StreamOut(SF_TEXT | SFF_SELECTION, es);
    EXPECT_EQ(selected.text, "XY");
}

// The default limit is 32767. With a limit of 5, "f" and "g" are refused and each refusal beeps
// once, giving 2.
TEST(RichEditInputTest, TypingStopsAtTheTextLimit) {
    CAutoRichEditCtrl edit;
    EXPECT_EQ(edit.GetLimitText(), 32767);
    int beeps = 0;
    SetBeepHandler([&beeps](UINT) { ++beeps; });
    edit.LimitText(5);
    for (char c : std::string("abcdefg")) {
        // Key_A plus the letter's offset gives the key codes for a to g.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(&edit, &key);
    }
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "abcde");
    EXPECT_EQ(beeps, 2);
    // A paste that would pass the limit is refused whole.
    QApplication::clipboard()->setText("zz");
    // "zz" would make 7 characters, so the paste is refused entirely with one more beep.
    edit.Paste();
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "abcde");
    EXPECT_EQ(beeps, 3);
    SetBeepHandler({});
    // A limit of 0 sets 65536.
    edit.LimitText(0);
    EXPECT_EQ(edit.GetLimitText(), 65536);
}

// Pasting ignores HTML and inserts the plain-text alternative at the caret. RTF, when offered,
// wins over plain text.
TEST(RichEditInputTest, PasteTakesRtfOrPlainTextNeverHtml) {
    CAutoRichEditCtrl edit;
    edit.SetText("ab");
    edit.SetSel(1, 1);
    auto* html = new QMimeData;
    html->setHtml("<b style='font-size:40pt'>bold</b>");
    html->setText("bold");
    QApplication::clipboard()->setMimeData(html);
    edit.Paste();
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "aboldb");
    edit.SetSel(0, -1);
    EXPECT_FALSE(edit.SelectionIsBold());
    // The size bit set over the whole text means it is one size, so the HTML's 40 points did not
    // come through.
    EXPECT_NE(edit.GetCharFormat().dwMask & CFM_SIZE, 0u);

    auto* rich = new QMimeData;
    // The RTF's \par arrives as "\r\n" in the plain text, and "ignored" is never used.
    rich->setData("text/rtf", QByteArray::fromStdString(Rtf("\\b strong\\par\\b0 line")));
    rich->setText("ignored");
    QApplication::clipboard()->setMimeData(rich);
    edit.SetSel(0, 0);
    edit.Paste();
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "strong\r\nlineaboldb");
    // The first six characters are "strong", which kept its bold.
    edit.SetSel(0, 6);
    EXPECT_TRUE(edit.SelectionIsBold());
}

// An empty clipboard (mime data without formats, as X11 hands it over when nothing
// was copied) pastes nothing, by every way a user pastes.
TEST(RichEditInputTest, AnEmptyClipboardPastesNothing) {
    CAutoRichEditCtrl edit;
    edit.SetText("kept");
    edit.resize(300, 200);
    edit.show();
    // The caret sits after "kept", so anything pasted would lengthen the text.
    edit.SetSel(4, 4);
    tovtest::PasteNothing(&edit);
    // The message route is tried as well as the user routes.
    SendMessage(&edit, WM_PASTE);
    EXPECT_EQ(edit.GetRTF(SF_TEXT), "kept");
}

}  // namespace
