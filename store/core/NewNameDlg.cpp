/*
 * Lays out the name dialog's icon, prompt and field in a grid, and copies the caller's prompt and
 * name into the controls when the dialog opens. They are copied back only on OK, so a cancelled
 * dialog leaves m_strName as the caller set it.
 */
#include "store/core/NewNameDlg.h"

#include "widgets/TextLimit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

CNewNameDlg::CNewNameDlg(QWidget* parent)
    : CDialog(IDD, parent), m_prompt(new QLabel(tr("Enter new attribute name:"), this)),
      m_name(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Tovric"));
    SetControlId(m_prompt, IDC_PROMPT);
    SetControlId(m_name, IDC_NAME);

    auto* icon = new QLabel(this);
    SetControlId(icon, IDI_PROGRAM);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));

    auto* layout = new QGridLayout(this);
    // The icon spans both the prompt row and the field row; the buttons span both columns below
    // them.
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(m_prompt, 0, 1);
    layout->addWidget(m_name, 1, 1);
    layout->addWidget(CreateOkCancelButtons(), 2, 0, 1, 2);
    m_name->setMinimumWidth(240);
}

void CNewNameDlg::LimitName(std::size_t maxChars, const std::string& what) {
    LimitTextBox(m_name, maxChars, what);
}

bool CNewNameDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_prompt->setText(QString::fromStdString(m_strPrompt));
    m_name->setText(QString::fromStdString(m_strName));
    // A name the field starts with is replaced by what is typed, or edited.
    m_name->selectAll();
    m_name->setFocus();
    return false;   // the focus is set
}

void CNewNameDlg::OnOK() {
    // The prompt is read back as well, though only the field can be edited.
    m_strPrompt = m_prompt->text().toStdString();
    m_strName = m_name->text().toStdString();
    CDialog::OnOK();
}
