// What the item editor's grids over tblITEM (the master grid and the item list)
// share when they write a row: the item's name is claimed as every item writer
// claims it (store/item/ItemNameClaim.h), so no two items carry one name in any
// letter case, "äpfel" beside "Äpfel" as well as "arnica" beside "Arnica".
//
// Contract:
//  - WriteItemRow writes the recordset's pending row (Update). When the row is new
//    or its name was changed, the name loses its leading and trailing blanks and
//    is claimed first, in the transaction of the write; a taken name refuses the
//    row with DB_E_INTEGRITYVIOLATION and `failure` UniqueIndex, a name left
//    empty with `failure` RequiredField; nothing is written then. A row whose name is as it was is written without a claim, so a file
//    that already holds twins can still be edited. A new row left without an
//    importance (Relevance) is stored with kDefaultRelevance, the one the grids
//    and the item pages show for it.
//  - ConfirmItemDelete asks before an item goes, naming the rows that go with it
//    (its links to attribute states, counted, as the file holds them now).
//  - DeleteItemRow deletes the recordset's current item with every row that names
//    it (its attribute links, References.h) in one transaction: all of it, or
//    after a failure (returned with its error records, for the grid to show)
//    nothing. Given what the question named, it takes exactly that: when another
//    program changed what goes with the item since, nothing is deleted and the
//    failure says so in words.
#pragma once

#include "platform/base/Types.h"
#include "platform/data/KeysetRecordset.h"
#include "store/core/References.h"

#include <string>

class CDataSource;

// The importance of an item nobody gave one.
inline constexpr float kDefaultRelevance = 5.0f;

HRESULT WriteItemRow(const CDataSource& source, CKeysetRecordset& recordset, RecordsetFailure& failure);

// What the question before an item's delete named.
struct ItemDeleteAsked {
    long iid = 0;
    std::string name;
    RowsTaken rows;
};
// "Delete Apricot and its 3 links to attribute states? There is no way to undo the
// delete."; true on Yes, with `asked` filled. A failure to look is shown, and is
// no Yes.
bool ConfirmItemDelete(const CDataSource& source, long iid, const std::string& name, ItemDeleteAsked& asked);
// `asked` (of another item, or null): the delete takes what the file holds.
HRESULT DeleteItemRow(const CDataSource& source, CKeysetRecordset& recordset, const ItemDeleteAsked* asked = nullptr);

// What both grids say when a row's name is taken (a kGridErrorDuplicate refusal).
inline constexpr const char* kDuplicateNameText = "Data input error. This may be caused by a duplicate 'Item Name' field.";
