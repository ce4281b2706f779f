#include "app/items/ItemEntryBar.h"

#include "anatomy/TestKeys.h"
#include "app/items/ItemDisplayModel.h"
#include "platform/ui/ControlId.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

#include <utility>

CItemEntryDialogBar::CItemEntryDialogBar(CItemDisplayModel* model, QWidget* parent)
    : QWidget(parent), m_pModel(model), m_pEdit(new QLineEdit(this)) {
    SetControlId(this, IDD);
    SetControlId(m_pEdit, IDC_ITEM_TEXT);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pEdit);
    m_pEdit->installEventFilter(this);
    // Each keystroke would make its half of a name the item of a trace ending then.
    connect(m_pEdit, &QLineEdit::editingFinished, this, [this] { TakeEntry(); });
}

void CItemEntryDialogBar::TakeEntry() {
    // Ending the same text again (Return twice) is no new name: the item it made
    // is not made again.
    std::string text = m_pEdit->text().toStdString();
    if (m_pModel == nullptr || text == m_strTaken)
        return;
    m_strTaken = std::move(text);
    m_pModel->SetManualItemText(nullptr, m_strTaken);
}

bool CItemEntryDialogBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pEdit && event->type() == QEvent::FocusIn)
        EnableTestKeys(false);
    return QWidget::eventFilter(watched, event);
}
