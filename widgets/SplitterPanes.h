// The next-pane and previous-pane keys (F6, Shift+F6) of a window whose client area
// is a splitter, possibly holding further splitters.
//
// Contract:
//   - The panes are the splitter's widgets in order, a nested splitter standing for
//     its own panes in its place; hidden widgets are no panes.
//   - ActivateNextPane moves the focus from the pane that holds it to the next one
//     (or the previous one), wrapping round; with the focus in no pane it goes to the
//     first pane (or the last). A pane gets the focus where it had it last, else on
//     its first child that takes the focus, else on itself.
//   - CanActivateNextPane: there are at least two panes to move between.
#pragma once

#include <vector>

class QSplitter;
class QWidget;

std::vector<QWidget*> SplitterPanes(const QSplitter* root);
bool CanActivateNextPane(const QSplitter* root);
// False (and nothing moves) when CanActivateNextPane is false.
bool ActivateNextPane(const QSplitter* root, bool previous);
