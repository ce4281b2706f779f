// New items and attribute states: a name typed during a test becomes an item when
// the trace is stored, the new-item wizard adds one at once, and the favourites
// dialogs create, rename and delete attribute states. Each change reaches the other
// windows as a notification.
#include "app/items/ItemDisplayModel.h"

#include "anatomy/TestKeys.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/DBValue.h"
#include "platform/data/TextFold.h"
#include "platform/ui/Prompter.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/ItemRecords.h"

void CItemDisplayModel::SetManualItemText(MvcDefObserver* sender, const std::string& text) {
    // Blanks around a name are typing, not the name; an emptied field takes back
    // the name typed before it, so no nameless item follows the next trace. The
    // name is what the item table keeps, and so what the traces and reports show.
    m_strTypedItemText = Utf8Truncate(Trim(text), CItemRecord::kNameChars);
    m_bTypedTextPending = !m_strTypedItemText.empty();
    CUpdateManualItemTextCmd typed(m_strTypedItemText);
    NotifyObservers(sender, &typed);
}

bool CItemDisplayModel::AddManualItem() {
    if (!m_bTypedTextPending)
        return true;
    // Cleared first: a name the database refuses is not tried again.
    m_bTypedTextPending = false;
    CItem item;
    item.m_ItemName = m_strTypedItemText;
    return SUCCEEDED(AddNewItem(&item)) && AnnounceNewItem(item.GetId()) != nullptr;
}

CItem* CItemDisplayModel::AnnounceNewItem(long iid) {
    CItem* added = FindItem(iid);
    if (added != nullptr) {
        CAddNewItemCmd cmd(added);
        NotifyObservers(nullptr, &cmd);
    }
    return added;
}

bool CItemDisplayModel::OnNewItemWizard(MvcDefObserver* sender) {
    CItem item;
    bool result = false;
    {
        CTestKeysOff keysOff;
        result = NewItemWizard(&item);
    }
    if (!result)
        return result;
    CItem* added = AnnounceNewItem(item.GetId());
    if (added == nullptr)
        return false;
    SelectItem(sender, added, true);
    return result;
}

CCharState* CItemDisplayModel::AddAttributeState(MvcDefObserver* sender, long cid, const std::string& name) {
    if (name.empty())
        return nullptr;
    CCharState* state = CreateAttributeState(cid, name);
    if (state != nullptr) {
        CAddNewAttributeStateCmd cmd(state);
        NotifyObservers(sender, &cmd);
    }
    return state;
}

bool CItemDisplayModel::DeleteAttributeState(MvcDefObserver* sender, long cid, long csid) {
    CChar* attribute = m_pCharList != nullptr ? m_pCharList->GetCharFromId(cid) : nullptr;
    if (attribute == nullptr || !attribute->DeleteState(this, csid))
        return false;
    CDeleteAttributeStateCmd cmd(cid, csid);
    NotifyObservers(sender, &cmd);
    CAttributeTreeNode* root = GetAttributeTree();
    for (CAttributeTreeNode* node = root != nullptr ? root->GetFirstChildNode() : nullptr; node != nullptr;
         node = node->GetNextNode(root)) {
        if (node->m_CID == cid && node->m_CSID == csid) {
            node->DetachFromParent();
            delete node;
            return true;
        }
    }
    return false;
}

bool CItemDisplayModel::RenameAttributeState(MvcDefObserver* sender, long cid, long csid, const std::string& name) {
    const std::string trimmed = Trim(name);
    if (trimmed.empty())
        return false;
    // The name is a bound value: an apostrophe in it is stored as typed.
    const HRESULT hr = ExecuteSQL("UPDATE tblCS SET CharStateName = ? WHERE CID = ? AND CSID = ?;",
                                  {CDBValue::Text(trimmed), CDBValue::Integer(cid), CDBValue::Integer(csid)}, true);
    if (FAILED(hr)) {
        CTestKeysOff keysOff;
        AfxMessageBox("Internal database error occurred.", MB_OK);
        return false;
    }
    CChar* attribute = m_pCharList != nullptr ? m_pCharList->GetCharFromId(cid) : nullptr;
    CCharState* state = attribute != nullptr ? attribute->m_States.GetCharStateFromId(csid) : nullptr;
    if (state == nullptr)
        return false;
    state->m_CharStateName = trimmed;
    CUpdateAttributeStateCmd cmd(state);
    NotifyObservers(sender, &cmd);
    return true;
}
