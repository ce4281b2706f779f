// What the attribute editor and the attribute list share: the protection of the
// "Organ-Meridian" attribute, which the main program depends on, the questions
// and deletes of attributes and states (the rule itself is the store's,
// store/item/AttributeDelete.h, which the main program's favourites folders
// follow too), and the attribute drop-down of the grids' parent and link
// columns.
//
// Contract:
//  - "Organ-Meridian" in any letter case can be neither deleted nor renamed, and
//    the attribute the tree hangs on (its top) not deleted while other
//    attributes are there: both are refused in words.
//  - DeleteAttribute removes, in one transaction, all that goes with the attribute
//    (AttributeDelete.h): all of it or, after a failure (shown with the error
//    records), nothing. The question names what goes with the attribute and the
//    leading states that stay; when another program changed that since, nothing
//    is deleted and the user is told. The model forgets the attributes once the
//    database took the delete.
//  - A state goes with its links and, where it leads to an attribute no other
//    state leads to, with that attribute and all that hangs on it; the question
//    names all of it, and the delete takes that or nothing (another program's
//    change since is told).
//  - An attribute or a state another program deleted, before the question or
//    while it waited, is said to be gone and the model lets go of it: the delete
//    answers "no longer stored", so that the lists show what is stored.
//  - The grids write a state row (tblCS) and an attribute row (tblCHAR) through
//    WriteStateRow and WriteAttributeRow: a new row, or one whose attribute, link
//    or parent changed, goes in only where the attributes it names are in the
//    file and the tree keeps one top and no circle (AttributeTree.h), checked in
//    the write's transaction (ReferringRows.h). A new attribute asked to hang
//    under none hangs under the top. A refusal keeps the row as typed and says, as
//    the grid's message, which attribute another program deleted since it was
//    shown, or why the tree cannot take the row.
//  - The parent column shows "(none)" for the top; its drop-down offers "(none)"
//    only on the top's row (on an empty file's new row: the first attribute
//    becomes the top) and never the row's own attribute. The link column offers
//    "(none)" on every row, and never the state's own attribute.
#pragma once

#include "platform/base/Types.h"
#include "store/core/References.h"
#include "store/item/AttributeDelete.h"
#include "store/item/ReferringRows.h"
#include "widgets/RecordGrid.h"

#include <functional>
#include <string>
#include <vector>

class CCharList;
class CSession;
class CItemModel;

// True (after telling the user) when the attribute's name may not be edited.
bool RefuseProtectedRename(const std::string& name);
// Asks the question made of what the delete takes (or refuses a protected
// attribute, or the tree's top) and deletes; true when it is no longer stored
// (deleted, or gone: see the contract).
bool ConfirmAndDeleteAttribute(CItemModel& model, long cid, const std::string& name,
                               const std::function<std::string(const AttributeDeletion&)>& question);
// Deletes; with `asked`, only when the delete takes just what the question named
// (S_FALSE: another program deleted it meanwhile, said).
HRESULT DeleteAttribute(CItemModel& model, long cid, const RowsTaken* asked = nullptr,
                        const std::string& name = std::string());
// "Delete state: Herbs with its 6 item links, and the attribute Herbs it leads to
// and all its 12 states with their 34 item links? ...".
HRESULT DescribeStateDelete(const CSession& session, const StateDeletion& deletion, const std::string& name,
                            std::string& question);
// Asks the question made of what the delete takes (or refuses, or says the state
// is gone) and deletes; true when the state is no longer stored.
bool ConfirmAndDeleteState(CItemModel& model, long cid, long csid, const std::string& name);
// Deletes in one transaction, with `asked` only what the question named; then the
// model forgets the state and the attributes that went. A failure, a refusal or
// another program's change is shown, and nothing is deleted (S_FALSE: another
// program deleted the state meanwhile, said).
HRESULT DeleteAttributeState(CItemModel& model, long cid, long csid, const StateDeletion* asked = nullptr,
                             const std::string& name = std::string());

// The grids' row writers (RecordGrid.h) for tblCS and tblCHAR; see the contract.
// `missing`, when given, gets the parent a refusal was for.
HRESULT WriteStateRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure,
                      MissingParent* missing = nullptr);
HRESULT WriteAttributeRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure);

// "(none)" (0), then one item per attribute of the list, in its order: the CID
// shown as its name.
std::vector<GridValueItem> AttributeValueItems(const CCharList& attributes);
// The grids' parent column (ParentChar) and link column (LinkChar): captioned,
// with the attributes' value items and the offers of the contract. `keyOf` gives
// the key (CID) of a grid's row, 0 for its new-row line; `ownerOf` the attribute
// of a state row.
GridColumn ParentColumn(const CItemModel& model, const std::function<long(int row)>& keyOf, int width = 0);
GridColumn LinkColumn(const CItemModel& model, const std::function<long(int row)>& ownerOf);
// The parent a new attribute row shows at first: the top of the attributes in
// memory (0 when there is none yet).
long NewRowParent(const CItemModel& model);
