/*
 * Fills a checkbox tree from the item database and turns the user's checks into attribute-state
 * links for one item. The top attribute becomes the root; each of its states becomes a child, and
 * a state that links to another attribute gets that attribute's states below it. The fill runs
 * depth first on its own stack of BranchLevel entries and reuses the two statements prepared by
 * BranchReader. An attribute reached a second time is left as a pending node, filled only when the
 * user opens it, and cycles are cut by m_BranchPath. A click or the space key reaches
 * HandleTreeCheck, which writes or deletes the link through MarkItem for the item in m_lIID and,
 * with cascade on, also marks the ancestors; LoadItem shows an item's stored links as checks.
 */
#include "store/itemdlg/ItemStateTree.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/WindowMessages.h"
#include "store/core/OleDbErrors.h"
#include "store/item/AttributeTree.h"
#include "store/item/Char.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemModel.h"
#include "store/item/ItemRecords.h"
#include "store/item/ReferringRows.h"
#include "store/itemdlg/ItemDialogPictures.h"

#include <QFont>

#include <algorithm>
#include <utility>

namespace {

// Read only to tell an empty attribute table from a filled one before any node is added.
constexpr const char* kCountSql = "SELECT Count(*) AS NumChar FROM tblCHAR;";
constexpr const char* kCharSql = "SELECT * FROM tblCHAR WHERE CID=?;";
// Siblings therefore appear in state-name order, compared without regard to case.
constexpr const char* kStatesSql = "SELECT * FROM tblCS WHERE CID=? ORDER BY CharStateName COLLATE NOCASEU;";
constexpr const char* kItemLinksSql = "SELECT * FROM tblDESCR WHERE IID = ?;";
// Removes one link, keyed by item, attribute and state; its row count tells MarkItem whether
// anything changed.
constexpr const char* kDeleteLinkSql = "DELETE FROM tblDESCR WHERE (IID=? AND CID=? AND CSID=?);";

constexpr const char* kNoAttributesText = "There are no attributes in the database. Attribute tree will be empty.";
constexpr const char* kReadErrorText = "Error reading the database. Attribute tree will be empty.";

void ShowInformation(const std::string& text) {
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// The name of an attribute row, empty when it has none.
std::string NameOf(const CTextField& field) {
    // A NULL or unreadable name gives an empty string, so the node's text is empty rather than the
    // fill failing.
    return field.Usable() ? field.value : std::string();
}

}  // namespace

// The statements of a fill, each prepared once and run again for every attribute.
struct CItemStateTree::BranchReader {
    CCommand attribute;
    CCommand states;

    // Stops at the first failing step and returns its code; the steps after it are skipped.
    HRESULT Prepare(const CSession& session) {
        HRESULT hr = attribute.Create(session);
        if (SUCCEEDED(hr))
            hr = attribute.SetText(kCharSql);
        if (SUCCEEDED(hr))
            hr = states.Create(session);
        if (SUCCEEDED(hr))
            hr = states.SetText(kStatesSql);
        return hr;
    }
};

// An attribute whose states are being added below `node`, the next one to add.
struct CItemStateTree::BranchLevel {
    struct State {
        long csid;
        // 0 when the state leads to no further attribute, including when the column cannot be
        // read.
        long linkChar;
        std::string name;
    };
    // The node the states go below; for the root level this is the root node itself.
    HTREEITEM node;
    long cid;
    // The attribute whose state led here (0 for the root), stored as ParentCID in each child's
    // record.
    long linkingCid;
    std::vector<State> states;
    // Index of the next state to add; the level is finished when it equals states.size().
    std::size_t next = 0;
};

CItemStateTree::CItemStateTree(QWidget* parent) : CTreeCtrlEx(parent) {
    connect(this, &CTreeCtrl::Click, this, [this](NMHDR* header, LRESULT* result) { OnClick(header, result); });
    connect(this, &CTreeCtrl::KeyDown, this, [this](NMTVKEYDOWN* info, LRESULT* result) { OnKeydown(info, result); });
    connect(this, &CTreeCtrl::ItemExpanded, this,
            [this](NMTREEVIEW* info, LRESULT* /*result*/) { OnItemExpanded(info->itemNew.hItem); });
}

CItemStateTree::~CItemStateTree() = default;

void CItemStateTree::Initialize(CItemDatabase* db, QObject* parent, int cascade) {
    m_pDatabase = db;
    m_pParent = parent;
    if (db != nullptr)
        db->m_pCharList->ClearAllStates();
    m_bCascade = cascade != 0;

    // The image lists are created only on the first Initialize; later calls reuse them.
    if (!m_NormalImages.IsCreated())
        m_NormalImages.Create(LoadItemBitmap(IDB_ITEM_TREE), 16, 0, kItemTreeMask);
    SetImageList(&m_NormalImages, TVSIL_NORMAL);
    ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS |
                       TVS_CHECKBOXES);
    if (!m_StateImages.IsCreated())
        m_StateImages.Create(LoadItemBitmap(IDB_ITEM_TREE_STATES), 16, 1, kItemTreeStatesMask);
    SetImageList(&m_StateImages, TVSIL_STATE);

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setWeight(QFont::ExtraBold);
    font.setStyleStrategy(QFont::PreferOutline);
    setFont(font);

    // Fills without the "(linked to: ...)" suffixes.
    PopulateTree(0);
}

// --- filling ---------------------------------------------------------------------

tagTREEDATA* CItemStateTree::NewTreeData(long cid, long csid, long linkChar, long parentCid) {
    // The records are owned by m_TreeData while each node holds only a raw pointer to its record
    // through SetItemData. PopulateTree clears them only after DeleteAllItems, so no node is left
    // pointing at a freed record.
    m_TreeData.push_back(std::make_unique<tagTREEDATA>(
        tagTREEDATA{static_cast<std::int32_t>(cid), static_cast<std::int32_t>(csid),
                    static_cast<std::int32_t>(linkChar), static_cast<std::int32_t>(parentCid), -1}));
    return m_TreeData.back().get();
}

void CItemStateTree::ClearTreeDataList() {
    m_TreeData.clear();
}

CTreeCursor CItemStateTree::AddItem(const char* text, int image, int selectedImage, HTREEITEM parent) {
    return InsertItem(text, image, selectedImage, parent, TVI_LAST);
}

// Rebuilds the whole tree and returns the first failing code, or 0 when there is no database or no
// attribute. A nonzero showLinks adds to each linking node the name of the attribute it leads to.
HRESULT CItemStateTree::PopulateTree(int showLinks) {
    if (m_pDatabase == nullptr)
        return 0;
    m_bShowLinks = showLinks != 0;
    // Forgets the last check before its node is deleted, so a new node cannot be taken for a
    // repeat of it.
    ForgetLastCheck();
    DeleteAllItems();
    ClearTreeDataList();
    m_CharNames.clear();
    m_BranchPath.clear();
    m_BuiltStates.clear();
    m_PendingItems.clear();
    m_bFaultsTold = false;
    m_bDamageMet = false;
    try {
        CSession session;
        CCommand command;
        HRESULT hr = session.Open(m_pDatabase->m_dataSource);
        TreeTopRow top;
        if (SUCCEEDED(hr))
            hr = ReadTreeTop(session, top);
        if (FAILED(hr))
            return hr;

        hr = command.Open(session, kCountSql);
        if (SUCCEEDED(hr))
            hr = command.MoveFirst();
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return hr;
        }
        std::int32_t numChar = 0;
        // The return value is ignored; if the read fails numChar stays 0 and the "no attributes"
        // box is shown.
        command.GetInt32(1, numChar);
        command.Close();
        if (numChar == 0 || top.cid == 0) {
            ShowInformation(kNoAttributesText);
            return 0;
        }

        // The tree hangs on the file's top however another program left the rest;
        // what is wrong with it is named once, in one box.
        const long cid = top.cid;
        const HTREEITEM rootItem = AddItem(top.name.c_str(), kImageAttribute, kImageAttribute, TVI_ROOT);
        // The root record has CSID 0, so it stands for no state; LinkChar is its own CID, and
        // MarkItem never writes it.
        SetItemData(rootItem, reinterpret_cast<DWORD_PTR>(NewTreeData(cid, 0, cid, 0)));
        BranchReader reader;
        hr = reader.Prepare(session);
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return hr;
        }
        // A failure here, such as a cycle, still leaves the nodes added so far; the root is
        // expanded and any damage is reported anyway.
        hr = AddBranch(reader, rootItem, cid, 0);
        Expand(rootItem, TVE_EXPAND);
        TellFaults(session);
        return hr;
    } catch (const std::exception&) {
        ShowInformation(kReadErrorText);
        return E_FAIL;
    }
}

void CItemStateTree::TellFaults(const CSession& session) {
    // m_bFaultsTold is set only when TellTreeFaults returns true, so a later call gets another
    // chance to report the faults.
    if (!m_bFaultsTold)
        m_bFaultsTold = TellTreeFaults(DescribeTreeFaults(session));
}

// Opens its own session and statements, then fills below node in the same way PopulateTree does.
HRESULT CItemStateTree::RecursiveAddBranch(HTREEITEM node, long cid, long linkingCid) {
    if (m_pDatabase == nullptr)
        return 0;
    CSession session;
    BranchReader reader;
    HRESULT hr = session.Open(m_pDatabase->m_dataSource);
    if (SUCCEEDED(hr))
        hr = reader.Prepare(session);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    return AddBranch(reader, node, cid, linkingCid);
}

HRESULT CItemStateTree::AddBranch(BranchReader& reader, HTREEITEM node, long cid, long linkingCid) {
    std::vector<BranchLevel> levels;
    const HRESULT hr = ReachAttribute(reader, levels, node, cid, linkingCid);
    // When ReachAttribute fails before pushing a level, levels is empty and this call adds
    // nothing.
    AddLevels(reader, levels);
    return hr;
}

HRESULT CItemStateTree::ReachAttribute(BranchReader& reader, std::vector<BranchLevel>& levels, HTREEITEM node,
                                       long cid, long linkingCid) {
    // A link back to an attribute on the path would grow the branch without end.
    if (m_BranchPath.count(cid) != 0) {
        m_bDamageMet = true;
        return E_FAIL;
    }
    CCommand& command = reader.attribute;
    HRESULT hr = command.SetParam(1, CDBValue::Integer(cid));
    if (SUCCEEDED(hr))
        hr = command.Open();
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    if (FAILED(hr)) {
        command.Close();
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // A success code other than S_OK means the query returned no row.
    if (hr != S_OK) {
        command.Close();
        m_bDamageMet = true;   // it leads to an attribute the file lacks
        return E_FAIL;
    }
    CCharRecord attribute;
    attribute.GetRow(command);
    command.Close();
    const std::string name = NameOf(attribute.m_CharName);
    if (m_bShowLinks && node != nullptr)
        SetItemText(node, StrFormat("%s    (linked to: %s)", GetItemText(node).c_str(), name.c_str()).c_str());
    m_CharNames[cid] = name;

    // An attribute's states are added once, below the first node (in depth-first
    // order) that leads to it; a later node leading to it shows that it opens, and
    // adds them when the user opens it. So the tree holds as many nodes as the
    // file has states, however many paths lead to an attribute, and the first node
    // of every state in that order (the one LoadItem checks) is always there.
    if (const auto built = m_BuiltStates.find(cid); built != m_BuiltStates.end() && node != nullptr) {
        // An attribute with no states gets no expand button, because opening it would show
        // nothing.
        if (built->second > 0) {
            TVITEM opens;
            opens.mask = TVIF_CHILDREN;
            opens.hItem = node;
            opens.cChildren = 1;
            SetItem(&opens);
            m_PendingItems.insert(node);
        }
        return S_OK;
    }
    return OpenLevel(reader, levels, node, cid, linkingCid);
}

// Queues cid's states as a new level, dropping any state whose CSID is 0 or unreadable. It returns
// MoveFirst's code, so an attribute without states gives a success code other than S_OK. If
// reading a row fails, the level is not pushed and m_BuiltStates is left unchanged.
HRESULT CItemStateTree::OpenLevel(BranchReader& reader, std::vector<BranchLevel>& levels, HTREEITEM node, long cid,
                                  long linkingCid) {
    CCommand& command = reader.states;
    BranchLevel level{node, cid, linkingCid, {}, 0};
    HRESULT hr = command.SetParam(1, CDBValue::Integer(cid));
    if (SUCCEEDED(hr))
        hr = command.Open();
    const HRESULT first = SUCCEEDED(hr) ? command.MoveFirst() : hr;
    for (hr = first; hr == S_OK; hr = command.MoveNext()) {
        CCharStateRecord state;
        state.GetRow(command);
        if (state.m_CSID.Usable() && state.m_CSID.value != 0)
            level.states.push_back({state.m_CSID.value, state.m_LinkChar.Usable() ? state.m_LinkChar.value : 0L,
                                    NameOf(state.m_CharStateName)});
    }
    command.Close();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // Recorded before the children are added, so a later path to cid already inside this branch
    // becomes a pending node, while a path leading back into the branch is stopped by
    // m_BranchPath.
    m_BuiltStates[cid] = level.states.size();
    m_BranchPath.insert(cid);
    levels.push_back(std::move(level));
    return first;
}

// Example: root A has states a1 (linking to B) and a2, and B has states b1 and b2. The nodes are
// added in the order a1, b1, b2, a2; when B's level ends, B leaves m_BranchPath, so another branch
// may reach B again.
void CItemStateTree::AddLevels(BranchReader& reader, std::vector<BranchLevel>& levels) {
    // Depth first on a stack of its own: a long chain of attributes must not
    // exhaust the thread's. A state that leads on opens the next level (or is left
    // to open later, or ends the branch) before its next sibling is added.
    while (!levels.empty()) {
        BranchLevel& level = levels.back();
        if (level.next == level.states.size()) {
            m_BranchPath.erase(level.cid);
            levels.pop_back();
            continue;
        }
        // next is advanced before ReachAttribute may push a level, so returning to this level
        // resumes at the following state.
        const BranchLevel::State& state = level.states[level.next++];
        const long cid = level.cid;
        tagTREEDATA* record = NewTreeData(cid, state.csid, state.linkChar, level.linkingCid);
        // A linking state shows the attribute image; otherwise states of kUserStatesCharId get
        // their own image.
        const int image =
            state.linkChar != 0 ? kImageAttribute : cid == kUserStatesCharId ? kImageUserState : kImageState;
        const HTREEITEM child = AddItem(state.name.c_str(), image, image, level.node);
        SetItemData(child, reinterpret_cast<DWORD_PTR>(record));
        // May add a level: `level` and `state` are not used after it.
        if (state.linkChar != 0)
            ReachAttribute(reader, levels, child, state.linkChar, cid);
    }
}

void CItemStateTree::OnItemExpanded(HTREEITEM item) {
    if (m_PendingItems.count(item) != 0)
        AddPendingStates(item);
}

// Fills a pending node with the states of the attribute its LinkChar names. It does nothing if the
// node is not pending or already has children. It calls OpenLevel directly, so the m_BuiltStates
// check is skipped for this attribute while deeper links still become pending.
void CItemStateTree::AddPendingStates(HTREEITEM item) {
    if (m_pDatabase == nullptr || m_PendingItems.erase(item) == 0 || CTreeCtrl::GetChildItem(item) != nullptr)
        return;
    const tagTREEDATA* record = GetTreeData(item);
    if (record == nullptr)
        return;
    // The attributes from the root down to the node: a state leading back to one
    // of them is a cycle, as when the tree was filled.
    m_BranchPath.clear();
    // The ancestors' CIDs are collected, including the root's and the node's own attribute;
    // LinkChar is added by OpenLevel.
    for (HTREEITEM at = item; at != nullptr; at = CTreeCtrl::GetParentItem(at))
        if (const tagTREEDATA* above = GetTreeData(at))
            m_BranchPath.insert(above->CID);
    CSession session;
    BranchReader reader;
    if (SUCCEEDED(session.Open(m_pDatabase->m_dataSource)) && SUCCEEDED(reader.Prepare(session))) {
        try {
            std::vector<BranchLevel> levels;
            // Cleared so that only damage found during this opening triggers a report, and still
            // once at most through TellFaults.
            m_bDamageMet = false;
            OpenLevel(reader, levels, item, record->LinkChar, record->CID);
            AddLevels(reader, levels);
            // Damage another program made since the tree was filled is named now.
            if (m_bDamageMet)
                TellFaults(session);
        } catch (const std::exception&) {
            ShowInformation(kReadErrorText);
        }
    }
    m_BranchPath.clear();
    TVITEM opened;
    opened.mask = TVIF_CHILDREN;
    opened.hItem = item;
    // If the attribute's states were deleted in the meantime, no child was added and the expand
    // button goes away.
    opened.cChildren = CTreeCtrl::GetChildItem(item) != nullptr ? 1 : 0;
    SetItem(&opened);
}

// --- walking and marks -------------------------------------------------------------

HTREEITEM CItemStateTree::GetNextItem(HTREEITEM item) {
    if (item == nullptr)
        return nullptr;
    if (const HTREEITEM child = CTreeCtrl::GetChildItem(item))
        return child;
    for (HTREEITEM at = item; at != nullptr; at = CTreeCtrl::GetParentItem(at))
        if (const HTREEITEM next = CTreeCtrl::GetNextSiblingItem(at))
            return next;
    return nullptr;
}

const tagTREEDATA* CItemStateTree::GetTreeData(HTREEITEM item) const {
    // Returns nullptr for a node that has no data set.
    return reinterpret_cast<const tagTREEDATA*>(GetItemData(item));
}

void CItemStateTree::UncheckAll() {
    // Also forgets the last check, so the next click on the same node is not skipped as a repeat.
    ForgetLastCheck();
    for (HTREEITEM item = GetRootItem(); item != nullptr; item = GetNextItem(item))
        SetCheck(item, false);
}

bool CItemStateTree::IsAnyNodeChecked() {
    for (HTREEITEM item = GetRootItem(); item != nullptr; item = GetNextItem(item))
        if (GetCheck(item))
            return true;
    return false;
}

// Checks only the first matching node in pre-order; when several nodes share the state, the later
// ones stay unchecked.
void CItemStateTree::CheckItem(long cid, long csid) {
    for (HTREEITEM item = GetRootItem(); item != nullptr; item = GetNextItem(item)) {
        const tagTREEDATA* record = GetTreeData(item);
        if (record != nullptr && record->CID == cid && record->CSID == csid) {
            SetCheck(item, true);
            return;
        }
    }
}

// Checks the nodes of every stored link of item iid, after clearing all checks. m_lIID is set even
// if reading fails, and iid 0 leaves the tree unchecked.
HRESULT CItemStateTree::LoadItem(long iid) {
    if (m_pDatabase == nullptr)
        return 0;
    m_lIID = iid;
    UncheckAll();
    if (iid == 0)
        return 0;
    try {
        CSession session;
        CCommand command;
        HRESULT hr = session.Open(m_pDatabase->m_dataSource);
        if (SUCCEEDED(hr))
            hr = command.Open(session, kItemLinksSql, {CDBValue::Integer(iid)});
        if (SUCCEEDED(hr))
            hr = command.MoveFirst();
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return hr;
        }
        CDescrRecord link;
        for (; hr == S_OK; hr = command.MoveNext()) {
            // Cleared for every row so that a column read as unusable does not keep the previous
            // row's value.
            link.ClearRecord();
            link.GetRow(command);
            if (link.m_CID.Usable() && link.m_CSID.Usable())
                CheckItem(link.m_CID.value, link.m_CSID.value);
        }
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return hr;
        }
        return S_OK;
    } catch (const std::exception&) {
        ShowCaughtException();
        return E_FAIL;
    }
}

// Writes (checked nonzero) or deletes the link between m_lIID and the node's state. It returns
// false only when the write was refused or a database call failed. When no item is current, the
// parent is asked through TovricSaveCurRecMsg with the check and the record, and its reply becomes
// m_lIID. While that reply is 0, nothing is written and the parent is asked again on the next
// check.
bool CItemStateTree::MarkItem(HTREEITEM item, int checked) {
    if (m_pDatabase == nullptr)
        return true;
    const tagTREEDATA* record = GetTreeData(item);
    if (m_pParent != nullptr && m_lIID == 0)
        m_lIID = static_cast<long>(SendMessage(m_pParent.data(), TovricSaveCurRecMsg, checked != 0 ? 1 : 0,
                                               reinterpret_cast<LPARAM>(record)));
    if (m_pParent == nullptr) {
        m_lIID = 0;
        return true;
    }
    // The root, a node without a record and the case of no item all return true without writing
    // anything.
    if (record == nullptr || m_lIID == 0 || item == static_cast<HTREEITEM>(GetRootItem()))
        return true;

    CSession session;
    HRESULT hr = session.Open(m_pDatabase->m_dataSource);
    if (checked != 0) {
        // The link goes in only where the item and the state are in the file.
        LinksWritten written;
        if (SUCCEEDED(hr)) {
            written = InsertItemLinks(session, {m_lIID}, record->CID, record->CSID);
            hr = written.hr;
        }
        if (SUCCEEDED(hr) && written.Refused()) {
            RefuseMark(*record, written.stateGone);
            return false;
        }
        // m_bModified is set only when a link was actually inserted; a link that already existed
        // changes nothing.
        if (SUCCEEDED(hr) && !written.inserted.empty())
            m_bModified = true;
    } else {
        CCommand command;
        DBROWCOUNT changed = 0;
        if (SUCCEEDED(hr))
            hr = command.Execute(session, kDeleteLinkSql,
                                 {CDBValue::Integer(m_lIID), CDBValue::Integer(record->CID),
                                  CDBValue::Integer(record->CSID)},
                                 &changed);
        if (SUCCEEDED(hr) && changed > 0)
            m_bModified = true;
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    return true;
}

// The record is taken by value because the PopulateTree call below clears m_TreeData, which would
// free a record passed by pointer. The names are looked up before that refill as well.
void CItemStateTree::RefuseMark(tagTREEDATA record, bool stateGone) {
    const long iid = m_lIID;
    std::string state;
    if (const CChar* attribute = m_pDatabase->m_pCharList->GetCharFromId(record.CID))
        state = attribute->GetCharStateName(record.CSID);
    const CItem* held = m_pDatabase->FindItem(iid);
    const std::string item = held != nullptr ? "'" + held->m_ItemName + "'" : std::string("this item");
    const std::string text =
        stateGone ? DeletedMeanwhileText("the attribute state '" + state + "'",
                                         "the check mark for " + item + " was not stored")
                  : DeletedMeanwhileText("the item " + item, "the check mark for '" + state + "' was not stored");
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    // The tree shows what is stored: without the state, or the item's window
    // without the item.
    m_bRefilled = true;
    if (stateGone) {
        PopulateTree(m_bShowLinks ? 1 : 0);
        LoadItem(iid);
    } else {
        emit ItemDeletedMeanwhile(iid);
    }
}

// Handles one user toggle of item and returns false to make the handler set *result to 1. Example:
// on an unchecked node action is 1 (write); the same toggle again on the same node for the same
// item is skipped. With cascade on, each ancestor up to the root is marked and checked; the root
// is only checked, because MarkItem writes nothing for it.
bool CItemStateTree::HandleTreeCheck(HTREEITEM item) {
    if (item == nullptr)
        return true;
    m_bRefilled = false;
    const int action = GetCheck(item) ? 0 : 1;   // the mark still shows the old state
    if (item == m_hLastItem && action == m_nLastAction && m_lIID == m_lLastIID)
        return true;
    if (!MarkItem(item, action))
        return false;
    if (action == 1 && m_bCascade) {
        for (HTREEITEM ancestor = CTreeCtrl::GetParentItem(item); ancestor != nullptr;
             ancestor = CTreeCtrl::GetParentItem(ancestor)) {
            if (MarkItem(ancestor, 1))
                SetCheck(ancestor, true);
            // The tree was filled again to show what is stored: its nodes are new.
            if (m_bRefilled)
                return false;
        }
    }
    m_hLastItem = item;
    m_nLastAction = action;
    m_lLastIID = m_lIID;
    return true;
}

// The first pass opens pending nodes that lead to the meridian attribute, which can create pending
// nodes among its states; the second pass opens those. Each list of nodes is copied first because
// AddPendingStates erases entries from m_PendingItems.
void CItemStateTree::SelectAllMeridians() {
    CWaitCursor wait;
    ForgetLastCheck();
    // Every place the meridians are shown, those left to open included: the nodes
    // leading to them, then the meridians among their states that lead further.
    for (const bool below : {false, true}) {
        std::vector<HTREEITEM> opening;
        for (HTREEITEM item : m_PendingItems)
            if (const tagTREEDATA* record = GetTreeData(item);
                record != nullptr && (below ? record->CID : record->LinkChar) == kMeridianCharId)
                opening.push_back(item);
        for (HTREEITEM item : opening)
            AddPendingStates(item);
    }
    m_bRefilled = false;
    // A refusal fills the tree again to show what is stored: the walk ends there.
    const auto mark = [this](HTREEITEM node) {
        const bool written = MarkItem(node, 1);
        if (written && !m_bRefilled)
            SetCheck(node, true);
        // Stops the walk on a failure or a refill; a refused state is left unchecked.
        return written && !m_bRefilled;
    };
    for (HTREEITEM item = GetRootItem(); item != nullptr; item = GetNextItem(item)) {
        const tagTREEDATA* record = GetTreeData(item);
        if (record == nullptr)
            continue;
        // A state reached through a meridian state is marked on its own, while a meridian state is
        // marked together with all its ancestors.
        if (record->ParentCID == kMeridianCharId) {
            mark(item);
        } else if (record->CID == kMeridianCharId && mark(item)) {
            for (HTREEITEM ancestor = CTreeCtrl::GetParentItem(item); ancestor != nullptr && !m_bRefilled;
                 ancestor = CTreeCtrl::GetParentItem(ancestor))
                mark(ancestor);
        }
        if (m_bRefilled)
            return;
    }
}

// Adds the record's state to, or removes it from, the attribute's state set in db's attribute
// list; an unknown attribute or a null record is ignored, and the result is always 0.
LRESULT CItemStateTree::RecordChosenState(CItemDatabase* db, WPARAM checked, LPARAM lParam) {
    const auto* record = reinterpret_cast<const tagTREEDATA*>(lParam);
    if (db == nullptr || record == nullptr)
        return 0;
    if (CChar* attribute = db->m_pCharList->GetCharFromId(record->CID)) {
        if (checked != 0)
            attribute->AddState(record->CSID);
        else
            attribute->RemoveState(record->CSID);
    }
    return 0;
}

// --- the user's checks -------------------------------------------------------------

void CItemStateTree::OnClick(NMHDR* /*header*/, LRESULT* result) {
    UINT flags = 0;
    const HTREEITEM item = HitTest(GetMessagePoint(), &flags);
    // Only a click on the checkbox counts; a click on the label just selects the node.
    if (item != nullptr && (flags & TVHT_ONITEMSTATEICON) != 0 && !HandleTreeCheck(item))
        *result = 1;
}

void CItemStateTree::OnKeydown(NMTVKEYDOWN* info, LRESULT* result) {
    // Space toggles the check of the selected node, so it goes through HandleTreeCheck in the same
    // way a click does.
    if (info->wVKey != VK_SPACE)
        return;
    const HTREEITEM item = GetSelectedItem();
    if (item != nullptr && !HandleTreeCheck(item))
        *result = 1;
}
