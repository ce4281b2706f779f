/*
 * Converts a Qt window's show state and geometry to and from a WINDOWPLACEMENT, and keeps that
 * placement with an always-on-top flag in the application profile. Reading takes the normal
 * rectangle even while the window is maximised or minimised. Applying sets that rectangle first
 * and the maximised state after it. LoadDialogPlacement sets the stay-on-top flag before it
 * applies any placement, and SaveDialogPlacement writes both profile values only when a placement
 * could be read.
 */
#include "store/itemdlg/DialogPlacement.h"

#include "platform/profile/AppProfile.h"

#include <QRect>
#include <QWidget>

namespace {

constexpr const char* kAlwaysOnTop = "AlwaysOnTop";

}  // namespace

bool GetWindowPlacement(const QWidget* window, WINDOWPLACEMENT& placement) {
    if (window == nullptr)
        return false;
    // Value-initialising zeroes every field, so flags starts at 0 and only
    // GetWindowPlacementToSave adds to it.
    placement = WINDOWPLACEMENT();
    placement.showCmd = window->isMaximized()   ? SW_SHOWMAXIMIZED
                        : window->isMinimized() ? SW_SHOWMINIMIZED
                                                : SW_SHOWNORMAL;
    placement.ptMinPosition = {-1, -1};
    placement.ptMaxPosition = {-1, -1};
    // normalGeometry is the rectangle the window restores to; geometry() would give the maximised
    // frame instead.
    const QRect normal = window->isMaximized() || window->isMinimized() ? window->normalGeometry() : window->geometry();
    // WINDOWPLACEMENT rectangles end one past the last pixel, so right is left + width rather than
    // QRect::right(): a 400 x 300 window at (100, 50) gives {100, 50, 500, 350}.
    placement.rcNormalPosition = {normal.left(), normal.top(), normal.left() + normal.width(),
                                  normal.top() + normal.height()};
    return true;
}

bool GetWindowPlacementToSave(const QWidget* window, WINDOWPLACEMENT& placement) {
    if (!GetWindowPlacement(window, placement))
        return false;
    // Only a maximised window gets the flag; a minimised one keeps flags 0 and so reopens normal.
    if (window->isMaximized()) {
        placement.flags |= WPF_RESTORETOMAXIMIZED;
        placement.showCmd = SW_SHOWMAXIMIZED;
    }
    return true;
}

bool SetWindowPlacement(QWidget* window, const WINDOWPLACEMENT& placement) {
    const RECT& r = placement.rcNormalPosition;
    // An empty or inverted rectangle is refused before any state changes, so the window stays as
    // it was.
    if (window == nullptr || r.right <= r.left || r.bottom <= r.top)
        return false;
    // The state is cleared first so that setGeometry sets the normal geometry and not the frame of
    // a maximised window.
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // A minimised placement opens maximised only when WPF_RESTORETOMAXIMIZED is set; otherwise it
    // opens normal.
    const bool maximised = placement.showCmd == SW_SHOWMAXIMIZED ||
                           (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED) != 0);
    if (maximised)
        window->setWindowState(Qt::WindowMaximized);
    return true;
}

bool LoadDialogPlacement(QWidget* window, const char* section, const char* placementValue) {
    const CAppProfile& profile = AfxGetProfile();
    // A missing value reads as 0, which means not on top.
    const bool alwaysOnTop = profile.GetProfileInt(section, kAlwaysOnTop, 0) != 0;
    // The flag first: changing a window's flags makes it anew.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, alwaysOnTop);
    WINDOWPLACEMENT placement;
    // A missing or unparsable string leaves the window's geometry untouched, and a refused
    // rectangle does the same; the result of SetWindowPlacement is not checked.
    if (ParseWindowPlacement(profile.GetProfileString(section, placementValue, ""), placement))
        SetWindowPlacement(window, placement);
    return alwaysOnTop;
}

void SaveDialogPlacement(const QWidget* window, const char* section, bool alwaysOnTop, const char* placementValue) {
    WINDOWPLACEMENT placement;
    // With a null window neither value is written, not even the flag.
    if (!GetWindowPlacementToSave(window, placement))
        return;
    CAppProfile& profile = AfxGetProfile();
    profile.WriteProfileString(section, placementValue, FormatWindowPlacement(placement).c_str());
    // The flag stored is the caller's argument, not read from the window.
    profile.WriteProfileInt(section, kAlwaysOnTop, alwaysOnTop ? 1 : 0);
}
