// CTreeDescrDialog: the "Attribute Tree" page of the item tab form - the item's
// attribute states as check marks in the attribute-state tree. The tree writes a
// changed check mark itself; for a row not yet saved it first asks the list form
// (TovricSaveCurRecMsg) to write the row and bind its new identifier. "Check All
// Meridians" checks every meridian state; "Show links" rebuilds the tree with or
// without the links of the states and checks the item's states again.
#pragma once

#include "item_editor/ItemPage.h"

class CItemStateTree;
class CSXButton;
class QCheckBox;
class QLabel;

class CTreeDescrDialog : public CItemPage {
    Q_OBJECT
public:
    enum { IDD = 805, IDC_TREE = 1527, IDC_HEADING = 1529, IDC_ALL_MERIDIANS = 1530, IDC_SHOW_LINKS = 1531 };

    CTreeDescrDialog(CMainListForm* owner, QWidget* parent = nullptr);

    void SetItem(long iid, const std::string& name);
    CItemStateTree* Tree() const { return m_pTree; }

    void OnCheckAllMeridians();
    void OnShowLinks();

protected:
    void OnSetUp() override;

private:
    CSXButton* m_pAllMeridians;
    QLabel* m_pHeading;
    CItemStateTree* m_pTree;
    QCheckBox* m_pShowLinks;
};
