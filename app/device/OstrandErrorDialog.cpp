/*
 * Builds the "Ostrand Error" dialog: a read-only copy of the failure message, a hint about its
 * usual causes, and Retry and Cancel buttons. Run shows it modally and turns the outcome into a
 * string.
 */
#include "app/device/OstrandErrorDialog.h"

#include "anatomy/TestKeys.h"
#include "platform/ui/TextEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

COstrandErrorDialog::COstrandErrorDialog(const std::string& message, QWidget* parent)
    : CDialog(IDD, parent), m_strMessage(message) {
    setWindowTitle("Ostrand Error");
    auto* text = new CPlainTextEdit(QString::fromStdString(m_strMessage), this);
    text->setReadOnly(true);
    SetControlId(text, IDC_MESSAGE);
    auto* hint = new QLabel(
        "This may be due to the power being off, the batteries being low, or a poor fiber optic connection. "
        "Check your hardware, then select \"Retry\".",
        this);
    hint->setWordWrap(true);
    SetControlId(hint, IDC_HINT);
    auto* retry = new QPushButton("Retry", this);
    // Retry is the default button, so pressing Enter retries.
    retry->setDefault(true);
    SetControlId(retry, IDC_RETRY);
    auto* cancel = new QPushButton("Cancel", this);
    SetControlId(cancel, IDCANCEL);
    connect(retry, &QPushButton::clicked, this, [this] { OnRetry(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retry);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(hint);
    layout->addLayout(buttons);
}

void COstrandErrorDialog::OnRetry() {
    // The result is set before EndDialog so that Run can read it after DoModal returns.
    m_strResult = "Retry";
    EndDialog(IDOK);
}

std::string COstrandErrorDialog::Run(const std::string& message) {
    // Lives until Run returns, so the test keys stay off for the whole modal run.
    CTestKeysOff keysOff;
    COstrandErrorDialog dialog(message);
    // Any end other than OK, such as Cancel, gives an empty string.
    return dialog.DoModal() == IDOK ? dialog.m_strResult : std::string();
}
