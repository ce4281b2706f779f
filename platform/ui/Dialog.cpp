#include "platform/ui/Dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

CDialog::CDialog(UINT templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId) {}

int CDialog::DoModal() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return -1;
    // Every modal run starts from OnInitDialog, as each one used to create the
    // dialog afresh.
    m_initialized = false;
    return exec();
}

// Through the virtual done(): a dialog that must finish something first (a row being
// typed) may refuse to end there.
void CDialog::EndDialog(int result) { done(result); }

bool CDialog::OnInitDialog() { return true; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::setVisible(bool visible) {
    if (visible && !m_initialized) {
        m_initialized = true;
        if (OnInitDialog()) {
            // The first control that takes the focus with Tab gets it.
            QWidget* w = nextInFocusChain();
            while (w != this && !(w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)))
                w = w->nextInFocusChain();
            if (w != this)
                w->setFocus(Qt::TabFocusReason);
        }
    }
    QDialog::setVisible(visible);
}

void CDialog::accept() { OnOK(); }

void CDialog::reject() { OnCancel(); }

QDialogButtonBox* CDialog::CreateOkCancelButtons(bool withCancel) {
    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(QDialogButtonBox::Ok);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    if (withCancel) {
        QPushButton* cancel = box->addButton(QDialogButtonBox::Cancel);
        SetControlId(cancel, IDCANCEL);
        connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    }
    return box;
}
