// CItemDatabase: the item database, one file (by default item.mdb, path under the ini
// key ItemDbPath) with the items (tblITEM), the attributes and their states (tblCHAR,
// tblCS), the links between them (tblDESCR) and a revision history. The base class
// finds, opens and validates the file; this class adds the item-database checks
// (the Item table opens and a revision row says exactly "4.0"), keeps every item and
// attribute in memory while the file is open, and adds and changes items and
// attributes.
//
// Contract:
//  - Items and attributes in memory always belong to the open file: they are loaded
//    by OpenDatabase, emptied by CloseDatabase, and a later open of another file
//    replaces them only once that file opened and validated.
//  - The item list holds the map's items in name order as loaded (items added later
//    at the end) and never an item the map has freed.
//  - Writers touch memory only after the database took the change; every value goes
//    into SQL as a bound parameter. An insert the database refuses as a duplicate
//    (DB_E_INTEGRITYVIOLATION) is returned without a message; other failures are shown
//    with the OLE DB error records and returned. An item name taken by another item
//    in any letter case ("äpfel" for "Äpfel") is such a duplicate, for an insert and
//    a rename alike (ItemNameClaim.h). A file opened for writing keeps its items'
//    name keys: an open adds the key's columns and indexes to a file that lacks
//    them and keys the rows another program wrote, as each writer's claim does.
//  - Messages and the one file-dialog retry of OpenDatabase are shown from inside,
//    one message for what is wrong with a file (the version message only when the
//    version is what is wrong);
//    results are codes (negative = failure) as well.
//  - A file is read only after its shape is checked (CheckTableShapes): its tables
//    are tables, not views, with the columns the records read, items, attributes
//    and states keyed by an INTEGER PRIMARY KEY, and no column read with a
//    collation this program lacks. Every open reads it
//    with a bound on the length of a text (kMaxItemValueBytes), and the item load
//    offers Cancel. A load that fails or is cancelled leaves nothing half-read: the
//    file is closed and the database open before is read again.
//  - The search conditions (ItemSearch.cpp) belong to the object, not to the file:
//    they outlive closing and reopening and go only when dropped or cleared.
#pragma once

#include "platform/base/Map.h"
#include "platform/base/Types.h"
#include "store/core/AbstractDatabase.h"
#include "store/item/Char.h"
#include "store/item/IdentCond.h"
#include "store/item/Item.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IRecordsetFields;
class CAttributeTreeNode;

// The longest text an item database is read with, in bytes: far above its widest
// column (notes of 12,286 characters, at most 4 bytes each). A longer value is no
// item's text; reading it fails before it is taken into memory.
inline constexpr int kMaxItemValueBytes = 1 << 20;

class CItemDatabase : public CAbstractDatabase {
public:
    CItemDatabase();
    ~CItemDatabase() override;

    // 1 when the user cancels, E_FAIL after a message, else the open's code.
    HRESULT NewDatabase() override;
    // Opens, validates, loads the attributes and the items (with the progress window);
    // the items' load code: 0, or DB_S_ENDOFROWSET for an empty item table.
    HRESULT OpenDatabase(std::string path) override;
    // Opens a file from outside that is only read (the source of an import or of an
    // export's item list) and loads it: once, for reading only, without the file
    // dialog of OpenDatabase and without repairing the file. What is wrong with a
    // file that fails has been said, once, in a box that ends with `unchanged`
    // (what stays as it was) when that is given; nothing of it stays open.
    HRESULT OpenOutsideDatabase(const std::string& path, const std::string& unchanged = {});
    // Reads and checks a file the user chose to open in place of this database, as
    // OpenOutsideDatabase does, before anything of the database in use goes: false
    // after the one box that says what is wrong with the file and that the
    // database in use stays open. Nothing of the file stays open.
    bool CheckChosenFile(const std::string& path) const;
    // Opens a file the user chose to work on (the item editor's Open and New): as
    // OpenDatabase, but a file that fails is refused with one message that says
    // what is wrong with it, and no other file is asked for; the database open
    // before stays open.
    HRESULT OpenChosenDatabase(const std::string& path);
    // After a failed open: whether the file open before was read again (its items
    // and attributes are new objects then), because the new file failed half-way.
    bool WasReadAgain() const { return m_bReadAgain; }
    bool IsValidDatabase(CDataSource& dataSource) override;
    // The base close, then frees the items and attributes in memory.
    void CloseDatabase(bool writeIni) override;

    // Reloads every item: "SELECT * FROM tblITEM ORDER BY ItemName COLLATE NOCASEU;".
    // `cancelable`: the progress window offers Cancel, which fails the load with
    // DB_E_CANCELED.
    HRESULT LoadItems(bool cancelable = false);
    bool ReloadChars();
    // Memory is a copy of the file, made current before it decides anything: when
    // another connection (another program, or a second window of this one)
    // committed to the file since the items were read (PRAGMA data_version), the
    // attributes and the items are read again. The items in place: one the file
    // still holds stays the same object with the stored values (and its marks), and
    // one it lost leaves the map and the list but is freed only by the next
    // LoadItems or the close. S_FALSE: memory was current; S_OK: read again; else
    // the failure (shown), with what could be read.
    HRESULT ReadAgainIfChanged();
    bool UpdateCharList();
    bool UpdateItemList() { return true; }

    int GetItemCount() const { return m_ItemMap.GetCount(); }
    // Walk over the item map in map order; null when there are no items.
    POSITION GetFirstItemPos() const { return m_ItemMap.GetStartPosition(); }
    void GetNextItem(POSITION& pos, long& iid, CItem*& item) const { m_ItemMap.GetNextAssoc(pos, iid, item); }
    CItem* FindItem(long iid) const { return m_ItemMap.FindItem(iid); }
    // The item as the file holds it now, whatever the copy in memory says (another
    // program may have changed it since it was read): S_OK with `item` filled,
    // S_FALSE when the file holds no item `iid`, or the read's failure (shown).
    HRESULT ReadStoredItem(long iid, CItem& item) const;

    HRESULT UpdateItem(long iid, const std::string& itemName, const std::string& notes,
                       const std::string& alternateName, float relevance, const std::string& references,
                       const std::string& helpURL, const std::string& audioRef);
    // See CItemMap::UpdateItemFields: only the fields that differ from the row as
    // read are written.
    HRESULT UpdateItemFields(const CItem& stored, const CItem& wanted) {
        return m_ItemMap.UpdateItemFields(this, stored, wanted);
    }
    // Inserts a row for `item` (name trimmed in the caller's object too, texts cut to
    // their widths; IID 0 gets a new one, written back into `item`) and keeps a copy:
    // 1; DB_E_INTEGRITYVIOLATION silently; E_FAIL closed, E_INVALIDARG for null.
    // `read`: what the caller knows of the name (a batch of an import that found it
    // free in the transaction that runs spares the claim its look-up).
    HRESULT AddNewItem(CItem* item, NameRead read = NameRead::NotRead);
    // Runs the new-item wizard of the installed IItemDialogs (ItemDialogs.h) for
    // `item`, which the caller keeps, and tells the user the outcome: true when the
    // item row went in (its links perhaps not all), false when the wizard was
    // cancelled or nothing was stored.
    bool NewItemWizard(CItem* item);
    // Takes the item out of the list and the map and frees it; no table is touched.
    void DeleteItem(long iid);

    // Inserts a tblCHAR row with the attribute's own CID and keeps a copy: 1; 0 when
    // no session opens; DB_E_INTEGRITYVIOLATION silently; DB_E_NOTFOUND silently when
    // the file lacks its parent attribute (ReferringRows.h); E_FAIL, E_INVALIDARG.
    HRESULT AddNewChar(const CChar* attribute);
    // Writes the attribute's tblCHAR row; the statement's result.
    HRESULT UpdateChar(const CChar* attribute);
    // Removes the attribute from memory; no table is touched.
    void DeleteChar(long cid) { m_pCharList->DeleteChar(cid); }

    // The item (tblITEM columns) or attribute (tblCHAR columns) of the recordset's
    // current row, added to memory; null when the row has no identifier or cannot be
    // read. A row whose identifier is held already updates the held object.
    CItem* LoadNewItemFromRecordset(const IRecordsetFields* rs);
    CChar* LoadNewCharFromRecordset(const IRecordsetFields* rs);

    // --- the item search -----------------------------------------------------------
    // Conditions are kept by key; enumeration follows the map's order (buckets of
    // 17 upwards, the newest key of a bucket first), so keys 0, 1, 2 come out as
    // 2, 1, 0. Only AddConditionNode reads the file (and shows its failures).
    using IdentCondCallback = void (*)(void* context, CIdentCond* condition);

    // Stores the condition under `key`, replacing one held there; returns `key`.
    // The search is not re-run.
    int AddCondition(int key, long cid, const std::string& typeCode, long csid, const std::string& stateName,
                     int value);
    // The condition of a tree node, under the node's identifier: the node's
    // attribute, type "UM", the CSID of its tblCS row (0 when there is none) and
    // its text. True when held (already or now); false for a null node, a node
    // without attribute, or a failed read (shown).
    bool AddConditionNode(CAttributeTreeNode* node);
    // Removes the condition, then re-runs the search (LoadSqlItems) in any case;
    // true when a condition was removed.
    bool DropCondition(int key);
    // Removes the node's condition without re-running the search. False for a null
    // node or one without attribute; true (nothing removed) for a negative id.
    bool DropConditionNode(CAttributeTreeNode* node);
    // Removes every condition, then re-runs the search with the empty statement.
    void ClearAllCond();
    int GetNumIdentConditions() const { return m_IdentMap.GetCount(); }
    // Calls back, in map order, with a copy of each multistate condition; the
    // pointer is valid during the call only. Nothing for a null context or callback.
    void EnumIdentMap(void* context, IdentCondCallback callback) const;
    // The statement that finds the IID and name of every item carrying all the
    // conditions' states, in name order; empty without conditions.
    std::string GetSQLStatement();

    std::unique_ptr<CCharList> m_pCharList;
    CItemMap m_ItemMap;
    CItemList m_ItemList;
    // Rows the last item load passed over because their identifier is no 32-bit
    // integer: no item can stand for them, and a merge of the whole list counts
    // them as refused.
    int m_nRowsWithoutIdentifier = 0;

protected:
    // Shows the items a new search statement finds; this class shows nothing.
    virtual HRESULT LoadSqlItems(const std::string& sql, CAttributeTreeNode* node);

    // Helpers of GetSQLStatement. A name "table.field" splits at its first dot into
    // "table" and ".field" (no dot: no table, the whole name as field).
    static void FieldName_Split(const std::string& name, std::string& table, std::string& field);
    // "name_n" for n > 0 and a name without table part; otherwise the name itself.
    static std::string AutoAlias(const std::string& name, int n);
    // Adds one more copy of `table` to the joins: aliased "table_n" after the first
    // (`counter` counts the copies), every copy tied by IID to the first table of
    // the joins.
    void Eval_AddJoin(const std::string& table, std::string& alias, std::string& joins, int& counter);

    CMap<int, int, CIdentCond, CIdentCond&> m_IdentMap;

private:
    CItem* KeepItem(const CItem& item);
    // The file open now: its path and connection string, empty when none is.
    struct Opened {
        std::string path;
        std::string connectionString;
    };
    Opened OpenNow() const;
    // Loads the attributes and items of the file just opened (and for a file from
    // outside reads its links' texts through, CheckLinkTexts); when that fails or
    // is cancelled, closes it and reads `previous` (the file open before) again.
    HRESULT LoadOpened(const Opened& previous, bool outside = false);
    // Every text of the links read once, before a merge takes any: a text beyond
    // kMaxItemValueBytes refuses the file with kValueTooLongText.
    HRESULT CheckLinkTexts();

    // IsValidDatabase refused the last candidate only for its version (silently).
    bool m_bWrongVersion = false;
    bool m_bReadAgain = false;
    // Since the items were last read.
    CDataVersionWatch m_readWatch;
    // Items ReadAgainIfChanged found gone from the file: out of the map and the list,
    // kept for the windows that may still point at them until the next LoadItems or
    // the close.
    std::vector<std::unique_ptr<CItem>> m_RetiredItems;

    // The first table of the joins being built (Eval_AddJoin).
    std::string m_strJoinAlias;
};
