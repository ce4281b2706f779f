// What the attribute editor and the attribute list share: the protection of the
// "Organ-Meridian" attribute, which the main program depends on, the deletion of an
// attribute with its states and their item links, and the attribute drop-down of
// the grids' parent and link columns.
//
// Contract:
//  - "Organ-Meridian" in any letter case can be neither deleted nor renamed.
//  - DeleteAttribute removes, in one transaction, the attribute's links to items,
//    its states, the links of other attributes' states that lead to it, and its
//    row: all of it or, after a failure (shown with the error records), nothing.
//    The model forgets the attribute once the database took the delete.
//  - DeleteAttributeState removes a state and its links to items together.
//  - The grids write a state row (tblCS) and an attribute row (tblCHAR) through
//    WriteStateRow and WriteAttributeRow: a new row, or one whose attribute, link
//    or parent changed, goes in only where the attributes it names are in the
//    file, checked in the write's transaction (ReferringRows.h). A refusal keeps
//    the row as typed and says, as the grid's message, which attribute another
//    program deleted since it was shown.
#pragma once

#include "platform/base/Types.h"
#include "widgets/RecordGrid.h"

#include <string>
#include <vector>

class CCharList;
class CItemModel;

inline constexpr const char* kProtectedAttribute = "Organ-Meridian";

bool IsProtectedAttribute(const std::string& name);
// True (after telling the user) when the attribute's name may not be edited.
bool RefuseProtectedRename(const std::string& name);
// Asks `question` (or refuses a protected attribute) and deletes; true when deleted.
bool ConfirmAndDeleteAttribute(CItemModel& model, long cid, const std::string& name, const std::string& question);
HRESULT DeleteAttribute(CItemModel& model, long cid);
// Removes a state of attribute `cid` with its item links in one transaction
// (CChar::DeleteState), and from the model's attribute; after a failure, shown
// with the error records, nothing. True when deleted.
bool DeleteAttributeState(CItemModel& model, long cid, long csid);

// The grids' row writers (RecordGrid.h) for tblCS and tblCHAR; see the contract.
HRESULT WriteStateRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure);
HRESULT WriteAttributeRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure);

// One item per attribute of the list, in its order: the CID shown as its name.
std::vector<GridValueItem> AttributeValueItems(const CCharList& attributes);
