// The RTF reader: turns RTF text into a formatted-text document (RichText.h).
//
// What it reads: the font table (\fonttbl with \f, \fcharset, names ending in ';'),
// the colour table (\colortbl with \red, \green, \blue), character formatting (\plain,
// \b, \i, \ul and its variants, \ulnone, \fs, \f, \cf), paragraph formatting (\pard,
// \ql, \qc, \qr, \qj, \li, \ri, \fi), paragraphs (\par, \page, \row and a backslash
// before a line end), bullets (a \pn group, or \ls of a list), tabs (\tab, \cell),
// line breaks (\line), characters given as \'hh in the code page of the current
// font's character set or the document's (\ansicpg, \ansi, \mac, \pc, \pca), \uN with
// its \uc fallback skipped (surrogate pairs joined), the escaped characters \\, \{,
// \}, \~, \_ and the named ones (\emdash, \endash, \bullet, \lquote, \rquote,
// \ldblquote, \rdblquote, \emspace, \enspace), and the text of a field's result.
//
// What it skips: every group marked ignorable ({\*\...}) whose word it does not
// know, the groups that hold no text of the document (style sheet, information,
// pictures, objects, headers, footers, notes, field instructions, list tables, the
// bullet text of old and new lists, ...), binary data (\bin), and any control word it
// does not know. Control words are case-sensitive, as RTF has them.
//
// Contract: any input is read without failing, in time and memory linear in its
// length. Input cut off anywhere (notes are stored cut at a fixed length) gives the
// text and formats up to the cut, the paragraph being read included; a document ends
// at the brace that closes its outermost group. Groups nest at most kMaxDepth deep;
// deeper ones are skipped whole. A final paragraph mark that leaves an empty last
// paragraph behind is the document's end mark, not a paragraph of its own, so
// "one\par}" is one paragraph and "one\par\par}" two, the second empty. Font names
// are cut to 31 bytes (at a character boundary) and trimmed of blanks; sizes are
// kept between 1 and 1638 points and indents within 22 inches either way.
#pragma once

#include "widgets/rtf/RichText.h"

#include <string_view>

namespace rtf {

constexpr int kMaxDepth = 200;

Document ReadRtf(std::string_view data);

// Whether the data starts with "{\rtf" (the letters in any case): what the control
// takes as RTF when it is asked to read RTF. Anything else it reads as plain text.
bool LooksLikeRtf(std::string_view data);

// Plain UTF-8 text as a document: "\r\n", "\r" and "\n" end paragraphs, every run has
// `format` and every paragraph `paragraph`. Malformed UTF-8 reads as U+FFFD; characters
// a run cannot hold are dropped.
Document ReadPlainText(std::string_view text, const CharFormat& format, const ParaFormat& paragraph);

}  // namespace rtf
