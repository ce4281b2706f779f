// CItemStateTree: the tree control in which the user checks the attribute states
// that apply to an item. It shows the item database's attributes as a tree that
// grows through state links: one root attribute (the file's top,
// store/item/AttributeTree.h), its states as children, and below every state that links to another
// attribute that attribute's states, to any depth. Every node has a check box and
// carries a tagTREEDATA record.
//
// Two ways of working, chosen by the answer of the parent window (the object given
// to Initialize) to TovricSaveCurRecMsg, which the tree sends while no item is
// bound (wParam 1 checking, 0 unchecking; lParam the node's record):
//  - bound: the answer is an IID; from then on every check and uncheck writes or
//    deletes that item's tblDESCR row at once. The root node writes nothing.
//  - chooser: the answer is 0; nothing is written, the parent records the
//    (attribute, state) pairs itself, asked once for every node that changes.
// With cascade on, checking a node also checks (and writes) every ancestor up to
// the root; unchecking never changes an ancestor.
//
// Contract:
//  - A link that cannot be written is reported (the error records) and its check
//    mark undone; a row that exists already (checking) or is missing (unchecking)
//    is no failure. m_bModified is set only when a row was inserted or deleted.
//  - A check writes its link only where the item and the state are in the file
//    (ReferringRows.h). When another program deleted either since the tree was
//    shown, the check is refused in words ("Another program deleted ... so the
//    check mark for ... was not stored.") and nothing more is written (no
//    ancestor); then the tree shows what is stored: filled again without a state
//    that is gone, or, for an item that is gone, ItemDeletedMeanwhile tells the
//    window, which shows its items as stored.
//  - The memory that swallows a repeated check request (same node, same action,
//    same IID) belongs to each tree and is forgotten whenever the tree changes
//    check marks itself (filling, loading an item, UncheckAll, SelectAllMeridians),
//    so a node checked again after such a change is always handled.
//  - Filling stops a branch at a link to a missing attribute and at a link that
//    leads back to an attribute on its own path (a cycle); the rest of the tree
//    is filled. A file whose tree another program broke (attributes beside the
//    top, circles of parents or of links, parents or links the file lacks) is
//    shown as it is, hung on its top, and one box per fill names what is wrong
//    ("Attribute data structure is damaged: ..."); damage met later, opening a
//    node, is named then when the fill named none.
//  - Each attribute's states are read and added once, below the first node in
//    pre-order that leads to it; every later node leading to it shows that it
//    opens and adds them (read as the file has them then) when the user opens it.
//    So filling costs one read and one node per state of the file, however many
//    paths lead to an attribute; LoadItem finds the first node of a state, which
//    is always there. Walks over the check marks see the nodes added so far;
//    SelectAllMeridians first opens the nodes left to open that lead to the
//    meridians.
//  - The tree owns the node records; the parent may read them only during the
//    message. Without a database every operation does nothing and returns 0.
#pragma once

#include "platform/base/Types.h"
#include "widgets/ImageList.h"
#include "widgets/TreeCtrlEx.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CItemDatabase;
class CSession;

// The record of one node: five signed 32-bit fields.
struct tagTREEDATA {
    std::int32_t CID;        // the node's attribute
    std::int32_t CSID;       // the node's state; 0 for the root node
    std::int32_t LinkChar;   // the attribute this state leads to (0: none); the root: its own CID
    std::int32_t ParentCID;  // the attribute whose state leads here; 0 on the root attribute's level
    std::int32_t Spare;      // always -1
};
static_assert(sizeof(tagTREEDATA) == 20);

// The attribute whose states are the meridians.
inline constexpr long kMeridianCharId = 9;
// The attribute of the user's own states (shown with their own picture).
inline constexpr long kUserStatesCharId = 30;

class CItemStateTree : public CTreeCtrlEx {
    Q_OBJECT
public:
    // Node pictures of bitmap 687.
    enum { kImageAttribute = 3, kImageState = 4, kImageUserState = 5 };

    explicit CItemStateTree(QWidget* parent = nullptr);
    ~CItemStateTree() override;

    // Binds database and parent, empties every attribute's chosen states, sets
    // pictures, styles and font, and fills the tree without links shown.
    void Initialize(CItemDatabase* db, QObject* parent, int cascade);
    // Refills the whole tree; with `showLinks` a linking state shows "    (linked
    // to: <attribute>)". The result of the last read; 0 for an empty database.
    HRESULT PopulateTree(int showLinks);
    // Binds `iid`, clears every mark and checks the states the item has (the
    // first node of each in pre-order); writes nothing.
    HRESULT LoadItem(long iid);
    HRESULT ReLoadItem() { return LoadItem(m_lIID); }
    void SetIID(long iid) { m_lIID = iid; }
    long GetIID() const { return m_lIID; }
    void UncheckAll();
    bool IsAnyNodeChecked();
    // Checks (and writes) every state of the meridian attribute and every state
    // of an attribute a meridian leads to, in every branch where they appear (the
    // nodes leading to the meridians that were left to open are opened first);
    // a meridian also checks its ancestors.
    void SelectAllMeridians();

    // What a chooser's parent does with TovricSaveCurRecMsg: adds the node's state
    // to its attribute's chosen states (`checked` not 0) or removes it. A record
    // of an unknown attribute, or none, changes nothing. The answer is always 0.
    static LRESULT RecordChosenState(CItemDatabase* db, WPARAM checked, LPARAM record);

    // Set when a link row was inserted or deleted.
    bool m_bModified = false;

signals:
    // A check was refused because another program deleted the bound item.
    void ItemDeletedMeanwhile(long iid);

protected:
    CTreeCursor AddItem(const char* text, int image, int selectedImage, HTREEITEM parent);
    // The next node in pre-order; null after the last.
    using CTreeCtrlEx::GetNextItem;
    HTREEITEM GetNextItem(HTREEITEM item);
    const tagTREEDATA* GetTreeData(HTREEITEM item) const;
    // Writes (or, for a chooser, reports) one node's link. False when the link
    // could not be written: the error is shown and the mark must not change.
    bool MarkItem(HTREEITEM item, int checked);
    void CheckItem(long cid, long csid);
    // The user is toggling `item`, which still shows its old mark. False when
    // the toggle must not happen.
    bool HandleTreeCheck(HTREEITEM item);
    // Adds the states of attribute `cid` below `node`, and below each state the
    // states of the attribute it leads to, depth first (on a stack of its own, not
    // the thread's), or, where another node shows an attribute's states already,
    // lets that node open to them later. Each statement is prepared once a fill.
    HRESULT RecursiveAddBranch(HTREEITEM node, long cid, long linkingCid);
    void ClearTreeDataList();
    void OnClick(NMHDR* header, LRESULT* result);
    void OnKeydown(NMTVKEYDOWN* info, LRESULT* result);

private:
    tagTREEDATA* NewTreeData(long cid, long csid, long linkChar, long parentCid);
    void ForgetLastCheck() { m_hLastItem = nullptr; }
    // Says why the check of `record` was refused and shows what is stored.
    void RefuseMark(tagTREEDATA record, bool stateGone);
    // Names what is wrong with the file's tree in one box, once a fill.
    void TellFaults(const CSession& session);
    struct BranchReader;
    struct BranchLevel;
    HRESULT AddBranch(BranchReader& reader, HTREEITEM node, long cid, long linkingCid);
    // Reads attribute `cid`, reached through `node`: a damaged link (ends there), a node
    // left to open later, or a new level of its states on `levels`.
    HRESULT ReachAttribute(BranchReader& reader, std::vector<BranchLevel>& levels, HTREEITEM node, long cid,
                           long linkingCid);
    HRESULT OpenLevel(BranchReader& reader, std::vector<BranchLevel>& levels, HTREEITEM node, long cid,
                      long linkingCid);
    // Adds the states of the levels, and of the levels they open, until none is left.
    void AddLevels(BranchReader& reader, std::vector<BranchLevel>& levels);
    // A node left to open later gets its states.
    void OnItemExpanded(HTREEITEM item);
    void AddPendingStates(HTREEITEM item);

    CImageList m_NormalImages;
    CImageList m_StateImages;
    std::unordered_map<long, std::string> m_CharNames;   // the attributes read, by CID
    std::vector<std::unique_ptr<tagTREEDATA>> m_TreeData;
    std::unordered_set<long> m_BranchPath;   // the attributes from the root to the branch being filled
    std::unordered_map<long, std::size_t> m_BuiltStates;   // attributes added, with their number of states
    std::unordered_set<HTREEITEM> m_PendingItems;          // nodes whose states are added when opened
    long m_lIID = 0;
    bool m_bShowLinks = false;
    bool m_bCascade = false;
    bool m_bFaultsTold = false;   // the faults of the file were named this fill
    bool m_bDamageMet = false;    // a link to a missing attribute or back up the path was met
    CItemDatabase* m_pDatabase = nullptr;
    QPointer<QObject> m_pParent;

    // The tree was filled again (or its item left) while a check was handled.
    bool m_bRefilled = false;
    // The last check request handled.
    HTREEITEM m_hLastItem = nullptr;
    int m_nLastAction = -1;
    long m_lLastIID = 0;
};
