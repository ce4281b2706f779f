// Items (remedies) in memory: CItem is one row of tblITEM, CItemMap finds items by
// their identifier (IID) and owns them, CItemList holds the same items in name order
// for display and walking and owns none of them. The item database owns one map and
// one list and keeps them in step.
//
// Lifetime: an item lives from its load or insertion until DeleteItem, ClearMap or
// the next LoadItems; pointers from FindItem, GetItemFromId and the list stay valid
// until then. Reading the file again (CItemDatabase::ReadAgainIfChanged) keeps
// them valid: it updates the items in place and keeps those the file lost until
// the next full load or the close. A list that holds items of a map is emptied
// before the map frees them (LoadItems does so for the database's list itself).
//
// Names sort and match without regard to letter case, with the program's collation
// NOCASEU (TextFold.h), so the list's order is the order the database returns with
// ORDER BY ItemName COLLATE NOCASEU, whatever the machine's locale.
#pragma once

#include "platform/base/Map.h"
#include "platform/base/Types.h"
#include "store/item/SortableObList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class CItemRecord;

class CItemDatabase;

class CItem {
public:
    CItem() = default;
    virtual ~CItem() = default;
    CItem(const CItem&) = default;
    CItem& operator=(const CItem&) = default;   // all ten fields

    long GetId() const { return m_IID; }
    // The fields of a row as read (the record's texts are moved out): the name
    // without blanks around it, a NULL or empty text empty, the relevance as stored.
    void TakeRecord(CItemRecord& record);

    long m_IID = 0;   // 0: not stored yet
    std::string m_ItemName;
    std::string m_AlternateName;
    std::string m_HelpURL;    // a link or file shown with the item
    std::string m_AudioRef;   // a sound file played with the item
    std::string m_Notes;      // rich text
    std::string m_References;
    float m_Relevance = 5.0f;
    // Not stored: marks items for the export, import and multiple-item dialogs.
    bool m_bMarked = false;
    // Not stored: copied along, read by nothing in the library.
    bool m_bFlag = false;
};

// Whether the two items' stored fields (name, alternate name, notes, relevance,
// help link, audio reference, references) are equal.
bool SameItemFields(const CItem& a, const CItem& b);

class CItemList : public CTypedSortableObList<CItem*> {
public:
    CItemList() : CTypedSortableObList<CItem*>(10) {}

    void AddToEnd(CItem* item) { AddTail(item); }
    // Removes and returns the first item; null when the list is empty.
    CItem* GetFromFront() { return RemoveHead(); }
    // The first item with that IID (a linear walk); null when none.
    CItem* GetItemFromId(long iid) const;
    // Removes the first node holding an item with that IID; the item is not freed.
    void DeleteItem(long iid);
    // IID of the first item whose name is `name` (ItemNameKey); 0 when none.
    long GetIIDFromName(std::string_view name) const;

    // Compare callbacks for Sort: ascending and descending by ItemName.
    static int ItemForward(CItem* a, CItem* b);
    static int ItemBackward(CItem* a, CItem* b);
};

// What makes two item names one name, everywhere a name is compared (a new item,
// a rename, the grids, the name claim, the merge, the look-ups): their letters
// composed (a letter and a combining accent after it are the accented letter, as
// a keyboard of another system may type it), then case-folded (TextFold.h). Two
// names are the same exactly when their keys are equal. A text that is not
// well-formed UTF-8 is folded as it is: its bytes stand for themselves.
std::u32string ItemNameKey(std::string_view name);
// What a writer of a new item knows of its name before it claims it: nothing (the
// claim looks the name up), or that it read every row of the name in the
// transaction that runs and found none (an import's batch: CNamedItems), going by
// the file's name keys or, for a file without them, by every row.
enum class NameRead { NotRead, FreeByKeys, FreeByRows };

// The name of the rule ItemNameKey follows, as a file records which rule made the
// keys it stores: it changes whenever the key of some name would (a change of the
// composition or the folding, or of the Unicode tables they use).
std::string ItemNameKeyRule();

// IIDs are mostly handed out one after another: taken as they are, they fall into
// the buckets one by one. (The maps' usual hash drops the low four bits, which
// would chain sixteen neighbouring items together.)
struct CItemIdHash {
    UINT operator()(long iid) const { return static_cast<UINT>(static_cast<std::uint32_t>(iid)); }
};

// The map starts with 257 buckets and grows with the items, so that a bucket holds
// about one item whatever the size of the database. Nothing reads its order.
class CItemMap : public CMap<long, long, CItem*, CItem*, CItemIdHash> {
public:
    CItemMap();
    // Frees the items still held, so an owner that forgot ClearMap leaks nothing.
    ~CItemMap() override;
    CItemMap(const CItemMap&) = delete;
    CItemMap& operator=(const CItemMap&) = delete;

    // Fills the map and the database's item list from the rows of `sql` (tblITEM rows
    // in the accessor's column order), with the progress window; see Item.cpp.
    // `cancelable`: the window offers Cancel, which ends the load with DB_E_CANCELED.
    // `retired` null: the items held before are freed first. Else they are brought up
    // to date in place: an item a row names keeps its object (and its marks) and
    // takes the row's values, and an item no row names leaves the map and the list
    // into `retired`, unfreed, as windows may still point at it.
    HRESULT LoadItems(CItemDatabase* db, const std::string& sql, bool cancelable = false,
                      std::vector<std::unique_ptr<CItem>>* retired = nullptr);
    CItem* FindItem(long iid) const;
    // Stores a copy of `item` under its IID: 0, or E_OUTOFMEMORY. An item already
    // under that IID takes the copy's values and stays the same object.
    HRESULT AddNewItem(const CItem& item);
    // Writes the row, then the in-memory item; the statement's result.
    HRESULT UpdateItem(CItemDatabase* db, long iid, const std::string& itemName,
                       const std::string& notes, const std::string& alternateName, float relevance,
                       const std::string& references, const std::string& helpURL,
                       const std::string& audioRef);
    // Writes those stored fields of `wanted` that differ from `stored` (the item's
    // row as the caller read it, in its transaction), and only those (the name
    // claimed when it is one of them); then the item in memory, when the map holds
    // it, takes `wanted`'s fields, also when nothing differed: S_OK, E_FAIL for
    // two items, or the statement's failure (shown, memory as it was).
    HRESULT UpdateItemFields(CItemDatabase* db, const CItem& stored, const CItem& wanted);
    // Removes and frees the item: 0, or E_FAIL when there is none.
    HRESULT DeleteItem(long iid);
    // Frees every item and empties the map.
    void ClearMap();

    // The item under its IID when there is none yet; else the held item takes its
    // values. Returns the object now held, or null (nothing changed) without memory.
    CItem* Adopt(const CItem& item, bool* added = nullptr);

private:
    // Spreads the items over more buckets once there are more items than buckets.
    void Grow();
    // The rows of `sql` into the map and the list (emptied by the caller). `named`
    // null: every row gets a new item; else an item already held takes its row, and
    // the IIDs the rows named are collected.
    HRESULT ReadRows(CItemDatabase* db, const std::string& sql, bool cancelable,
                     std::unordered_set<long>* named);
};
