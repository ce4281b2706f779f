// Attributes and their states in memory. Items are described by attributes (tblCHAR,
// "characters") and each attribute has states (tblCS); a state may lead to a further
// attribute (LinkChar), which makes the attributes a tree. CChar is one attribute
// with its owned state list and the states the item dialogs have chosen on it;
// CCharList holds every attribute of the item database in name order; CCharState is
// one state and CCharStateList the states of one attribute, in name order. Both
// lists own their elements.
//
// Loading shows OLE DB failures with the error records and returns their codes; the
// lists keep what was read before a failure. Rows without an attribute identifier,
// and states whose CSID is 0, are skipped. Writers change memory only once the
// database took the change, and every value travels as a statement parameter.
#pragma once

#include "platform/base/RecordList.h"
#include "platform/base/Types.h"
#include "platform/data/DBValue.h"

#include <cstdint>
#include <string>
#include <vector>

class CItemDatabase;
class CCharRecord;
enum class MissingParent;
class CCharStateRecord;
struct RowsTaken;

class CCharState {
public:
    CCharState() = default;
    virtual ~CCharState() = default;
    CCharState(const CCharState&) = default;
    CCharState& operator=(const CCharState&) = default;

    long GetId() const { return m_CSID; }
    void FromRecord(const CCharStateRecord& record);

    std::string m_CharStateName;   // as shown: cut to its width
    // CharStateName as the file held it when read, of its own kind and uncut: a
    // rename finds the row by its key and this, never by the name a window shows.
    CDBValue m_storedName;
    long m_CID = 0;       // the owning attribute
    long m_CSID = 0;
    bool m_Implicit = false;
    long m_LinkChar = 0;  // the attribute this state leads to; 0 = none
    double m_MaxValue = 0;
    double m_MinValue = 0;
    std::string m_Notes;
    int m_nSpare = 0;
};

class CCharStateList : public CRecordList<CCharState> {
public:
    CCharStateList() : CRecordList<CCharState>(10) {}

    // Appends the states of attribute `cid`: 0, DB_S_ENDOFROWSET for none, or a failure.
    HRESULT LoadCharStates(CItemDatabase* db, long cid);
    // Appends the states of `cid` not in the list yet; false after a failure.
    bool UpdateCharStates(CItemDatabase* db, long cid);
    // Writes name, notes, Implicit and LinkChar of the state's row, then (on success)
    // the list's state with that CSID; the statement's result (shown when it
    // failed), or DB_E_NOTFOUND without a word when the attribute the state would
    // lead to is not in the file (`missing` says so; ReferringRows.h).
    HRESULT UpdateState(CItemDatabase* db, const CCharState* state, MissingParent* missing = nullptr);
    CCharState* GetCharStateFromId(long csid) const { return GetItemFromId(csid); }
    std::string GetCharStateName(long csid) const;
    // Removes and frees the state (memory only).
    void DeleteCharState(long csid) { DeleteItemFromId(csid); }

private:
    HRESULT ReadStates(CItemDatabase* db, long cid, bool skipKnown);
};

class CChar {
public:
    CChar() = default;
    virtual ~CChar() = default;
    CChar(const CChar&) = delete;
    // Copies the row's fields and appends the source's chosen states; the state
    // list is not copied.
    CChar& operator=(const CChar& other);

    long GetId() const { return m_CID; }
    void FromRecord(const CCharRecord& record);

    // The chosen states.
    bool ExistsState(long csid) const;
    void AddState(long csid);
    void RemoveState(long csid);

    std::string GetCharStateName(long csid) const { return m_States.GetCharStateName(csid); }
    // Deletes the state's row and its item links in one transaction, then the state
    // itself; true when the database took it. On failure the reason stays the
    // thread's error (nothing is shown). With `asked` (what a question named), only
    // that: when the file holds other rows to take now, nothing is deleted and
    // `changed` is set.
    bool DeleteState(CItemDatabase* db, long csid, const RowsTaken* asked = nullptr, bool* changed = nullptr);
    // Inserts a state row named `name` (trimmed, cut to 50 characters) and appends the
    // state; null on failure (a refused duplicate without a message, and without
    // one when the file lacks the attribute: `missing` says so).
    CCharState* CreateNewState(CItemDatabase* db, const std::string& name, MissingParent* missing = nullptr);

    std::vector<long> m_ChosenStates;
    CCharStateList m_States;
    long m_CID = 0;
    std::string m_CharName;
    std::string m_Notes;
    bool m_Required = false;
    std::string m_DeltaType = "UM";   // a type code of up to 8 characters
    std::uint8_t m_MultistateType = 0;
    float m_Availability = 5.0f;
    float m_Reliability = 5.0f;
    float m_Tolerance = 0;
    bool m_TolerancePercent = false;
    std::string m_Units;
    int m_StatesUsed = 0;
    long m_ParentChar = 0;   // 0 for a top-level attribute

    // Whether it hangs under no attribute: its ParentChar 0 or NULL (which reads as
    // 0). The tree's top is one of these (store/item/AttributeTree.h).
    bool IsTopLevel() const { return m_ParentChar == 0; }
};

class CCharList : public CRecordList<CChar> {
public:
    CCharList() : CRecordList<CChar>(10) {}

    // Replaces the list with every attribute and its states: 0, DB_S_ENDOFROWSET for
    // none, or a failure.
    HRESULT LoadList(CItemDatabase* db);
    // Adds the attributes and states not loaded yet; attributes gone from the table
    // stay. True when every row was read.
    bool UpdateList(CItemDatabase* db);
    CChar* GetCharFromId(long cid) const { return GetItemFromId(cid); }
    // Removes and frees the attribute (memory only).
    void DeleteChar(long cid) { DeleteItemFromId(cid); }
    void ClearAllStates();
    // "Name:\r\n" and "\tState\r\n" per chosen state, for every attribute that has any.
    std::string GetDescrString() const;

private:
    HRESULT ReadList(CItemDatabase* db, bool keepKnown);
};
