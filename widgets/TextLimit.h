// A text box held to the width of the column its text is stored in, so that it
// never shows more than is kept. Widths count characters (code points), as the
// columns do.
//  - A key that would pass the width is refused with the beep; the text stays.
//  - A paste or drop that would pass it is cut to fit, and one information box
//    says so: "<what> keeps at most <width> characters; what was pasted has been
//    cut to fit." Nothing else of the text changes.
//  - Text set by the program is held to the width the same way (its callers keep
//    within it; a text beyond it is cut, with the box).
#pragma once

#include <cstddef>
#include <string>

class QLineEdit;
class QPlainTextEdit;

void LimitTextBox(QLineEdit* edit, std::size_t maxChars, const std::string& what);
void LimitTextBox(QPlainTextEdit* edit, std::size_t maxChars, const std::string& what);

// The words of the box.
std::string TextCutToFitText(const std::string& what, std::size_t maxChars);
