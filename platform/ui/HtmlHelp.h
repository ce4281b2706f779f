// Help files: a program's help opens in the desktop's viewer for the file's type.
// A help file that is not there gives a message naming it (error icon) instead of
// an empty viewer. Opening goes through one replaceable function, so tests see what
// would be opened without starting a viewer.
//
// The user guide has three entry points (contents, index, search page), a topic
// per window (a page, or a section of one: "page.html#anchor") that F1 opens, and
// a text file of pop-up texts ("What's This") keyed by context number: a command
// number plus kHelpCommandBase, a control number plus kHelpControlBase.
#pragma once

#include "platform/base/Types.h"

#include <functional>
#include <string>

class QWidget;

// The system's user guide below a program folder: its first page, and the names of
// its index page, its search page and its pop-up texts beside it.
inline constexpr const char* kHelpContentsPage = "help/contents.html";
inline constexpr const char* kHelpIndexName = "index.html";
inline constexpr const char* kHelpSearchName = "search.html";
inline constexpr const char* kHelpPopupName = "tovric.txt";

// Context numbers of pop-up texts: commands and controls.
inline constexpr UINT kHelpCommandBase = 0x10000;
inline constexpr UINT kHelpControlBase = 0x50000;

// Where every program of the system finds the user guide: its first page in the
// program folder (GetProgramFolder), which the guide ships in; never the user's
// data folder.
std::string ProgramHelpFile();

// The guide's entry points that the Help menus open.
enum class HelpEntry { Contents, Index, Search };

// The file of the guide beside `contentsPage` (its first page) named `topic`
// ("page.html" or "page.html#anchor").
std::string HelpTopicFile(const std::string& contentsPage, const std::string& topic);
// The page that `entry` opens, beside `contentsPage`.
std::string HelpEntryFile(const std::string& contentsPage, HelpEntry entry);

// Opens the help file (a trailing "#anchor" names a place in it): true when the
// file exists and the opener took it.
bool ShowHelpFile(const std::string& path);

// The function that opens an existing file (null restores the desktop's viewer);
// it returns whether the file could be handed over. It gets the path as given to
// ShowHelpFile, anchor included.
void SetHelpOpener(std::function<bool(const std::string& path)> opener);

// The pop-up text for a context number from the guide's text file beside
// `contentsPage`; empty when it holds none. The file's topics start with a line
// ".topic <number>" (decimal or 0x hexadecimal); the lines up to the next topic
// are its text, surrounding blank lines dropped.
std::string HelpPopupText(const std::string& contentsPage, UINT contextId);

// Context help of a top-level window: F1 (and ShowWindowHelp) opens `topic` of the program's guide; Shift+F1 starts What's This
// mode. Every action of the window with a command number as its data, and every
// child with a control number, gets its pop-up text from the guide as its What's
// This text (controls added later: call ApplyWhatsThisTexts again).
void SetWindowHelpTopic(QWidget* window, const std::string& topic);
// Only the topic that ShowWindowHelp opens for `window`: for a window that brings its
// own F1 key, or whose topic follows what it shows.
void SetHelpTopic(QWidget* window, const std::string& topic);
void ApplyWhatsThisTexts(QWidget* window);
// Opens the topic set for `window` (the guide's first page when none was set).
bool ShowWindowHelp(const QWidget* window);
