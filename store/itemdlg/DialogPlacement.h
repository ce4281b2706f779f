// Where a resizable item dialog opens: its window placement, kept in the host
// program's profile (AfxGetProfile), one section a dialog, with the values
// "WindowPos" (the ten numbers of a WINDOWPLACEMENT, platform/profile/
// WindowPlacement.h) and "AlwaysOnTop" (0 or 1).
//
// Contract:
//  - GetWindowPlacement gives the show state (SW_SHOWNORMAL, SW_SHOWMINIMIZED or
//    SW_SHOWMAXIMIZED) and the window's normal rectangle, also while it is
//    maximised; the minimised and maximised positions are -1, -1 (unset).
//  - SetWindowPlacement applies the normal rectangle, then the state: maximised
//    for SW_SHOWMAXIMIZED (and for a minimised window that restores to
//    maximised), else normal - a dialog never opens minimised, where nobody sees
//    it. A placement whose rectangle is empty is refused (false, nothing changed).
//  - LoadDialogPlacement applies, to a window that is not shown yet, the section's
//    placement when "WindowPos" is valid (anything else keeps the window where it
//    is) and keeps it on top of other windows when "AlwaysOnTop" is set; it
//    returns that flag. SaveDialogPlacement writes both values, a maximised window
//    with WPF_RESTORETOMAXIMIZED and SW_SHOWMAXIMIZED.
#pragma once

#include "platform/profile/WindowPlacement.h"

class QWidget;

bool GetWindowPlacement(const QWidget* window, WINDOWPLACEMENT& placement);
// The placement to store for `window`: a maximised one with WPF_RESTORETOMAXIMIZED
// and SW_SHOWMAXIMIZED, so that it opens maximised again.
bool GetWindowPlacementToSave(const QWidget* window, WINDOWPLACEMENT& placement);
bool SetWindowPlacement(QWidget* window, const WINDOWPLACEMENT& placement);

// `placementValue` names the placement's value; the frames keep theirs as
// "MainFramePos" in "Settings".
bool LoadDialogPlacement(QWidget* window, const char* section, const char* placementValue = "WindowPos");
void SaveDialogPlacement(const QWidget* window, const char* section, bool alwaysOnTop,
                         const char* placementValue = "WindowPos");
