#include "app/items/ItemEntryBar.h"

#include "anatomy/TestKeys.h"
#include "app/items/ItemDisplayModel.h"
#include "platform/ui/ControlId.h"
#include "store/item/ItemRecords.h"
#include "widgets/TextLimit.h"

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
    // A name is stored with at most the item table's width.
    LimitTextBox(m_pEdit, CItemRecord::kNameChars, "A New Item name");
    // Each keystroke would make its half of a name the item of a trace ending then.
    connect(m_pEdit, &QLineEdit::editingFinished, this, [this] { TakeEntry(); });
    if (m_pModel != nullptr)
        m_pModel->AttachObserver(this);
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

void CItemEntryDialogBar::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    // The model dropped its waiting name for the item just selected. Left in the
    // field, the name would read as the next trace's; and the field forgets it
    // too, so that the same name typed again counts, and the emptied field is not
    // handed in (which would empty the window) when the focus leaves it.
    if (cmd == nullptr || cmd->GetMessageId() != CSelectItemCmd::kMessageId || m_pModel->m_bTypedTextPending)
        return;
    if (m_pEdit->text().toStdString() == m_strTaken)
        m_pEdit->clear();
    m_strTaken.clear();
}

void CItemEntryDialogBar::OnModelDestroyed(MvcModel* model) {
    if (model == static_cast<MvcModel*>(m_pModel))
        m_pModel = nullptr;
}

bool CItemEntryDialogBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pEdit && event->type() == QEvent::FocusIn)
        EnableTestKeys(false);
    return QWidget::eventFilter(watched, event);
}
