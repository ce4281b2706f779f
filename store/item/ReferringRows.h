// The one writer of the item database's rows that refer to other rows. Every
// window, dialog and import that inserts or moves such a row comes here, and the
// row goes in only where the rows it refers to are in the file, checked in the
// write's own transaction (the statement's WHERE, or a read before the row's
// insert while the transaction holds the file: for links, each parent once for
// all the links of one call, or of one batch of calls, CLinkBatch), so that no
// caller can forget the check and no other program can delete a parent between
// the check and the write:
//  - a link (tblDESCR: item IID carries state CSID of attribute CID; favourites
//    folders are the states of attribute 30) needs its item (tblITEM) and its
//    state (tblCS, of that attribute, whose tblCHAR row is there);
//  - a state (tblCS) needs its attribute (tblCHAR), and the attribute it leads to
//    (LinkChar) when it leads to one (not 0);
//  - an attribute (tblCHAR) needs its parent attribute (ParentChar) when it has
//    one (not 0).
// The grids' rows keep the attribute tree's shape as well (one top, no circle of
// parents or of links: store/item/AttributeTree.h), checked in the same
// transaction.
// A refusal names the parent the file lacks, and the caller says so in its own
// window (DeletedMeanwhileText) and then shows what is stored. Deleting a parent
// takes its children in the same transaction, as the one table of references says
// (store/core/References.h, whose parents are the ones checked here).
//
// Contract:
//  - Each writer joins the transaction running on the session's connection, or
//    runs one of its own (the write lock taken at its start), so what it reads to
//    tell why a row was refused is what the write saw.
//  - Nothing is shown: a failure of the file comes back as its code with the
//    thread's error records for the caller to show.
//  - The files stay plain SQLite: no trigger or rule is added to them.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/Types.h"
#include "platform/data/DBValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCharRecord;
class CCharStateRecord;
class CDataSource;
class CSession;

// The row a write needed and the file lacks.
enum class MissingParent {
    None,
    Item,              // the link's item
    State,             // the link's state (or that state's attribute)
    Attribute,         // the state's attribute
    LinkedAttribute,   // the attribute a state leads to
    ParentAttribute,   // an attribute's parent attribute
};

// "Another program deleted <what> since <since>, so <outcome>." - the words every
// window refuses such a write in: "... deleted the item 'Oats' since it was shown
// here, so it was not added to 'Colleague Folder'."
std::string DeletedMeanwhileText(const std::string& what, const std::string& outcome,
                                 const char* since = "it was shown here");

// --- links (tblDESCR) -------------------------------------------------------------

// A link's columns beyond its key; null where the writer leaves them empty.
struct LinkColumns {
    CDBValue x;
    CDBValue txt;
    CDBValue notes;
    CDBValue seq;
};

struct LinksWritten {
    HRESULT hr = S_OK;           // a failure of the file (not shown): nothing written
    std::vector<long> inserted;  // items linked now
    std::vector<long> held;      // items that carried the link already, left as they were
    std::vector<long> gone;      // items the file does not hold: not linked
    bool stateGone = false;      // the file lacks the state or its attribute: no item linked
    bool Refused() const { return stateGone || !gone.empty(); }
};

// Links every item of `iids` to state `csid` of attribute `cid`, each link once:
// only items the file holds, and none when it lacks the state.
LinksWritten InsertItemLinks(CSession& session, const std::vector<long>& iids, long cid, long csid,
                             const LinkColumns& columns = {});

// Many links at once, each as InsertItemLinks puts it (the merge's links, each
// with its own columns), in one transaction: the counts of the links inserted,
// held already, and refused for an item or a state the file lacks.
struct LinkRow {
    long iid = 0;
    long cid = 0;
    long csid = 0;
    LinkColumns columns;
};
struct LinkRowsWritten {
    HRESULT hr = S_OK;   // a failure of the file (not shown); `inserted` then went back
    int inserted = 0;
    int held = 0;
    int refused = 0;
};
LinkRowsWritten InsertLinkRows(CSession& session, const std::vector<LinkRow>& rows);

// The link writer for many calls in one transaction that its caller runs and
// holds throughout (a batch of an import, whose BEGIN IMMEDIATE keeps every other
// writer out until it ends): each call puts its rows as InsertLinkRows does, the
// statements made once for all calls, and each state's standing read once for all
// of them; each item's is read once a call. The caller writes and takes back no
// state while it lives, and it lives no longer than the transaction.
class CLinkPut;
class CLinkBatch {
public:
    CLinkBatch();
    ~CLinkBatch();
    CLinkBatch(const CLinkBatch&) = delete;
    CLinkBatch& operator=(const CLinkBatch&) = delete;

    LinkRowsWritten Insert(CSession& session, const std::vector<LinkRow>& rows);

private:
    std::unique_ptr<CLinkPut> m_put;
};

// Moves the items' links from state (cid, fromCsid) to state (toCid, toCsid), in
// one transaction: the new link goes in as InsertItemLinks puts it, and the old one
// goes only for an item that carries the new one then, so no item is lost between
// two states. `inserted` and `held` name the items moved.
LinksWritten MoveItemLinks(CSession& session, const std::vector<long>& iids, long cid, long fromCsid,
                           long toCid, long toCsid);

// One state's links for many items at once (the multiple item edit): each is one
// statement over all the items, whose keys travel as one parameter.
struct StateLinksWritten {
    HRESULT hr = S_OK;       // a failure of the file (not shown): nothing written
    long inserted = 0;       // links written now
    long held = 0;           // items that carried the link already, left as they were
    std::vector<long> gone;  // items the file does not hold: not linked
    bool stateGone = false;  // the file lacks the state or its attribute: no item linked
};
// Links every item of `iids` to state `csid` of attribute `cid` as InsertItemLinks
// does, in one INSERT ... SELECT: only items the file holds, none when it lacks the
// state. Where the file's own rules keep a link out that both parents would take,
// nothing is written and `hr` says so.
StateLinksWritten InsertStateLinks(CSession& session, const std::vector<long>& iids, long cid, long csid,
                                   const LinkColumns& columns = {});

// The links of the items of `iids` to one state, as the file holds them: the items
// carrying it in the order of their keys (an item twice where another tool left
// its link twice).
struct StateLinks {
    long cid = 0;
    long csid = 0;
    std::vector<long> iids;
    bool operator==(const StateLinks& other) const = default;
};
// Fills each entry's `iids` (its cid and csid given).
HRESULT FindStateLinks(const CSession& session, const std::vector<long>& iids, std::vector<StateLinks>& links);
// Deletes exactly the links `asked` names (FindStateLinks over the same items), in
// one transaction, and only while the file holds just those: when another program
// changed the items' links to those states since, nothing is deleted and `changed`
// says so.
struct StateLinksDeleted {
    HRESULT hr = S_OK;   // a failure of the file (not shown): nothing deleted
    bool changed = false;
    long deleted = 0;
};
StateLinksDeleted DeleteStateLinks(CSession& session, const std::vector<long>& iids,
                                   const std::vector<StateLinks>& asked);

// --- states (tblCS) and attributes (tblCHAR) ----------------------------------------

struct RowWritten {
    HRESULT hr = S_OK;   // a failure of the file or a refusal of its own rules (not shown)
    MissingParent missing = MissingParent::None;   // refused for a parent the file lacks
    // Refused for the tree's shape, in these words (`hr` is then
    // DB_E_INTEGRITYVIOLATION, with the words as its error record).
    std::string refusal;
    std::int64_t key = 0;   // the key of an inserted row
    bool Written() const { return SUCCEEDED(hr) && missing == MissingParent::None; }
};

// Inserts the state row (its CSID as given, or a new one when the record leaves it
// to the database) where its attribute, and the attribute it leads to, are in the
// file. A CSID the file holds already is refused with DB_E_INTEGRITYVIOLATION.
RowWritten InsertState(CSession& session, const CCharStateRecord& record);

// Rewrites a state's name, notes, Implicit and LinkChar where the attribute it then
// leads to is in the file. A state the file does not hold is no failure (nothing
// written, `missing` None).
RowWritten UpdateState(CSession& session, long cid, long csid, const std::string& name, const std::string& notes,
                       bool implicit, long linkChar);

// Leads state `csid` of attribute `cid`, which leads nowhere (LinkChar 0 or
// NULL), to attribute `linkChar`, where the file holds it. Refused (`missing`)
// for the attribute the file lacks (LinkedAttribute), or for a state that is not
// there or leads somewhere already (State).
RowWritten LeadStateTo(CSession& session, long cid, long csid, long linkChar);

// Inserts the attribute row (its CID as given) where its parent attribute is in
// the file. A CID the file holds already is refused with DB_E_INTEGRITYVIOLATION.
RowWritten InsertAttribute(CSession& session, const CCharRecord& record);

// The parent a state of attribute `cid` leading to `linkChar` (0: none), or an
// attribute under `parentChar` (0: top level), needs and the file lacks. `hr`
// gets the failure of the read.
MissingParent MissingParentOfState(const CSession& session, long cid, long linkChar, HRESULT& hr);
MissingParent MissingParentOfAttribute(const CSession& session, long parentChar, HRESULT& hr);

// For the rows the editors' grids write through their recordsets: runs `write`
// (the recordset's Update) in one write transaction with the check that the file
// holds the parents of the state or the attribute (as the two above name them),
// and that the row keeps the tree's shape (AttributeTree.h), and only when both
// hold. `hr` is the write's result, or the failure of the file, or the refusal.
// The state is named `state` in a refusal's words. Attribute `cid` (0: a new one)
// asked to hang under `parentChar` is written with the parent the check gives
// `write` (a new attribute asked under none: the top).
RowWritten WriteStateWith(CSession& session, long cid, long linkChar, const std::string& state,
                          const std::function<HRESULT()>& write);
RowWritten WriteAttributeWith(CSession& session, long cid, long parentChar,
                              const std::function<HRESULT(long parent)>& write);
