// CTabsForm: the right column of the item editor, a form holding the item tab
// control (control 1509). Its pages (attribute tree, description, details) install
// themselves as the list form's IItemPages when they exist; until then the tab
// control is empty.
#pragma once

#include <QWidget>

class QTabWidget;

class CTabsForm : public QWidget {
    Q_OBJECT
public:
    explicit CTabsForm(QWidget* parent = nullptr);
    QTabWidget* TabControl() const { return m_pTabs; }

private:
    QTabWidget* m_pTabs;
};
