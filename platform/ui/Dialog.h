// CDialog: the base of the system's dialogs. A dialog builds its controls in its
// constructor, giving each the control ID it is known by (ControlId.h), and keeps the
// ID of the dialog it stands for. The framework's life cycle is kept:
//   - OnInitDialog runs just before the dialog becomes visible, with every control in
//     place: once per DoModal, and once for a dialog shown modelessly. Returning
//     true lets the first control of the tab order take the focus; false means the
//     dialog has set the focus itself.
//   - OK (Enter on the default button, or the button with ID IDOK) calls OnOK; Cancel,
//     Escape and the close box call OnCancel. Their defaults end the dialog with IDOK
//     and IDCANCEL; an override that does not call EndDialog keeps the dialog open.
//     EndDialog ends through QDialog's virtual done(), so a dialog that overrides
//     done() sees every end (OK, Cancel, the close box) and may refuse it.
//   - DoModal shows the dialog modally and returns the code given to EndDialog; -1
//     when there is no QApplication to show it with.
// Modal dialogs work on the offscreen platform: a test can reach the open dialog
// through QApplication::activeModalWidget() from a queued callback.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/UiTypes.h"

#include <QDialog>

#include <string>

class QDialogButtonBox;

class CDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDialog(UINT templateId, QWidget* parent = nullptr);

    UINT GetTemplateId() const { return m_templateId; }

    int DoModal();
    void EndDialog(int result);

    QWidget* GetDlgItem(int id) const { return FindControl(this, id); }
    template <class T>
    T* GetDlgItem(int id) const {
        return ::GetDlgItem<T>(this, id);
    }

    // The control helpers of ControlId.h on this dialog's controls.
    bool SetDlgItemText(int id, const std::string& text) { return ::SetDlgItemText(this, id, text); }
    std::string GetDlgItemText(int id) const { return ::GetDlgItemText(this, id); }
    bool CheckDlgButton(int id, bool checked) { return ::CheckDlgButton(this, id, checked); }
    bool IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(this, id); }

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    void setVisible(bool visible) override;
    void accept() override;  // -> OnOK
    void reject() override;  // -> OnCancel

protected:
    // A button box holding OK (ID IDOK, the default button) and, when asked for,
    // Cancel (ID IDCANCEL), wired to OnOK and OnCancel. The caller places it in a layout.
    QDialogButtonBox* CreateOkCancelButtons(bool withCancel = true);

private:
    UINT m_templateId;
    bool m_initialized = false;
};
