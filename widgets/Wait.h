// Run-and-wait: Wait starts another program and blocks the caller until it ends,
// while the caller's windows still repaint. The main program starts the protocol
// editor this way, and the about boxes the system information tool.
//
// Contract:
//   - The command line is split into a program and its arguments by the framework's
//     rules (SplitCommandLine); the program is started directly with that argument
//     vector, never through a shell, with the caller's environment and current folder
//     and no open files beyond standard input, output and error. A program path with
//     blanks must be quoted by the caller.
//   - A program name without "/" is looked up in the program folder first, then
//     along PATH (FindProgram); never in the application folder, which holds data.
//   - While it waits on the user-interface thread, the caller's windows repaint and
//     take nothing else: the window system's events for them (a window uncovered,
//     shown, moved or resized) and the layout and painting they need are handled;
//     input, a close asked for through the window system, timers, window messages
//     posted to the program's objects and messages from other processes wait until
//     Wait returns and are handled afterwards in their order. (Qt's own queued
//     calls between threads are delivered.)
//   - Returns true when the program was started (it has ended by then), false at once
//     when it could not be started.
#pragma once

#include <string>
#include <vector>

bool Wait(std::string commandLine);

// Makes a database statement that waits on the user-interface thread for another
// program's lock let this program's windows repaint meanwhile, and take nothing
// else, as while Wait waits (platform/data's wait hook): what is held back is
// handled once the statement is over. Each program calls it at start.
void RepaintWhileDatabaseWaits();

// The framework's command-line splitting: arguments are separated by blanks or tabs;
// double quotes group blanks into one argument and are removed; 2n backslashes before
// a quote give n backslashes and the quote acts, 2n+1 give n and a literal quote;
// other backslashes are literal; "" inside quotes is a literal quote. The program
// name (first argument) ends at its closing quote or the first blank and takes no
// backslash escapes.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The file Wait would start for `program`, or an empty string when there is none.
std::string FindProgram(const std::string& program);
