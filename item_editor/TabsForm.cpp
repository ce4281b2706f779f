#include "item_editor/TabsForm.h"

#include "platform/ui/ControlId.h"

#include <QTabWidget>
#include <QVBoxLayout>

CTabsForm::CTabsForm(QWidget* parent) : QWidget(parent), m_pTabs(new QTabWidget(this)) {
    SetControlId(m_pTabs, 1509);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pTabs);
}
