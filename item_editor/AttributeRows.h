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
//  - A state goes with its links to items; a state that leads to an attribute is
//    that attribute's parent: the attribute goes with it, with all that hangs on
//    it, in the same transaction - unless another state leads to it too (it stays,
//    shown there), or it is "Organ-Meridian" or the tree's top (the delete is
//    refused in words). The question names all of it, and the delete takes that
//    or nothing (another program's change since is told).
//  - An attribute or a state another program deleted, before the question or
//    while it waited, is said to be gone and the model lets go of it: the delete
//    answers "no longer stored", so that the lists show what is stored.
//  - The grids write a state row (tblCS) and an attribute row (tblCHAR) through
//    WriteStateRow and WriteAttributeRow: a new row, or one whose attribute, link
//    or parent changed, goes in only where the attributes it names are in the
//    file, checked in the write's transaction (ReferringRows.h). A refusal keeps
//    the row as typed and says, as the grid's message, which attribute another
//    program deleted since it was shown.
#pragma once

#include "platform/base/Types.h"
#include "store/core/References.h"
#include "store/item/ReferringRows.h"
#include "widgets/RecordGrid.h"

#include <functional>
#include <string>
#include <vector>

class CCharList;
class CSession;
class CItemModel;

inline constexpr const char* kProtectedAttribute = "Organ-Meridian";

bool IsProtectedAttribute(const std::string& name);
// True (after telling the user) when the attribute's name may not be edited.
bool RefuseProtectedRename(const std::string& name);
// What the question names besides the attribute, each part empty when there is
// none: `under`, " and its 9 sub-attributes with their 45 states and 556 item
// links" (all the states and links that go), or for an attribute alone " and all
// its 6 states with their 101 item links"; `stays`, the states of other
// attributes that lead to one that goes, which stay with their item links as
// plain states (leaves of the tree, their LinkChar 0): " The state
// 'Minerals' of Item Groups, which leads to it, stays as a plain state."
struct AttributeDeletion {
    std::string under;
    std::string stays;
};
HRESULT DescribeAttributeDelete(const CSession& session, const RowsTaken& rows, AttributeDeletion& words);
// Asks the question made of what the delete takes (or refuses a protected
// attribute, or the tree's top) and deletes; true when it is no longer stored
// (deleted, or gone: see the contract).
bool ConfirmAndDeleteAttribute(CItemModel& model, long cid, const std::string& name,
                               const std::function<std::string(const AttributeDeletion&)>& question);
// Deletes; with `asked`, only when the delete takes just what the question named
// (S_FALSE: another program deleted it meanwhile, said).
HRESULT DeleteAttribute(CItemModel& model, long cid, const RowsTaken* asked = nullptr,
                        const std::string& name = std::string());
// What deleting state `csid` of attribute `cid` takes, as the file holds it now:
// the state with its item links and, when it leads to an attribute that no other
// state leads to, that attribute with all that hangs on it (see the contract).
struct StateDeletion {
    RowsTaken state;              // the state and its links; chosen empty: no such state
    long linked = 0;              // the attribute it leads to, where the file has it
    std::string linkedName;
    bool takesLinked = false;     // that attribute goes with it ...
    RowsTaken attribute;          // ... with these rows
    std::string sharedWith;       // else the state leading to it too, "'Herbs' of Foods"
    std::string refusal;          // not empty: the delete is refused in these words
    bool SameAs(const StateDeletion& other) const;
};
HRESULT FindStateDeletion(const CSession& session, long cid, long csid, const std::string& name,
                          StateDeletion& found);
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

// One item per attribute of the list, in its order: the CID shown as its name.
std::vector<GridValueItem> AttributeValueItems(const CCharList& attributes);
