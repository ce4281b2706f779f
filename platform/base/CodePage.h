// Text written by other programs. Windows programs write "ANSI" text in the
// Windows-1252 code page, Notepad and its kin write UTF-8 or UTF-16 with a
// byte-order mark; inside the system all text is UTF-8. The Windows-1252 table
// here is the one every reader of such text uses.
#pragma once

#include <string>
#include <string_view>

// The character a Windows-1252 byte stands for. The five bytes the code page leaves
// undefined stand for the C1 control of the same number, as Windows reads them.
char32_t DecodeCp1252(unsigned char byte);
// The Windows-1252 byte of a character, or -1 when the code page has none for it.
int EncodeCp1252(char32_t c);

// The text of a file written by another program, as UTF-8, without its mark:
//  - after a UTF-8 byte-order mark, UTF-8;
//  - after a UTF-16 little- or big-endian mark, UTF-16 in that byte order;
//  - without a mark, UTF-8 when every byte sequence is valid UTF-8, otherwise
//    Windows-1252.
// Returns false, and empties `utf8`, when the bytes break the promise of their
// mark: invalid UTF-8 after a UTF-8 mark; an odd number of bytes or a lone
// surrogate after a UTF-16 mark. Whatever is returned is valid UTF-8.
bool DecodeTextFile(std::string_view bytes, std::string& utf8);
