// Deleting an attribute or a state with all that goes with it: the one rule of
// every window of both programs that deletes one (Tovcatalog's Attribute Editor
// and Attribute List, the main program's favourites folders).
//
// Contract:
//  - "Organ-Meridian" in any letter case, which the main program depends on, and
//    the attribute the tree hangs on (its top, AttributeTree.h, while other
//    attributes are there) never go.
//  - An attribute goes with the attributes under it (ParentChar, however deep),
//    their states and those states' links to items, and leaves the states of
//    other attributes that led to one of them as plain states (their LinkChar 0)
//    (References.h).
//  - A state goes with its links to items; a state that leads to an attribute is
//    that attribute's parent: the attribute goes with it, with all that hangs on
//    it, in the same transaction - unless another state leads to it too (it
//    stays, shown there), or it is "Organ-Meridian" or the tree's top (the delete
//    is refused in words).
//  - The words name all of it, for the question; the delete takes exactly what
//    the question named, or nothing when another program changed it since.
//  - Nothing is shown; a failure comes back as its code with the thread's error
//    records.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/Types.h"
#include "store/core/References.h"

#include <cstdint>
#include <string>
#include <vector>

class CSession;

inline constexpr const char* kProtectedAttribute = "Organ-Meridian";

bool IsProtectedAttribute(const std::string& name);

// Whether attribute `cid` is the tree's top while the file holds other attributes.
HRESULT IsTreeTop(const CSession& session, long cid, bool& top);

// "3 item links", "1 state".
std::string Counted(std::int64_t count, const char* one, const char* many);

// What a question names besides the attribute, each part empty when there is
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

// What deleting state `csid` of attribute `cid` takes, as the file holds it now:
// the state with its item links and, when it leads to an attribute that no other
// state leads to, that attribute with all that hangs on it.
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

// The words of what goes with the state beyond its own links: `leads`, ", and
// the attribute Herbs it leads to and all its 12 states with their 34 item
// links"; `after`, the sentences that follow the question mark (what stays).
struct StateDeletionWords {
    std::string leads;
    std::string after;
};
HRESULT DescribeStateDeletion(const CSession& session, const StateDeletion& deletion, StateDeletionWords& words);

// Deletes the state, and the attribute it leads to where the deletion takes it,
// in one write transaction (the one running on the session's connection, or its
// own): with `asked`, only when the file holds just what that named.
struct StateDeleted {
    HRESULT hr = S_OK;       // a failure of the file (nothing deleted)
    bool changed = false;    // another program changed what goes since `asked` (nothing deleted)
    std::string refusal;     // refused in these words (nothing deleted)
    StateDeletion now;       // what the file held, and what went when Deleted()
    bool Deleted() const { return SUCCEEDED(hr) && !changed && refusal.empty(); }
    // When Deleted(): the attributes that went, and the states left leading nowhere.
    std::vector<std::int64_t> AttributesGone() const;
    std::vector<std::int64_t> StatesCleared() const;
};
StateDeleted DeleteStateAsAsked(CSession& session, long cid, long csid, const std::string& name,
                                const StateDeletion* asked);
