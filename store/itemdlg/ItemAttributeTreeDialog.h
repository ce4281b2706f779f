// CItemAttributeTreeDialog: "Item Attribute State Selection" - the user picks a set
// of attribute states without touching any item. The attribute-state tree works as
// a chooser with cascade off, so exactly the states the user checks are chosen;
// they are kept in the item database's attribute list (each attribute's chosen
// states, CChar::m_ChosenStates), where the caller reads them after the dialog.
//
// Contract: the chosen states are emptied when the dialog opens and follow the
// user's check marks (a checked root node chooses the root attribute with CSID 0);
// after OK and after Cancel alike they stay as the user left them - the caller
// decides by the result whether to use them.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"

class CItemDatabase;
class CItemStateTree;

class CItemAttributeTreeDialog : public CMessageTarget<CDialog> {
    Q_OBJECT
public:
    enum { IDD = 1407, IDC_TREE = 4042 };

    explicit CItemAttributeTreeDialog(CItemDatabase* db, QWidget* parent = nullptr);
    ~CItemAttributeTreeDialog() override;

    bool OnInitDialog() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSaveCurRecMsg(WPARAM wParam, LPARAM lParam);

    CItemStateTree* GetTree() const { return m_tree; }

private:
    CItemStateTree* m_tree;
    CItemDatabase* m_pDatabase;
};

// Replaces the database's search conditions by the chosen states of its attribute
// list (in list order, each attribute's states in the order chosen; the root's CSID
// 0 stands for no state and is left out) and sets the marked flag of every item
// that carries all of them; a failed read is shown. Returns the rows read: 0 when
// nothing is chosen. Marked flags already set stay set.
int MarkItemsWithChosenStates(CItemDatabase* db);
