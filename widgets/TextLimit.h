// A text box held to the width of the column its text is stored in, so that it
// never shows more than is kept. Widths count characters (code points), as the
// columns' CHECK (length(...) <= n) does; the widths themselves come from the
// schemas (store/core/TextWidths.h).
//  - A key that would pass the width is refused with the beep; the text stays.
//  - A paste or drop that would pass it is cut to fit, and one information box
//    says so: "<what> keeps at most <width> characters; what was pasted has been
//    cut to fit." Nothing else of the text changes. The cut falls between two
//    letters as the reader sees them (grapheme clusters): a letter whose
//    combining marks do not all fit goes whole, so "Caf" + "e" + U+0301 pasted
//    into a box of 4 leaves "Caf", never "Cafe", another word.
//  - Text set by the program is held to the width the same way (its callers keep
//    within it; a text beyond it is cut, with the box).
// A width of 0 leaves the box as it is.
#pragma once

#include <cstddef>
#include <string>

class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// How the line ends of a multi-line box are stored: as the box shows them (one
// character each) or as CR LF (two).
enum class LineEnds { AsShown, Windows };

// A line edit is held to the width by a validator of its own (it must have none
// besides), so that what does not fit is gone before the edit tells of its text:
// textEdited and textChanged never carry more than fits.
void LimitTextBox(QLineEdit* edit, std::size_t maxChars, const std::string& what);
void LimitTextBox(QPlainTextEdit* edit, std::size_t maxChars, const std::string& what,
                  LineEnds stored = LineEnds::AsShown);
// An editable combo box: its line edit (a combo that is not editable takes no text).
void LimitTextBox(QComboBox* combo, std::size_t maxChars, const std::string& what);
// The in-place editors of a list, tree or table: every line edit the view opens on
// its items is held to the width. The view's item delegate becomes one that does so.
void LimitItemEditors(QAbstractItemView* view, std::size_t maxChars, const std::string& what);
// One such in-place editor, for a delegate of its own: as LimitTextBox, but the box
// comes once the key or paste has been handled. A box shown at once would take the
// focus from the editor, which its view then closes and deletes under its feet.
void LimitCellEditor(QLineEdit* editor, std::size_t maxChars, const std::string& what);

// The words of the box.
std::string TextCutToFitText(const std::string& what, std::size_t maxChars);
