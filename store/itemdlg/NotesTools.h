// The format tools and the file commands of the item notes editors (the new-item
// wizard's notes page and the item editor's description page): the ten tools of
// their tool bar, the tools' check states read from the rich-text control, and the
// Open and Save of notes files.
//
// Contract:
//  - The tools stand in the order Open, Save, Bold, Italic, Underline, Colour, Align
//    Left, Align Center, Align Right, Bullets; the styles, the alignments and Bullets
//    are check tools, Open, Save and Colour push tools.
//  - UpdateNotesTools checks Bold, Italic and Underline as the selection has them,
//    the first of left, centred and right that the paragraph has, and Bullets as
//    the paragraph has them.
//  - OpenNotesFile asks "Select text file:" for a file; false when cancelled. A file
//    that is no regular file or cannot be read leaves `read` false and `text` as it
//    was; a read file's line ends all become "\r\n".
//  - SaveNotesFile asks "Select File" (in `initialFolder` when given) and writes the
//    text whole through a temporary file renamed into place, whatever extension was
//    chosen: a failed save leaves the old file. A file that cannot be made says
//    "Couldn't open file: <why>", a failed write "Unable to write file.".
#pragma once

#include <array>
#include <functional>
#include <string>

class CAutoRichEditCtrl;
class QAction;
class QToolBar;
class QWidget;

enum class NotesTool { Open, Save, Bold, Italic, Underline, Color, Left, Center, Right, Bullets };
inline constexpr int kNotesToolCount = 10;
using NotesToolActions = std::array<QAction*, kNotesToolCount>;

// Adds the ten tools to `bar`, each carrying the command id `firstId` + its place;
// a tool triggered calls `onTool`.
NotesToolActions AddNotesTools(QToolBar* bar, int firstId, const std::function<void(NotesTool)>& onTool);
// Applies a formatting tool to the control's selection; false for Open and Save,
// which are the page's own.
bool ApplyNotesTool(CAutoRichEditCtrl* edit, NotesTool tool);
void UpdateNotesTools(const NotesToolActions& tools, CAutoRichEditCtrl* edit);

// Whether a text is taken as RTF: it begins with "{\rtf1" in any letter case.
bool IsRtfText(const std::string& text);
bool OpenNotesFile(QWidget* parent, std::string& text, bool& read);
void SaveNotesFile(QWidget* parent, const std::string& text, const std::string& initialFolder = {});
