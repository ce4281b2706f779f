/*
 * Asks whether to load all hold tray items. The checkbox shows m_bLoadHoldTrayItems when the
 * dialog opens, and only OK writes it back, so Cancel leaves the field unchanged.
 */
#include "app/review/LoadOptionsDialog.h"

#include "platform/ui/ControlId.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CLoadOptionsDialog::CLoadOptionsDialog(QWidget* parent) : CDialog(IDD, parent) {
    setWindowTitle(QStringLiteral("Hold Tray Items"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Please check the box below if you want to load all hold tray items. "), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* box = new QCheckBox(QStringLiteral("Load hold tray items"), this);
    SetControlId(box, IDC_LOAD_HOLD_TRAY_ITEMS);
    layout->addWidget(box);
    layout->addWidget(CreateOkCancelButtons(true));
}

bool CLoadOptionsDialog::OnInitDialog() {
    // On top of other windows; the flag is set before the window first shows.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A caller sets the field before showing the dialog to choose the box's starting state.
    CheckDlgButton(IDC_LOAD_HOLD_TRAY_ITEMS, m_bLoadHoldTrayItems != 0);
    return true;
}

void CLoadOptionsDialog::OnOK() {
    // Stored as 0 or 1 before the base OnOK closes the dialog.
    m_bLoadHoldTrayItems = IsDlgButtonChecked(IDC_LOAD_HOLD_TRAY_ITEMS) ? 1 : 0;
    CDialog::OnOK();
}
