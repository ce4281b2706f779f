// What the attribute editor and the attribute list share: the protection of the
// "Organ-Meridian" attribute, which the main program depends on, the deletion of an
// attribute with its states and their item links, and the attribute drop-down of
// the grids' parent and link columns.
//
// Contract:
//  - "Organ-Meridian" in any letter case can be neither deleted nor renamed.
//  - DeleteAttribute removes, in one transaction, the attribute, the attributes
//    under it (ParentChar, however deep), their states and those states' links to
//    items (References.h), and leaves the states of other attributes that led to
//    one of them as plain states (their LinkChar 0): all of it or, after a
//    failure (shown with the error records), nothing. The question names what
//    goes with the attribute and the leading states that stay;
//    when another program changed that since, nothing is deleted and the user is
//    told. The model forgets the attributes once the database took the delete.
//  - The attribute the attribute tree hangs on (the first at the top level) is
//    refused in words while other attributes are there, as "Organ-Meridian" is.
//  - DeleteAttributeState removes a state and its links to items together.
//  - The grids write a state row (tblCS) and an attribute row (tblCHAR) through
//    WriteStateRow and WriteAttributeRow: a new row, or one whose attribute, link
//    or parent changed, goes in only where the attributes it names are in the
//    file, checked in the write's transaction (ReferringRows.h). A refusal keeps
//    the row as typed and says, as the grid's message, which attribute another
//    program deleted since it was shown.
#pragma once

#include "platform/base/Types.h"
#include "store/item/ReferringRows.h"
#include "widgets/RecordGrid.h"

#include <functional>
#include <string>
#include <vector>

class CCharList;
class CSession;
struct RowsTaken;
class CItemModel;

inline constexpr const char* kProtectedAttribute = "Organ-Meridian";

bool IsProtectedAttribute(const std::string& name);
// True (after telling the user) when the attribute's name may not be edited.
bool RefuseProtectedRename(const std::string& name);
// What the question names besides the attribute, each part empty when there is
// none: `under`, " and its 9 sub-attributes with their 45 states and 556 item
// links" (all the states and links that go); `stays`, the states of other
// attributes that lead to one that goes, which stay with their item links as
// plain states (leaves of the tree, their LinkChar 0): " The state
// 'Minerals' of Item Groups, which leads to it, stays as a plain state."
struct AttributeDeletion {
    std::string under;
    std::string stays;
};
HRESULT DescribeAttributeDelete(const CSession& session, const RowsTaken& rows, AttributeDeletion& words);
// Asks the question made of what the delete takes (or refuses a protected
// attribute, or the tree's top) and deletes; true when deleted.
bool ConfirmAndDeleteAttribute(CItemModel& model, long cid, const std::string& name,
                               const std::function<std::string(const AttributeDeletion&)>& question);
// Deletes; with `asked`, only when the delete takes just what the question named.
HRESULT DeleteAttribute(CItemModel& model, long cid, const RowsTaken* asked = nullptr,
                        const std::string& name = std::string());
// Removes a state of attribute `cid` with its item links in one transaction
// (CChar::DeleteState), and from the model's attribute; after a failure, shown
// with the error records, nothing. True when deleted.
bool DeleteAttributeState(CItemModel& model, long cid, long csid);

// The grids' row writers (RecordGrid.h) for tblCS and tblCHAR; see the contract.
// `missing`, when given, gets the parent a refusal was for.
HRESULT WriteStateRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure,
                      MissingParent* missing = nullptr);
HRESULT WriteAttributeRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure);

// One item per attribute of the list, in its order: the CID shown as its name.
std::vector<GridValueItem> AttributeValueItems(const CCharList& attributes);
