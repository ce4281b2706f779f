// Help files: a program's help opens in the desktop's viewer for the file's type.
// A help file that is not there gives a message naming it (error icon) instead of
// an empty viewer. Opening goes through one replaceable function, so tests see what
// would be opened without starting a viewer.
#pragma once

#include <functional>
#include <string>

// The system's user guide below a program folder: its first page, and the name of
// its index page beside it.
inline constexpr const char* kHelpContentsPage = "help/contents.html";
inline constexpr const char* kHelpIndexName = "index.html";

// Where every program of the system finds the user guide: its first page in the
// program folder (GetProgramFolder), which the guide ships in; never the user's
// data folder.
std::string ProgramHelpFile();

// Opens the help file: true when it exists and the opener took it.
bool ShowHelpFile(const std::string& path);

// The function that opens an existing file (null restores the desktop's viewer);
// it returns whether the file could be handed over.
void SetHelpOpener(std::function<bool(const std::string& path)> opener);
