#include "store/itemdlg/ItemAttributeTreeDialog.h"

#include "platform/ui/Feedback.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/ItemStateTree.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CItemAttributeTreeDialog::CItemAttributeTreeDialog(CItemDatabase* db, QWidget* parent)
    : CMessageTarget<CDialog>(IDD, parent), m_tree(new CItemStateTree(this)), m_pDatabase(db) {
    setWindowTitle(tr("Item Attribute State Selection"));
    SetControlId(m_tree, IDC_TREE);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Check the desired item attribute states:"), this));
    layout->addWidget(m_tree, 1);
    layout->addWidget(CreateOkCancelButtons());
    m_tree->setMinimumSize(280, 320);
}

CItemAttributeTreeDialog::~CItemAttributeTreeDialog() = default;

bool CItemAttributeTreeDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CWaitCursor wait;
    if (m_pDatabase != nullptr)
        m_pDatabase->m_pCharList->ClearAllStates();
    m_tree->Initialize(m_pDatabase, this, 0);
    return true;
}

LRESULT CItemAttributeTreeDialog::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TovricSaveCurRecMsg)
        return OnSaveCurRecMsg(wParam, lParam);
    return 0;
}

LRESULT CItemAttributeTreeDialog::OnSaveCurRecMsg(WPARAM wParam, LPARAM lParam) {
    return CItemStateTree::RecordChosenState(m_pDatabase, wParam, lParam);
}
