/*
 * Builds the two-line progress window and routes every text change through one window message.
 * SetLine sends 0x8032 to the window itself, and OnWindowMessage picks the label from wParam and
 * sets its text. OnInitDialog clears the lower line, shows Cancel only when asked and centres the
 * window on its parent. OnCancel only raises the flag that IsCancelled reports.
 */
#include "app/core/StatusLinesDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CStatusLinesDialog::CStatusLinesDialog(UINT templateId, const std::string& caption, int upperId, int lowerId,
                                       int cancelId, bool showCancel, QWidget* parent)
    : CMessageTarget<CDialog>(templateId, parent), m_bShowCancel(showCancel ? 1 : 0) {
    setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(this);
    m_pUpper = new QLabel(this);
    SetControlId(m_pUpper, upperId);
    m_pLower = new QLabel(this);
    SetControlId(m_pLower, lowerId);
    // A long item name or file name must not make the window jump in width.
    for (QLabel* line : {m_pUpper, m_pLower}) {
        line->setMinimumWidth(320);
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(m_pCancel, cancelId);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);
    // A click takes the same path as Escape, so it too only sets the flag.
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CStatusLinesDialog::OnInitDialog() {
    m_pLower->clear();
    m_pCancel->setVisible(m_bShowCancel != 0);
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    return CDialog::OnInitDialog();
}

void CStatusLinesDialog::OnCancel() {
    // Escape and the close box too: the operation decides when the window goes.
    if (m_bShowCancel)
        m_bCancel = 1;
}

LRESULT CStatusLinesDialog::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_STATUS_LINES)
        return 0;
    const char* text = reinterpret_cast<const char*>(lParam);
    // Any wParam other than 0 or 1 finds no label and changes nothing.
    QLabel* line = wParam == 0 ? m_pUpper : wParam == 1 ? m_pLower : nullptr;
    if (line)
        line->setText(QString::fromUtf8(text ? text : ""));
    return 0;
}

void CStatusLinesDialog::SetLine(int line, const std::string& text) {
    // lParam points into `text`, so the message must be handled before SetLine returns.
    SendMessage(this, WM_STATUS_LINES, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text.c_str()));
}

std::string CStatusLinesDialog::GetLine(int line) const {
    // Any value other than 0 reads the lower line. This differs from the message, which ignores
    // values other than 0 and 1.
    const QLabel* label = line == 0 ? m_pUpper : m_pLower;
    return label->text().toStdString();
}
