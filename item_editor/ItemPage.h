// CItemPage: what the three item pages of the tab form share. Each is a dialog shown
// as a page of the tab control, for the item of the master grid's current row, with
// the item's name in a large bold edit (1534) at its top; the page writes its user
// edits into the grid row through the list form (its owner). While a setter fills the
// controls the loading flag is set, so the changes it causes count as no user edits.
// Enter and Escape never end a page.
#pragma once

#include "platform/ui/Dialog.h"
#include "store/itemdlg/InputBlock.h"  // CRunningFlag

#include <string>

class CMainListForm;
class QLineEdit;

class CItemPage : public CDialog {
    Q_OBJECT
public:
    enum { IDC_ITEM_NAME = 1534 };

    CItemPage(UINT templateId, CMainListForm* owner, QWidget* parent = nullptr);

    void SetName(const std::string& name);
    const std::string& GetName() const { return m_strItemName; }
    QLineEdit* NameEdit() const { return m_pNameEdit; }

    // The page's one-time set-up, at the latest when it is first shown.
    void SetUp();
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    virtual void OnSetUp() {}
    // The name edit changed by the user: true when the name differs and was written
    // as ItemName through the owner.
    virtual bool OnChangeName();

    CMainListForm* m_pOwner;
    QLineEdit* m_pNameEdit;
    std::string m_strItemName;
    bool m_bLoading = false;

private:
    bool m_bSetUp = false;
};
