// The RTF writer: a formatted-text document (RichText.h) as RTF text, in the shape the
// rich-edit control has always written, so other programs read the notes too:
//
//     {\rtf1\ansi\ansicpg1252\deff0\uc1{\fonttbl{\f0\fnil\fcharset0 Arial;}}
//     {\colortbl ;\red255\green0\blue0;}
//     \viewkind4\pard\qc\f0\fs20\cf1\b Bold red\b0  text\par
//     }
//
// Contract: ReadRtf(WriteRtf(doc)) == doc for every document ReadRtf produces (and
// every document of storable characters whose sizes are whole half-points, whose
// faces are at most 31 bytes without leading or trailing blanks, and whose indents
// stay within the reader's bounds). Each paragraph starts with \pard and its own
// paragraph formatting and ends with \par; character formatting is written where it
// changes (all of it before the first run). Characters outside ASCII are written as
// \'hh when Windows-1252 has them and the run's font uses that code page, otherwise
// as \uN with '?' for readers that do not know \u; so is an ASCII character whose byte
// the font's code page reads as another (Johab's 0x5C). Bulleted paragraphs carry the old
// bullet group with its visible bullet text, which needs the Symbol font in the font
// table.
#pragma once

#include "widgets/rtf/RichText.h"

#include <string>
#include <string_view>

namespace rtf {

std::string WriteRtf(const Document& doc);

// The text of the document, paragraphs separated by `eol`.
std::string WritePlainText(const Document& doc, std::string_view eol = "\r\n");

}  // namespace rtf
