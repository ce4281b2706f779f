// CItemModel: one item database wrapped as a document model for the programs - a
// presentation model (views observe it, commands run on it) and an item database
// at once. On top of the database it keeps the attribute tree, two settings of the
// ini file (section "Item": "ItemId", "AudioEnable"), creates attribute states with
// their tree nodes, and runs the merge of item databases (ItemMerge.cpp).
//
// The attribute tree: the root stands for the top attribute (the file's one
// attribute under none: store/item/AttributeTree.h); below it hang its states, and below a state that leads to
// another attribute (LinkChar) the states of that attribute, to any depth. A state
// that leads back to an attribute already on its path from the root stays a leaf,
// so a cycle in the data ends the branch. An attribute's states are built at once
// only below the first node, in depth-first order, that leads to it; any later node
// leading to it is pending (CAttributeTreeNode::m_bPending) and builds them when it
// is opened (ExpandAttributeNode). So a tree costs nodes in proportion to the file's
// states, not to the number of paths through them (which doubles with every level
// of attributes reached twice), and the first node of every state in depth-first
// order, the one the searches for a node find, is always built. Node identifiers
// come from a counter that only grows for the model's life, so they (and the keys of
// the search conditions made from nodes) stay unique across rebuilds.
//
// Contract:
//  - InitModel opens a file (with OpenDatabase's messages and file dialog), takes
//    the item count and rebuilds the tree; only then is the model valid. A failed
//    InitModel leaves the model invalid and the previous path in m_strPath; when
//    the previous file is open again its items and attributes may be new objects
//    (read again after the new file failed half-way), so callers show them anew.
//  - The tree root is never null; without attributes it is an empty root. A file
//    whose tree another program broke is shown as it is, hung on its top, and
//    AttributeTreeFaults names what is wrong (empty for a sound tree).
//  - A rebuild frees the nodes of the tree of before only after AttributeTreeRebuilt
//    has run with the new tree in place, so that views showing nodes can let go of
//    them first.
//  - Construction reads the settings (making the ini file when missing);
//    destruction drops the tree and the search conditions and writes the settings.
#pragma once

#include "platform/base/Types.h"
#include "platform/mvc/MvcPresentationModel_T.h"
#include "platform/mvc/MvcVisualPart.h"
#include "store/core/IniPrefs.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/ItemDatabase.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// Registered when the library loads: the attribute-state tree asks its parent
// window with it for the item to which a changed check mark belongs.
extern const UINT TovricSaveCurRecMsg;

class CItemModel : public MvcPresentationModel_T<MvcVisualPart>, public CItemDatabase, protected CIniPrefs {
public:
    CItemModel();
    ~CItemModel() override;

    // `path` may be empty: then the ini file names the database.
    bool InitModel(const std::string& path);
    // The same for a file from outside that is only read, the source of an import
    // or of an export's item list (OpenOutsideDatabase): no file dialog, no second
    // try; false after saying, once, what is wrong with the file (and `unchanged`,
    // what stays as it was, when given).
    bool InitOutsideModel(const std::string& path, const std::string& unchanged = {});
    // The same for a file the user chose to work on (OpenChosenDatabase): opened
    // for writing, one message when it fails and no file dialog.
    bool InitChosenModel(const std::string& path);
    bool IsValid() const { return m_bValid; }

    // Rebuilds the tree from the attributes in memory; always 0. The nodes of the
    // tree of before are freed only after AttributeTreeRebuilt has run.
    long LoadAttributeTree();
    // Adds the states of `attribute` below `node`, and below each the states of the
    // attribute it leads to where no node of the tree has them yet (elsewhere the
    // node is left pending); always 0.
    long RecursiveAddBranch(CAttributeTreeNode* node, CChar* attribute, long parentCid);
    // Builds the states below a pending node (as the attributes are now) and no
    // longer counts it pending; the node's first child, null for none. Every view
    // that opens a node whose HasChildNodes() says so calls this first.
    CAttributeTreeNode* ExpandAttributeNode(CAttributeTreeNode* node);
    // The first node below the root, in depth-first order, with that CID and CSID
    // (CSID 0 for the one-argument form); null when none. Never the root itself.
    CAttributeTreeNode* FindAttributeTreeNode(long cid, long csid) const;
    CAttributeTreeNode* FindAttributeTreeNode(long cid) const { return FindAttributeTreeNode(cid, 0); }
    CAttributeTreeNode* GetAttributeTree() const { return m_pAttributeTree.get(); }
    // What is wrong with the attributes the tree was built from last, in words for
    // one box (store/item/AttributeTree.h); empty when nothing is.
    const std::string& AttributeTreeFaults() const { return m_strTreeFaults; }

    // The states of attribute `cid` that the file holds and memory lacks (another
    // program added them since the states were read), appended with their tree
    // nodes as CreateAttributeState hangs them; none when the read failed (shown).
    std::vector<CCharState*> ReadNewAttributeStates(long cid);
    // A new state of attribute `cid` named `name` (trimmed), with its tree node
    // under the first node that leads to `cid` when there is one. Null without a
    // message when the database is closed, the name is blank, the attribute is
    // unknown or the insert is refused.
    CCharState* CreateAttributeState(long cid, const std::string& name);

    // IID of the first item of the database's list whose name is `name`
    // (ItemNameKey); 0 for none or a null database. A walk of the list: the file
    // finds a name in a few seeks (ReadItemsNamed).
    static long GetIID(CItemDatabase* db, const std::string& name);
    // Deletes every link row of one item, errors shown; false for a null model or
    // a failed statement.
    static bool ClearDescr(CItemModel* model, long iid);

    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    bool IsModified() const override { return m_bModified; }
    bool ReadPersistentData();
    bool WritePersistentData();

    // The merge of item databases (ItemMerge.cpp). Items are the same in both files
    // only when their names are one name (ItemNameKey); attributes and states only
    // when they are one name in one place of the tree (AttributeMatch.h), and each
    // item link goes to the destination's state its state is, or is left out. The
    // destination is taken as its file holds it when the merge runs: each item as
    // its rows are stored, read in the batch that merges it.
    //
    // Merges `items` (items of `source`) into `dest`: the attributes and states
    // that match none of `dest`'s first when `mergeAttributes`, each under a
    // number of its own (with `userStatesOnly`, the favourites exchange, only the
    // favourites folders and no other attribute), then item by item, each item with its links whole or
    // not at all, committed in batches of up to 100 items or 250 ms, with the
    // progress window (repainted, and its Stop button seen, once per batch) and
    // ending with the summary box. An item whose name `dest` lacks is added, under
    // its own IID unless `dest` holds an item with that IID (then under a new one);
    // an item `dest` holds by name is updated where it differs from the source's
    // (its links other than its favourites folders' cleared first when
    // `clearLinks` and they differ), else left as it was; or, with `keepHeldItems`, keeps its
    // fields and links and is only linked to the source's favourites folders it is
    // in. An item without a name (blank), or whose destination item an earlier item
    // of the merge took, is refused. An item whose fields, link clearing or links
    // cannot be written counts as an error and is left out whole; so do the items
    // of a batch whose commit fails. An import that merges attributes is refused
    // whole, in one box, before anything is written when they would make the
    // destination's attribute tree endless (a cycle of links the destination does
    // not have on its own, AttributeGraph.h); its summary tells how many attributes
    // and states it added and matched, when there are any, and how many links were
    // left out for want of their state. False only
    // when source or destination is unusable (a closed source shows "Source item
    // database error."), for such a refused import, or when an export's new file
    // cannot take its place (below).
    static bool MergeDatabase(CItemModel* source, CItemModel* dest, CItemList* items, bool isExport,
                              bool mergeAttributes, bool clearLinks, bool userStatesOnly,
                              bool keepHeldItems = false);
    // Copies the attribute rows that match none of the destination's
    // (AttributeMatch.h), each under a number of its own. True.
    static bool MergeCHAR(CItemModel* source, CItemModel* dest);
    // Copies the state rows (only attribute 30's when `userStatesOnly`) that match
    // none of the destination's, of attributes it holds, each under a number of its
    // own; a state it holds stays as it is. False after a database failure (shown).
    static bool MergeCS(CItemModel* source, CItemModel* dest, bool userStatesOnly);
    // Copies the link rows of one item onto `destIid`, each onto the destination's
    // state its state matches (none: left out); links held are passed over.
    // False when the rows cannot be read (silently) or written (shown).
    static bool MergeDescr(CItemModel* source, CItemModel* dest, long sourceIid, long destIid);
    // Asks for a new file (in "export" below the application folder), copies the
    // template under a work name beside it and opens that in `dest`. Refuses a file
    // that is, by its real path, the current database or any database this program
    // holds open. The work file takes the chosen file's place when a MergeDatabase
    // into `dest` ends (at the end of its list or at Stop) with every commit taken;
    // until then the chosen file stays as it was. The work file is dropped by a
    // merge that cannot run, by one whose file refused a commit (with "There was an
    // error creating the new database file.") and by closing `dest` first.
    static bool CreateNewDatabase(CItemModel* current, CItemModel* dest, const std::string& suggestedName);

    // The item export and import dialogs on this model, run through the installed
    // IItemDialogs (ItemDialogs.h). `showOptions` 1 lets the user decide whether
    // the attribute-state tree goes along (the item editor), 0 always takes it
    // (the main program). ExportItems: false only when the dialog ended with
    // Cancel. ImportItems: the last import's result, 0 when none ran (however the
    // dialog ended, since an import has changed this database); when one ran, the
    // item count is taken again and the tree rebuilt.
    bool ExportItems(int showOptions);
    int ImportItems(int showOptions);
    // Said after the refusal of a file chosen to import from, in the same box.
    static constexpr const char* kNothingImportedText =
        "Nothing was imported; the item database in use is as it was.";

    // Also drops the work file of an export that has not been finished.
    void CloseDatabase(bool writeIni) override;

    // The search result for the views; this model shows nothing.
    HRESULT LoadSqlItems(const std::string& sql, CAttributeTreeNode* node) override;

    int m_nItemCount = 0;     // items loaded, taken after each successful open
    long m_nNodeCounter = 0;  // the next node identifier
    int m_nItemId = 0;        // ini "Item" / "ItemId"
    int m_nAudioEnable = 0;   // ini "Item" / "AudioEnable"
    bool m_bValid = false;
    bool m_bModified = false;

protected:
    // Runs once the new tree is in place, while the nodes of the tree of before
    // still live: whoever holds nodes of that tree lets go of them here.
    virtual void AttributeTreeRebuilt() {}

private:
    void BuildAttributeTree();
    CAttributeTreeNode* NewNode(CAttributeTreeNode* parent, long cid, long csid, long linkChar, long parentCid,
                                const std::string& text);
    // The first node below the root whose LinkChar is `cid`.
    CAttributeTreeNode* FindLinkNode(long cid) const;
    // The state's node below the node that leads to its attribute, when there is one.
    void HangStateNode(const CCharState& state);
    // After an open: a valid model with its count and tree, or, for a failure, an
    // invalid one with `keptPath` back as its path.
    bool TakeOpened(HRESULT hr, const std::string& keptPath);

    // The export in progress (CreateNewDatabase): the file chosen, which the open
    // work file replaces when the export finishes; empty when none.
    void DropExport();
    bool FinishExport();
    std::string m_strExportTarget;

    std::unique_ptr<CAttributeTreeNode> m_pAttributeTree;
    std::string m_strTreeFaults;
    // The attributes whose states hang below some node of the tree.
    std::unordered_set<long> m_BuiltAttributes;
};
