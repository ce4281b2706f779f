// The bridge between the rich-edit control's QTextDocument and formatted text
// (rtf/RichText.h): loading a document, taking a range out of it, and the mapping of
// character and paragraph formats both ways.
//
// Contract:
//   - A QTextDocument block is one paragraph. A bulleted paragraph belongs to a disc
//     list; the twip values of the paragraph (start indent, right indent, offset) and
//     the character set of a run are kept as properties of their Qt formats, so they
//     come back exactly; margins are set from them for display (15 twips a pixel).
//   - A character format without a face or a size reads as the document's default
//     font; one without a colour reads as automatic colour.
//   - TakeDocument(doc, from, to) gives the paragraphs that [from, to) touches, with
//     the text inside the range; a range that ends just after a paragraph break
//     ends with an empty paragraph. Characters a run cannot hold (object marks and
//     the like) are left out.
#pragma once

#include "widgets/rtf/RichText.h"

#include <QTextFormat>

class QFont;
class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace richedit {

// Properties of our own in the Qt formats.
constexpr int kCharsetProperty = QTextFormat::UserProperty + 1;
constexpr int kStartIndentProperty = QTextFormat::UserProperty + 2;
constexpr int kRightIndentProperty = QTextFormat::UserProperty + 3;
constexpr int kOffsetProperty = QTextFormat::UserProperty + 4;

QTextCharFormat ToQtCharFormat(const rtf::CharFormat& format);
rtf::CharFormat FromQtCharFormat(const QTextCharFormat& format, const QFont& defaultFont);

// Sets the paragraph formatting of `format` in `block`, keeping its other properties
// (list membership included: bullets are set with SetBullet).
void ApplyParaFormat(const rtf::ParaFormat& format, QTextBlockFormat& block);
rtf::ParaFormat FromQtBlock(const QTextBlock& block);
// Puts the block into a disc list (joining the previous paragraph's list when it has
// one) or takes it out of its list.
void SetBullet(const QTextBlock& block, bool on);

// Replaces the whole document; the caret of any cursor ends at the start. A paragraph
// without text takes `emptyFormat` as the format of what is typed into it when one is
// given (plain text brings the format it is shown in), else the format before it.
void LoadDocument(QTextDocument& doc, const rtf::Document& text, const rtf::CharFormat* emptyFormat = nullptr);
// Inserts at the cursor, replacing its selection. The first paragraph goes into the
// cursor's paragraph and keeps that paragraph's format; the cursor ends after the
// inserted text.
void InsertDocument(QTextCursor& cursor, const rtf::Document& text);
rtf::Document TakeDocument(const QTextDocument& doc, int from, int to);

// UTF-16 units the text takes in a document (a paragraph break is one).
long DocumentLength(const rtf::Document& text);

}  // namespace richedit
