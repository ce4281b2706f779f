/*
 * Hosts an attribute-state tree in which the user chooses states, and turns chosen states into
 * marked items. OnInitDialog empties every attribute's chosen states and then initialises the
 * tree. The tree reports each check change as TovricSaveCurRecMsg, and the dialog passes it to
 * CItemStateTree::RecordChosenState, which updates the database's attribute list.
 * MarkItemsWithChosenStates later reads that list, builds search conditions from it, runs the
 * resulting statement and flags the matching items.
 */
#include "store/itemdlg/ItemAttributeTreeDialog.h"

#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/ui/Feedback.h"
#include "store/core/OleDbErrors.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/ItemNameRecord.h"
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
    // The states are cleared before Initialize, so the tree starts from an empty choice.
    if (m_pDatabase != nullptr)
        m_pDatabase->m_pCharList->ClearAllStates();
    m_tree->Initialize(m_pDatabase, this, 0);
    return true;
}

LRESULT CItemAttributeTreeDialog::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TovricSaveCurRecMsg)
        return OnSaveCurRecMsg(wParam, lParam);
    // Any other message gets 0.
    return 0;
}

LRESULT CItemAttributeTreeDialog::OnSaveCurRecMsg(WPARAM wParam, LPARAM lParam) {
    return CItemStateTree::RecordChosenState(m_pDatabase, wParam, lParam);
}

int MarkItemsWithChosenStates(CItemDatabase* db) {
    if (db == nullptr)
        return 0;
    // Earlier conditions are cleared so that they do not combine with the new ones.
    db->ClearAllCond();
    // Keys run 0, 1, 2 and so on, one per condition: attribute A with states {0, 12} and B with
    // {7} give key 0 (A, 12) and key 1 (B, 7).
    int key = 0;
    for (const CChar* attribute : *db->m_pCharList)
        for (long csid : attribute->m_ChosenStates)
            if (csid != 0)
                db->AddCondition(key++, attribute->m_CID, "UM", csid, "", 0);
    const std::string sql = db->GetSQLStatement();
    // With no statement the function returns 0 and opens no session.
    if (sql.empty())
        return 0;

    CSession session;
    CCommand command;
    HRESULT hr = session.Open(db->m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, sql);
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    CItemNameRecord record;
    int rows = 0;
    // Only S_OK continues the loop; another success code, such as the end of the rows, ends it
    // without any error shown, since FAILED is false.
    for (; hr == S_OK; hr = command.MoveNext()) {
        record.ClearRecord();
        record.GetRow(command);
        // A row without an IID ends the reading.
        if (record.GetIID() == 0)
            break;
        // Rows whose item is not in memory still count, though nothing is marked for them.
        ++rows;
        if (CItem* item = db->FindItem(record.GetIID()))
            item->m_bMarked = true;
    }
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return rows;
}
