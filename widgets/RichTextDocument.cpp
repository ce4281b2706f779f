// Formatted text into and out of a QTextDocument.
#include "widgets/RichTextDocument.h"

#include "platform/base/Utf8.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cmath>

namespace richedit {
namespace {

// Converts twips to the pixel units Qt uses for margins: a start indent of 720 twips becomes a
// 48-pixel left margin.
constexpr double kTwipsPerPixel = 15.0;

// The length is passed explicitly, so the whole string is converted, including any embedded zero
// bytes, rather than stopping at a terminator.
QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The storable characters of a piece of document text, as UTF-8.
std::string StorableUtf8(const QString& text) {
    // The reserve assumes one byte per UTF-16 unit; characters beyond ASCII simply grow the
    // string.
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A high surrogate followed by a low one is joined into a single code point before the
        // storable test. An unpaired surrogate is tested on its own.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (rtf::IsStorableChar(c))
            AppendUtf8(out, c);
    }
    return out;
}

// An absent property reads as 0, so blocks that never received the indent properties report zero
// indents.
int IntProperty(const QTextFormat& format, int property) {
    return format.hasProperty(property) ? format.intProperty(property) : 0;
}

}  // namespace

QTextCharFormat ToQtCharFormat(const rtf::CharFormat& format) {
    QTextCharFormat q;
    q.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    q.setFontItalic(format.italic);
    q.setFontUnderline(format.underline);
    // Heights are twips, so 240 twips becomes 12 points.
    q.setFontPointSize(format.height / 20.0);
    // An empty face sets no family, so the text falls back to the document's default font.
    if (!format.face.empty())
        q.setFontFamilies(QStringList{ToQString(format.face)});
    // Automatic colour leaves the foreground unset, so the text takes the widget's palette colour.
    if (!format.autoColor)
        q.setForeground(QColor(static_cast<int>(GetRValue(format.color)), static_cast<int>(GetGValue(format.color)),
                               static_cast<int>(GetBValue(format.color))));
    // The charset is kept in a custom property so it survives a round trip through the document.
    q.setProperty(kCharsetProperty, static_cast<int>(format.charset));
    return q;
}

rtf::CharFormat FromQtCharFormat(const QTextCharFormat& format, const QFont& defaultFont) {
    rtf::CharFormat out;
    // Any weight above Medium, such as DemiBold, counts as bold.
    out.bold = format.fontWeight() > QFont::Medium;
    out.italic = format.fontItalic();
    out.underline = format.fontUnderline();
    double points = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : defaultFont.pointSizeF();
    // A format without a point size uses the default font's size. A non-positive size, as a
    // pixel-sized font gives, becomes 200 twips. For example, 12 points becomes 240 twips.
    out.height = points > 0 ? static_cast<int>(std::lround(points * 20)) : 200;
    QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    out.face = rtf::FitFaceName((families.isEmpty() ? defaultFont.family() : families.first()).toStdString());
    // Clamped so that an out-of-range property cannot wrap when it is cast to a byte.
    out.charset = static_cast<std::uint8_t>(std::clamp(IntProperty(format, kCharsetProperty), 0, 255));
    // Only an explicit brush with a style gives a colour; otherwise out keeps its default colour
    // settings.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
        QColor c = format.foreground().color();
        out.autoColor = false;
        out.color = RGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()),
                        static_cast<unsigned>(c.blue()));
    }
    return out;
}

void ApplyParaFormat(const rtf::ParaFormat& format, QTextBlockFormat& block) {
    switch (format.alignment) {
    case rtf::kAlignCenter: block.setAlignment(Qt::AlignHCenter); break;
    case rtf::kAlignRight: block.setAlignment(Qt::AlignRight); break;
    case rtf::kAlignJustify: block.setAlignment(Qt::AlignJustify); break;
    default: block.setAlignment(Qt::AlignLeft); break;
    }
    // The raw twip values are stored beside the pixel margins, so FromQtBlock returns them
    // exactly, negatives and rounding included.
    block.setProperty(kStartIndentProperty, format.startIndent);
    block.setProperty(kRightIndentProperty, format.rightIndent);
    block.setProperty(kOffsetProperty, format.offset);
    // Qt indents all lines by the left margin and the first by the text indent more.
    block.setLeftMargin(std::max(0, format.startIndent + format.offset) / kTwipsPerPixel);
    block.setTextIndent(-format.offset / kTwipsPerPixel);
    block.setRightMargin(std::max(0, format.rightIndent) / kTwipsPerPixel);
}

rtf::ParaFormat FromQtBlock(const QTextBlock& block) {
    rtf::ParaFormat out;
    QTextBlockFormat format = block.blockFormat();
    Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
    // When no horizontal bit matches, out keeps its default alignment.
    if (align & Qt::AlignJustify)
        out.alignment = rtf::kAlignJustify;
    else if (align & Qt::AlignHCenter)
        out.alignment = rtf::kAlignCenter;
    else if (align & Qt::AlignRight)
        out.alignment = rtf::kAlignRight;
    // Membership in any list counts as a bullet, whatever the list's style.
    out.bullet = block.textList() != nullptr;
    out.startIndent = IntProperty(format, kStartIndentProperty);
    out.rightIndent = IntProperty(format, kRightIndentProperty);
    out.offset = IntProperty(format, kOffsetProperty);
    return out;
}

void SetBullet(const QTextBlock& block, bool on) {
    QTextList* list = block.textList();
    // Nothing changes when the block is already in the asked-for state.
    if (on == (list != nullptr))
        return;
    if (on) {
        QTextBlock previous = block.previous();
        // Joining the previous paragraph's list makes consecutive bulleted paragraphs one list.
        if (previous.isValid() && previous.textList() != nullptr) {
            previous.textList()->add(block);
        } else {
            QTextListFormat disc;
            disc.setStyle(QTextListFormat::ListDisc);
            disc.setIndent(1);
            QTextCursor(block).createList(disc);
        }
        return;
    }
    QTextBlockFormat format = block.blockFormat();
    // Object index -1 detaches the block from its list; the list indent is reset with it.
    format.setObjectIndex(-1);
    format.setIndent(0);
    QTextCursor(block).setBlockFormat(format);
}

namespace {

// Inserts the paragraphs at the cursor; the first one's format is applied only when
// `formatFirst` is set. A paragraph without text takes `emptyFormat`, when given, as
// its mark's format.
void InsertParagraphs(QTextCursor& cursor, const rtf::Document& text, bool formatFirst,
                      const rtf::CharFormat* emptyFormat) {
    for (std::size_t i = 0; i < text.paragraphs.size(); ++i) {
        const rtf::Paragraph& para = text.paragraphs[i];
        // The paragraph mark takes the first run's format. With no runs it takes emptyFormat, and
        // with neither, the cursor's current format.
        QTextCharFormat mark = !para.runs.empty()    ? ToQtCharFormat(para.runs.front().format)
                               : emptyFormat != nullptr ? ToQtCharFormat(*emptyFormat)
                                                        : cursor.charFormat();
        // When formatFirst is unset, the first paragraph's text merges into the block at the
        // cursor, and that block keeps its own formatting.
        if (i > 0 || formatFirst) {
            QTextBlockFormat block;
            if (i == 0)
                block = cursor.blockFormat();
            ApplyParaFormat(para.format, block);
            if (i > 0) {
                cursor.insertBlock(block, mark);
            } else {
                cursor.setBlockFormat(block);
                cursor.setBlockCharFormat(mark);
            }
            // The bullet is set after the block exists, because SetBullet works on the block now
            // under the cursor.
            SetBullet(cursor.block(), para.format.bullet);
        }
        for (const rtf::Run& run : para.runs)
            cursor.insertText(ToQString(run.text), ToQtCharFormat(run.format));
    }
}

}  // namespace

void LoadDocument(QTextDocument& doc, const rtf::Document& text, const rtf::CharFormat* emptyFormat) {
    // The default font is saved and set again after clear, so the new content keeps it.
    QFont font = doc.defaultFont();
    doc.clear();
    doc.setDefaultFont(font);
    QTextCursor cursor(&doc);
    // One edit block: a view lays the document out once, not after every piece.
    cursor.beginEditBlock();
    InsertParagraphs(cursor, text, true, emptyFormat);
    cursor.endEditBlock();
}

void InsertDocument(QTextCursor& cursor, const rtf::Document& text) {
    cursor.beginEditBlock();
    // Removal and insertion share one edit block, so the replacement is a single undo step.
    cursor.removeSelectedText();
    InsertParagraphs(cursor, text, false, nullptr);
    cursor.endEditBlock();
}

rtf::Document TakeDocument(const QTextDocument& doc, int from, int to) {
    rtf::Document out;
    // The result starts with no paragraphs, whatever the Document constructor holds.
    out.paragraphs.clear();
    const QFont font = doc.defaultFont();
    // Each block starting at or before `to` is taken, and fragments are clipped to [from, to).
    // Paragraph breaks are not fragments, so they appear only as paragraph boundaries. For
    // example, in "hello" then "world", the range 3 to 7 gives the paragraphs "lo" and "w".
    for (QTextBlock block = doc.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        rtf::Paragraph para;
        para.format = FromQtBlock(block);
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            int start = std::max(fragment.position(), from);
            int end = std::min(fragment.position() + fragment.length(), to);
            if (start >= end)
                continue;
            std::string piece = StorableUtf8(fragment.text().mid(start - fragment.position(), end - start));
            rtf::AppendRun(para, FromQtCharFormat(fragment.charFormat(), font), piece);
        }
        out.paragraphs.push_back(std::move(para));
    }
    if (out.paragraphs.empty())
        out.paragraphs.emplace_back();
    return out;
}

long DocumentLength(const rtf::Document& text) {
    // Counts one unit per break between paragraphs, plus each run's UTF-16 length, so a character
    // above U+FFFF counts 2. For example, "ab" and "c" give 1 + 2 + 1 = 4.
    long length = static_cast<long>(text.paragraphs.size()) - 1;
    for (const rtf::Paragraph& para : text.paragraphs)
        for (const rtf::Run& run : para.runs)
            length += static_cast<long>(ToQString(run.text).size());
    return length;
}

}  // namespace richedit
