#include "app/items/ItemEntryBar.h"

#include "anatomy/TestKeys.h"
#include "app/items/ItemDisplayModel.h"
#include "platform/ui/ControlId.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

CItemEntryDialogBar::CItemEntryDialogBar(CItemDisplayModel* model, QWidget* parent)
    : QWidget(parent), m_pModel(model), m_pEdit(new QLineEdit(this)) {
    SetControlId(this, IDD);
    SetControlId(m_pEdit, IDC_ITEM_TEXT);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pEdit);
    m_pEdit->installEventFilter(this);
    connect(m_pEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_pModel != nullptr)
            m_pModel->SetManualItemText(nullptr, text.toStdString());
    });
}

bool CItemEntryDialogBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pEdit && event->type() == QEvent::FocusIn)
        EnableTestKeys(false);
    return QWidget::eventFilter(watched, event);
}
