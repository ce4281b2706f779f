#include "store/item/ItemModel.h"

#include "store/item/AttributeTree.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/WindowMessages.h"
#include "store/item/ItemDialogs.h"

#include <QRect>

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

const UINT TovricSaveCurRecMsg = RegisterWindowMessage("TovricSaveCurRecMsg");

namespace {

constexpr const char* kItemSection = "Item";
constexpr const char* kItemIdKey = "ItemId";
constexpr const char* kAudioEnableKey = "AudioEnable";

// The attributes on the path from the root down to `node`, its own included: a
// state leading to one of them would repeat the branch without end.
std::unordered_set<long> AttributesOnPath(const CAttributeTreeNode* node) {
    std::unordered_set<long> path;
    for (; node != nullptr; node = node->GetParentNode())
        path.insert(node->m_CID);
    return path;
}

bool HasStates(const CChar& attribute) {
    for (const CCharState* state : attribute.m_States)
        if (state != nullptr)
            return true;
    return false;
}

}  // namespace

CItemModel::CItemModel() : m_pAttributeTree(std::make_unique<CAttributeTreeNode>()) {
    SetBounds(QRect(0, 0, 5000, 5000));
    ReadPersistentData();
}

CItemModel::~CItemModel() {
    // Commands in the histories may reach into this model's members.
    GetOwnTransactionModel().Clear();
    m_pAttributeTree.reset();
    m_IdentMap.RemoveAll();
    DropExport();
    WritePersistentData();
}

HRESULT CItemModel::LoadSqlItems(const std::string& /*sql*/, CAttributeTreeNode* /*node*/) {
    return 0;
}

// --- opening ------------------------------------------------------------------------

bool CItemModel::InitModel(const std::string& path) {
    const std::string keptPath = m_strPath;
    m_bValid = false;
    HRESULT hr = OpenDatabase(path);
    if (hr == DB_E_NOTABLE) {
        // The file opened but a table is missing: one more file, once.
        const std::string chosen = FileDialog();
        if (!chosen.empty())
            hr = OpenDatabase(chosen);
    }
    return TakeOpened(hr, keptPath);
}

bool CItemModel::InitOutsideModel(const std::string& path, const std::string& unchanged) {
    const std::string keptPath = m_strPath;
    m_bValid = false;
    return TakeOpened(OpenOutsideDatabase(path, unchanged), keptPath);
}

bool CItemModel::InitChosenModel(const std::string& path) {
    const std::string keptPath = m_strPath;
    m_bValid = false;
    return TakeOpened(OpenChosenDatabase(path), keptPath);
}

bool CItemModel::TakeOpened(HRESULT hr, const std::string& keptPath) {
    if (FAILED(hr)) {
        m_strPath = keptPath;
        // A file that failed half-way through its read was read in the place of the
        // open one, which has been read again since: the tree follows its attributes.
        if (IsOpen() && WasReadAgain()) {
            m_nItemCount = GetItemCount();
            LoadAttributeTree();
        }
        return false;
    }
    m_nItemCount = GetItemCount();
    LoadAttributeTree();
    m_bValid = true;
    return true;
}

// --- export and import ------------------------------------------------------------

bool CItemModel::ExportItems(int showOptions) {
    IItemDialogs* dialogs = GetItemDialogs();
    return dialogs != nullptr && dialogs->RunExport(*this, showOptions);
}

int CItemModel::ImportItems(int showOptions) {
    IItemDialogs* dialogs = GetItemDialogs();
    const int result = dialogs != nullptr ? dialogs->RunImport(*this, showOptions) : 0;
    // An import changes this database however the dialog is left, Escape included.
    if (result != 0) {
        m_nItemCount = GetItemCount();
        LoadAttributeTree();
    }
    return result;
}

// --- the attribute tree -------------------------------------------------------------

CAttributeTreeNode* CItemModel::NewNode(CAttributeTreeNode* parent, long cid, long csid, long linkChar,
                                        long parentCid, const std::string& text) {
    auto node = std::unique_ptr<CAttributeTreeNode>(new (std::nothrow) CAttributeTreeNode);
    if (node == nullptr || !parent->AddChild(node.get()))
        return nullptr;
    node->m_nNodeId = m_nNodeCounter++;
    node->m_CID = cid;
    node->m_CSID = csid;
    node->m_LinkChar = linkChar;
    node->m_ParentCID = parentCid;
    node->m_strText = text;
    return node.release();   // owned by its parent now
}

long CItemModel::LoadAttributeTree() {
    // The tree of before stays whole until whoever showed its nodes has let go of
    // them and taken the new tree instead.
    const std::unique_ptr<CAttributeTreeNode> before =
        std::exchange(m_pAttributeTree, std::make_unique<CAttributeTreeNode>());
    m_BuiltAttributes.clear();
    BuildAttributeTree();
    AttributeTreeRebuilt();
    return 0;
}

void CItemModel::BuildAttributeTree() {
    m_strTreeFaults = DescribeTreeFaults(AttributeTreeRowsOf(*m_pCharList));
    CChar* top = TreeTop(*m_pCharList);
    if (top == nullptr)
        return;
    CAttributeTreeNode* root = m_pAttributeTree.get();
    root->m_nNodeId = m_nNodeCounter++;
    root->m_CID = top->m_CID;
    root->m_LinkChar = top->m_CID;
    root->m_ParentCID = 0;
    root->m_CSID = 0;
    root->m_strText = top->m_CharName;
    RecursiveAddBranch(root, top, 0);
}

long CItemModel::RecursiveAddBranch(CAttributeTreeNode* node, CChar* attribute, long parentCid) {
    if (node == nullptr || attribute == nullptr)
        return 0;
    // Each attribute's states are built once, where the walk in depth-first order
    // first reaches it; every later node that leads to it builds them when opened.
    // So the first node of each state in that order - the one every search for a
    // node finds - is built at once, and the tree costs nodes in proportion to the
    // states, however many paths lead to an attribute. The walk keeps its own
    // stack: a long chain of attributes must not exhaust the thread's.
    std::unordered_map<long, CChar*> attributes;
    for (CChar* held : *m_pCharList)
        if (held != nullptr)
            attributes.emplace(held->m_CID, held);
    struct Branch {
        CAttributeTreeNode* node;
        const CChar* attribute;
        long parentCid;
        POSITION next;
    };
    std::vector<Branch> branches;
    std::unordered_set<long> onPath = AttributesOnPath(node);
    const auto open = [&](CAttributeTreeNode* at, const CChar* opened, long linking) {
        branches.push_back({at, opened, linking, opened->m_States.GetHeadPosition()});
        onPath.insert(opened->m_CID);
        m_BuiltAttributes.insert(opened->m_CID);
    };
    open(node, attribute, parentCid);
    while (!branches.empty()) {
        Branch& branch = branches.back();
        if (branch.next == nullptr) {
            onPath.erase(branch.attribute->m_CID);
            branches.pop_back();
            continue;
        }
        const CCharState* state = branch.attribute->m_States.GetNext(branch.next);
        if (state == nullptr)
            continue;
        const long cid = branch.attribute->m_CID;
        CAttributeTreeNode* child =
            NewNode(branch.node, cid, state->m_CSID, state->m_LinkChar, branch.parentCid, state->m_CharStateName);
        if (child == nullptr || state->m_LinkChar == 0)
            continue;
        const auto linked = attributes.find(state->m_LinkChar);
        if (linked == attributes.end() || onPath.count(linked->first) != 0 || !HasStates(*linked->second))
            continue;
        if (m_BuiltAttributes.count(linked->first) != 0)
            child->m_bPending = true;
        else
            open(child, linked->second, cid);
    }
    return 0;
}

CAttributeTreeNode* CItemModel::ExpandAttributeNode(CAttributeTreeNode* node) {
    if (node == nullptr)
        return nullptr;
    if (node->m_bPending) {
        node->m_bPending = false;
        // Reached on a path of its own, the attribute is built here as the whole
        // tree would have it, each node below leading on to an attribute built
        // before waiting in turn for its own opening.
        CChar* linked = IsOpen() ? m_pCharList->GetCharFromId(node->m_LinkChar) : nullptr;
        if (linked != nullptr && AttributesOnPath(node).count(linked->m_CID) == 0)
            RecursiveAddBranch(node, linked, node->m_CID);
    }
    return node->GetFirstChildNode();
}

CAttributeTreeNode* CItemModel::FindAttributeTreeNode(long cid, long csid) const {
    const CAttributeTreeNode* root = m_pAttributeTree.get();
    for (CAttributeTreeNode* node = root->GetFirstChildNode(); node != nullptr; node = node->GetNextNode(root))
        if (node->m_CID == cid && node->m_CSID == csid)
            return node;
    return nullptr;
}

CAttributeTreeNode* CItemModel::FindLinkNode(long cid) const {
    const CAttributeTreeNode* root = m_pAttributeTree.get();
    for (CAttributeTreeNode* node = root->GetFirstChildNode(); node != nullptr; node = node->GetNextNode(root))
        if (node->m_LinkChar == cid)
            return node;
    return nullptr;
}

CCharState* CItemModel::CreateAttributeState(long cid, const std::string& name) {
    if (!IsOpen())
        return nullptr;
    const std::string trimmed = Trim(name);
    if (trimmed.empty())
        return nullptr;
    CChar* attribute = m_pCharList->GetCharFromId(cid);
    if (attribute == nullptr)
        return nullptr;
    CCharState* state = attribute->CreateNewState(this, trimmed);
    if (state == nullptr)
        return nullptr;
    HangStateNode(*state);
    return state;
}

void CItemModel::HangStateNode(const CCharState& state) {
    // A state hangs where the attribute's states hang: below the node that leads to
    // the attribute. Its text is the name as stored, as a rebuilt tree has it. A
    // node that has not built its states yet takes it with them when opened.
    if (CAttributeTreeNode* link = FindLinkNode(state.m_CID); link != nullptr && !link->m_bPending)
        NewNode(link, state.m_CID, state.m_CSID, 0, link->m_CID, state.m_CharStateName);
}

std::vector<CCharState*> CItemModel::ReadNewAttributeStates(long cid) {
    std::vector<CCharState*> added;
    CChar* attribute = IsOpen() ? m_pCharList->GetCharFromId(cid) : nullptr;
    if (attribute == nullptr)
        return added;
    std::vector<long> known;
    for (const CCharState* state : attribute->m_States)
        known.push_back(state->m_CSID);
    if (!attribute->m_States.UpdateCharStates(this, cid))
        return added;
    for (CCharState* state : attribute->m_States)
        if (std::find(known.begin(), known.end(), state->m_CSID) == known.end()) {
            HangStateNode(*state);
            added.push_back(state);
        }
    return added;
}

// --- links and names ----------------------------------------------------------------

long CItemModel::GetIID(CItemDatabase* db, const std::string& name) {
    return db != nullptr ? db->m_ItemList.GetIIDFromName(name) : 0;
}

bool CItemModel::ClearDescr(CItemModel* model, long iid) {
    if (model == nullptr)
        return false;
    return SUCCEEDED(model->ExecuteSQL("DELETE FROM tblDESCR WHERE IID = ?;", {CDBValue::Integer(iid)}, true));
}

// --- settings -----------------------------------------------------------------------

bool CItemModel::ReadPersistentData() {
    CWaitCursor wait;
    if (!CreateIniFile())
        return false;
    m_nItemId = ReadPrefW32(kItemSection, kItemIdKey, m_nItemId);
    m_nAudioEnable = ReadPrefW32(kItemSection, kAudioEnableKey, m_nAudioEnable);
    SetModifiedFlag(false);
    return true;
}

bool CItemModel::WritePersistentData() {
    CWaitCursor wait;
    if (!CreateIniFile())
        return false;
    const bool itemId = WritePrefW32(kItemSection, kItemIdKey, m_nItemId);
    const bool audio = WritePrefW32(kItemSection, kAudioEnableKey, m_nAudioEnable);
    SetModifiedFlag(false);
    return itemId && audio;
}
