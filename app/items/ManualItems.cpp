// New items and attribute states: a name typed during a test becomes an item when
// the trace is stored, the new-item wizard adds one at once, and the favourites
// dialogs create, rename and delete attribute states. Each change reaches the other
// windows as a notification.
#include "app/items/ItemDisplayModel.h"

#include "anatomy/TestKeys.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/DBValue.h"
#include "platform/data/Session.h"
#include "platform/data/TextFold.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/core/RecordText.h"
#include "store/item/AttributeDelete.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/ItemRecords.h"

#include <algorithm>
#include <cstdint>
#include <map>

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

bool CItemDisplayModel::DeleteAttributeState(MvcDefObserver* sender, long cid, long csid, const RowsTaken* asked,
                                             bool* changed) {
    if (changed != nullptr)
        *changed = false;
    CChar* attribute = m_pCharList != nullptr ? m_pCharList->GetCharFromId(cid) : nullptr;
    if (attribute == nullptr || !attribute->DeleteState(this, csid, asked, changed))
        return false;
    return ForgetAttributeState(sender, cid, csid);
}

StateDeleted CItemDisplayModel::DeleteStateAsAsked(MvcDefObserver* sender, long cid, long csid,
                                                   const std::string& name, const StateDeletion& asked) {
    CSession session;
    StateDeleted deleted;
    deleted.hr = session.Open(m_dataSource);
    if (SUCCEEDED(deleted.hr))
        deleted = ::DeleteStateAsAsked(session, cid, csid, name, &asked);
    if (!deleted.Deleted())
        return deleted;
    if (CChar* attribute = m_pCharList->GetCharFromId(cid))
        attribute->m_States.DeleteCharState(csid);
    const std::vector<std::int64_t> gone = deleted.AttributesGone();
    if (gone.empty()) {
        ForgetAttributeState(sender, cid, csid);
        return deleted;
    }
    for (const std::int64_t cidGone : gone)
        DeleteChar(static_cast<long>(cidGone));
    const std::vector<std::int64_t> cleared = deleted.StatesCleared();
    for (CChar* attribute : *m_pCharList)
        for (CCharState* state : attribute->m_States)
            if (std::binary_search(cleared.begin(), cleared.end(), state->m_CSID))
                state->m_LinkChar = 0;
    CDeleteAttributeStateCmd cmd(cid, csid);
    NotifyObservers(sender, &cmd);
    // Attributes went from below other nodes too: the tree shows what is stored.
    LoadAttributeTree();
    return deleted;
}

bool CItemDisplayModel::ForgetAttributeState(MvcDefObserver* sender, long cid, long csid) {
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

bool CItemDisplayModel::ReadAttributeStatesAgain(MvcDefObserver* sender, long cid) {
    CChar* attribute = m_pCharList != nullptr ? m_pCharList->GetCharFromId(cid) : nullptr;
    if (attribute == nullptr)
        return false;
    std::vector<long> stored;
    std::map<long, std::string> names;
    std::map<long, CDBValue> storedNames;
    {
        CSession session;
        CCommand query;
        HRESULT hr = session.Open(m_dataSource);
        if (SUCCEEDED(hr))
            hr = query.Open(session, "SELECT CSID, CharStateName FROM tblCS WHERE CID = ?;", {CDBValue::Integer(cid)});
        for (hr = SUCCEEDED(hr) ? query.MoveFirst() : hr; hr == S_OK; hr = query.MoveNext())
        {
            std::int32_t csid = 0;
            if (query.GetInt32(1, csid) != DBSTATUS_S_OK)
                continue;
            stored.push_back(csid);
            names[csid] = RecordText(query, 2, CCharStateRecord::kNameChars);
            query.GetValue(2, storedNames[csid]);
        }
        if (FAILED(hr)) {
            CTestKeysOff keysOff;
            DisplayOLEDBErrorRecords(hr);
            return false;
        }
    }
    std::vector<long> gone;
    for (const CCharState* state : attribute->m_States)
        if (std::find(stored.begin(), stored.end(), state->m_CSID) == stored.end())
            gone.push_back(state->m_CSID);
    for (long csid : gone)
        DeleteAttributeState(sender, cid, csid);
    bool renamed = false;
    for (CCharState* state : attribute->m_States) {
        const auto name = names.find(state->m_CSID);
        if (name == names.end())
            continue;
        state->m_storedName = storedNames[state->m_CSID];
        if (name->second == state->m_CharStateName)
            continue;
        state->m_CharStateName = name->second;
        renamed = true;
        CUpdateAttributeStateCmd cmd(state);
        NotifyObservers(sender, &cmd);
    }
    const std::vector<CCharState*> added = ReadNewAttributeStates(cid);
    for (CCharState* state : added) {
        CAddNewAttributeStateCmd cmd(state);
        NotifyObservers(sender, &cmd);
    }
    return !gone.empty() || renamed || !added.empty();
}

bool CItemDisplayModel::RenameAttributeState(MvcDefObserver* sender, long cid, long csid, const std::string& name) {
    const std::string trimmed = Trim(name);
    CChar* attribute = m_pCharList != nullptr ? m_pCharList->GetCharFromId(cid) : nullptr;
    CCharState* state = attribute != nullptr ? attribute->m_States.GetCharStateFromId(csid) : nullptr;
    if (trimmed.empty() || state == nullptr)
        return false;
    // The new name replaces the one the user saw: a rename another program (the
    // item editor) stored since is not written over. The row is the one read while
    // it holds the name as it was read, compared in SQL, not the name shown (cut to
    // its width). The name is a bound value: an apostrophe in it is stored as typed.
    const CDBValue seen = state->m_storedName;
    CSession session;
    DBROWCOUNT renamed = 0;
    HRESULT hr = session.Open(m_dataSource);
    if (SUCCEEDED(hr)) {
        CCommand command;
        hr = command.Execute(session, "UPDATE tblCS SET CharStateName = ? WHERE CID = ? AND CSID = ? AND CharStateName IS ?;",
                             {CDBValue::Text(trimmed), CDBValue::Integer(cid), CDBValue::Integer(csid), seen},
                             &renamed);
    }
    if (FAILED(hr)) {
        CTestKeysOff keysOff;
        AfxMessageBox("Internal database error occurred.", MB_OK);
        return false;
    }
    if (renamed == 0) {
        RefuseStaleRename(sender, *state, trimmed);
        return false;
    }
    state->m_CharStateName = trimmed;
    state->m_storedName = CDBValue::Text(trimmed);
    CUpdateAttributeStateCmd cmd(state);
    NotifyObservers(sender, &cmd);
    return true;
}

void CItemDisplayModel::RefuseStaleRename(MvcDefObserver* sender, CCharState& state, const std::string& name) {
    // The folder as the other program left it: renamed, or gone.
    std::string stored;
    CDBValue storedName;
    bool exists = false;
    HRESULT hr = S_OK;
    {
        CSession session;
        CCommand query;
        hr = session.Open(m_dataSource);
        if (SUCCEEDED(hr))
            hr = query.Open(session, "SELECT CharStateName FROM tblCS WHERE CID = ? AND CSID = ?;",
                            {CDBValue::Integer(state.m_CID), CDBValue::Integer(state.m_CSID)});
        if (SUCCEEDED(hr))
            hr = query.MoveFirst();
        exists = hr == S_OK;
        if (exists) {
            ReadRecordText(query, 1, CCharStateRecord::kNameChars, stored);   // as the list reads it
            query.GetValue(1, storedName);
        }
    }
    if (FAILED(hr)) {   // nothing is known of the folder now: it stays as shown
        CTestKeysOff keysOff;
        AfxMessageBox("Internal database error occurred.", MB_OK);
        return;
    }
    const std::string seen = state.m_CharStateName;
    CTestKeysOff keysOff;
    if (!exists) {
        const long cid = state.m_CID;
        const long csid = state.m_CSID;
        AfxMessageBox("Another program deleted the folder '" + seen + "' since it was shown, so it was not renamed to '" +
                          name + "'.",
                      MB_OK | MB_ICONINFORMATION);
        DeleteAttributeState(sender, cid, csid);   // gone here too
        return;
    }
    state.m_CharStateName = stored;
    state.m_storedName = storedName;
    CUpdateAttributeStateCmd cmd(&state);
    NotifyObservers(nullptr, &cmd);
    AfxMessageBox("Another program renamed the folder '" + seen + "' to '" + stored +
                      "' since it was shown, so it was not renamed to '" + name + "'. It keeps the name '" + stored +
                      "'.",
                  MB_OK | MB_ICONINFORMATION);
}
