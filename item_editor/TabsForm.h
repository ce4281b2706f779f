// CTabsForm: the right column of the item editor, a form holding the item tab
// control (control 1509) with the item's three pages: "Attribute Tree"
// (CTreeDescrDialog), "Description" (CNotesDialog) and "Details" (CItemDetailDlg).
// OnInitialUpdate builds the pages for the list form and installs the form as the
// list form's IItemPages, through which the list form fills the pages with the item
// of its current row and mirrors a cell being typed into them.
#pragma once

#include "item_editor/ItemPages.h"

#include <QPointer>
#include <QWidget>

class CItemDetailDlg;
class CMainListForm;
class CNotesDialog;
class CTreeDescrDialog;
class QTabWidget;

class CTabsForm : public QWidget, public IItemPages {
    Q_OBJECT
public:
    explicit CTabsForm(QWidget* parent = nullptr);
    ~CTabsForm() override;

    // Once: the three pages, tab 0 shown.
    void OnInitialUpdate(CMainListForm* listForm);
    QTabWidget* TabControl() const { return m_pTabs; }
    CTreeDescrDialog* TreePage() const { return m_pTree; }
    CNotesDialog* NotesPage() const { return m_pNotes; }
    CItemDetailDlg* DetailsPage() const { return m_pDetails; }

    void ShowItem(const ItemPageValues& values) override;
    void MirrorField(ItemPageField field, const std::string& text) override;
    bool IsDetailsModified() const override;
    bool IsNotesModified() const override;
    void ClearModified() override;
    bool MayLeaveNotes() override;
    void SayNotesUnstored() override;
    void TakeControlValues() override;
    void PopulateTree() override;

private:
    QTabWidget* m_pTabs;
    CTreeDescrDialog* m_pTree = nullptr;
    CNotesDialog* m_pNotes = nullptr;
    CItemDetailDlg* m_pDetails = nullptr;
    // The list form may go first when the frame closes.
    QPointer<CMainListForm> m_pListForm;
};
