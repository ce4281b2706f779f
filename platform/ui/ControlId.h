// Control IDs: dialogs are built in code, and every control carries the numeric ID
// the system knows it by (IDOK 1, IDCANCEL 2, 1000, 4040, ...). The ID is stored as
// a dynamic property and mirrored in the objectName as "id<N>" for debugging and
// style sheets. Lookups search all descendants of a root widget (not the root
// itself), depth first, and return the first match; a control without an ID has 0.
#pragma once

#include <string>

class QWidget;

void SetControlId(QWidget* control, int id);
int GetControlId(const QWidget* control);
QWidget* FindControl(const QWidget* root, int id);

template <class T>
T* GetDlgItem(const QWidget* root, int id) {
    return dynamic_cast<T*>(FindControl(root, id));
}

// The text of the control: line and text edits, labels, buttons, combo boxes (the
// current text) and spin boxes. Setting an unknown ID or kind does nothing and
// returns false; getting one gives an empty text.
bool SetDlgItemText(const QWidget* root, int id, const std::string& text);
std::string GetDlgItemText(const QWidget* root, int id);
// The check state of a check box or radio button (false for anything else).
bool CheckDlgButton(const QWidget* root, int id, bool checked);
bool IsDlgButtonChecked(const QWidget* root, int id);
