/*
 * Loads attributes from tblCHAR and their states from tblCS into owning lists, and writes single
 * state rows back. Each fetched record is copied field by field, and a column that is not usable
 * leaves the member at its current value, which for a fresh object is its declared default.
 * CCharList::ReadList runs one attribute query, then one state query per new attribute through
 * CCharStateList::ReadStates. The state writers open their own session, hand the row to the row
 * writers, and change memory only after the database has taken the change. The states the dialogs
 * have chosen are a separate list of CSIDs on each attribute, and GetDescrString reads that list.
 */
#include "store/item/Char.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "platform/data/TextFold.h"
#include "store/core/OleDbErrors.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemRecords.h"
#include "store/core/References.h"
#include "store/item/ReferringRows.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Both queries sort by name in the NOCASEU collation, which gives the lists their name order; the
// state query binds the attribute's CID as its only parameter.
constexpr const char* kLoadCharsSql = "SELECT * FROM tblCHAR ORDER BY CharName COLLATE NOCASEU;";
constexpr const char* kLoadStatesSql = "SELECT * FROM tblCS WHERE CID = ? ORDER BY CharStateName COLLATE NOCASEU";

// A text column of the buffer, when the row holds one; else the field keeps its value.
void Take(const CTextField& field, std::string& target) {
    // A column whose status is not usable changes nothing, so a fresh CChar keeps, for example,
    // m_DeltaType "UM".
    if (field.Usable())
        target = field.value;
}

// The cast converts the fetched type to the member's own type, for example a 32-bit CID into long
// or a stored number into the float m_Availability.
template<class T, class U>
void Take(const CNumberField<T>& field, U& target) {
    if (field.Usable())
        target = static_cast<U>(field.value);
}

// Any nonzero stored value reads as true, so 2 or -1 counts as set, just as 1 does.
template<class T>
void TakeFlag(const CNumberField<T>& field, bool& target) {
    if (field.Usable())
        target = field.value != 0;
}

// Opens a session and `sql` on the item database; failures are shown and returned.
HRESULT OpenQuery(CItemDatabase* db, CSession& session, CCommand& command, const std::string& sql,
                  const std::vector<CDBValue>& params = {}) {
    // A closed database gives E_FAIL without a message. A failed session open skips the command,
    // and either failure is shown once here.
    if (db == nullptr || !db->IsOpen())
        return E_FAIL;
    HRESULT hr = session.Open(db->m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, sql, params);
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

}  // namespace

// CCharState ---------------------------------------------------------------------

void CCharState::FromRecord(const CCharStateRecord& record) {
    Take(record.m_CharStateName, m_CharStateName);
    // The stored value is preferred because it keeps the column's own kind and full length;
    // without it, a fetched name stands in, and a name that is not OK becomes Null, so a later
    // rename can still match a NULL row.
    if (record.m_storedName)
        m_storedName = *record.m_storedName;
    else
        m_storedName = record.m_CharStateName.status == DBSTATUS_S_OK ? CDBValue::Text(record.m_CharStateName.value)
                                                                      : CDBValue::Null();
    Take(record.m_CID, m_CID);
    Take(record.m_CSID, m_CSID);
    TakeFlag(record.m_Implicit, m_Implicit);
    Take(record.m_LinkChar, m_LinkChar);
    Take(record.m_MaxValue, m_MaxValue);
    Take(record.m_MinValue, m_MinValue);
    Take(record.m_Notes, m_Notes);
    m_nSpare = 0;
}

// CCharStateList -----------------------------------------------------------------

HRESULT CCharStateList::ReadStates(CItemDatabase* db, long cid, bool skipKnown) {
    CSession session;
    CCommand command;
    HRESULT hr = OpenQuery(db, session, command, kLoadStatesSql, {CDBValue::Integer(cid)});
    if (FAILED(hr))
        return hr;
    // first is kept for the return value. An empty rowset makes it a success code other than S_OK,
    // so the loop never runs.
    const HRESULT first = command.MoveFirst();
    CCharStateRecord record;
    for (hr = first; hr == S_OK; hr = command.MoveNext()) {
        record.ClearRecord();
        record.GetRow(command);
        if (!record.m_CSID.Usable() || record.m_CSID.value == 0)
            continue;
        // Only UpdateCharStates passes skipKnown, which makes it append only the CSIDs the list
        // does not hold yet.
        if (skipKnown && GetCharStateFromId(record.m_CSID.value))
            continue;
        CCharState* state = new (std::nothrow) CCharState;
        // Out of memory returns without a message, and the states appended before it stay in the
        // list.
        if (state == nullptr)
            return E_OUTOFMEMORY;
        state->FromRecord(record);
        AddToEnd(state);
    }
    // When the loop stops, hr holds the code that stopped it. The end of the rows is a success
    // code, and only a real failure is shown here.
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    return first;
}

HRESULT CCharStateList::LoadCharStates(CItemDatabase* db, long cid) {
    return ReadStates(db, cid, false);
}

bool CCharStateList::UpdateCharStates(CItemDatabase* db, long cid) {
    return SUCCEEDED(ReadStates(db, cid, true));
}

HRESULT CCharStateList::UpdateState(CItemDatabase* db, const CCharState* state, MissingParent* missing) {
    if (missing != nullptr)
        *missing = MissingParent::None;
    if (db == nullptr || !db->IsOpen() || state == nullptr)
        return E_FAIL;
    CSession session;
    HRESULT hr = session.Open(db->m_dataSource);
    RowWritten written;
    if (SUCCEEDED(hr)) {
        // The scope operator calls the free row writer, not this member. Of the state, it writes
        // only name, notes, Implicit and LinkChar.
        written = ::UpdateState(session, state->m_CID, state->m_CSID, state->m_CharStateName, state->m_Notes,
                                state->m_Implicit, state->m_LinkChar);
        hr = written.hr;
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // A missing attribute for the link is reported only through `missing` and DB_E_NOTFOUND, and
    // memory is left unchanged.
    if (written.missing != MissingParent::None) {
        if (missing != nullptr)
            *missing = written.missing;
        return DB_E_NOTFOUND;
    }
    // The caller's state may be a copy, so the list's own state is found by CSID.
    CCharState* held = GetCharStateFromId(state->m_CSID);
    if (held != nullptr)
        held->m_storedName = CDBValue::Text(state->m_CharStateName);   // as written
    // When the caller passed the list's own object, its fields already hold the new values;
    // otherwise the written fields, and also MinValue and MaxValue, are copied across.
    if (held != nullptr && held != state) {
        held->m_CharStateName = state->m_CharStateName;
        held->m_Implicit = state->m_Implicit;
        held->m_LinkChar = state->m_LinkChar;
        held->m_MaxValue = state->m_MaxValue;
        held->m_MinValue = state->m_MinValue;
        held->m_Notes = state->m_Notes;
    }
    return hr;
}

std::string CCharStateList::GetCharStateName(long csid) const {
    const CCharState* state = GetCharStateFromId(csid);
    // An unknown CSID gives an empty name.
    return state != nullptr ? state->m_CharStateName : std::string();
}

// CChar --------------------------------------------------------------------------

CChar& CChar::operator=(const CChar& other) {
    if (this == &other)
        return *this;
    m_CID = other.m_CID;
    m_CharName = other.m_CharName;
    m_Notes = other.m_Notes;
    m_Required = other.m_Required;
    m_DeltaType = other.m_DeltaType;
    m_MultistateType = other.m_MultistateType;
    m_Availability = other.m_Availability;
    m_Reliability = other.m_Reliability;
    m_Tolerance = other.m_Tolerance;
    m_TolerancePercent = other.m_TolerancePercent;
    m_Units = other.m_Units;
    m_StatesUsed = other.m_StatesUsed;
    m_ParentChar = other.m_ParentChar;
    // This appends rather than replaces: chosen states the target already had are kept, and unlike
    // AddState it does not check for ids already present.
    m_ChosenStates.insert(m_ChosenStates.end(), other.m_ChosenStates.begin(), other.m_ChosenStates.end());
    return *this;
}

// m_CID is not taken from the record here; ReadList sets it before calling this.
void CChar::FromRecord(const CCharRecord& record) {
    Take(record.m_CharName, m_CharName);
    Take(record.m_Notes, m_Notes);
    TakeFlag(record.m_Required, m_Required);
    Take(record.m_DeltaType, m_DeltaType);
    Take(record.m_MultistateType, m_MultistateType);
    Take(record.m_Availability, m_Availability);
    Take(record.m_Reliability, m_Reliability);
    Take(record.m_Units, m_Units);
    Take(record.m_Tolerance, m_Tolerance);
    TakeFlag(record.m_TolerancePercent, m_TolerancePercent);
    Take(record.m_StatesUsed, m_StatesUsed);
    // A ParentChar that is not usable leaves 0 on a fresh attribute, which IsTopLevel reads as
    // hanging under none.
    Take(record.m_ParentChar, m_ParentChar);
}

bool CChar::ExistsState(long csid) const {
    return std::find(m_ChosenStates.begin(), m_ChosenStates.end(), csid) != m_ChosenStates.end();
}

void CChar::AddState(long csid) {
    // Checking first keeps each CSID at most once in the chosen list.
    if (!ExistsState(csid))
        m_ChosenStates.push_back(csid);
}

void CChar::RemoveState(long csid) {
    const auto it = std::find(m_ChosenStates.begin(), m_ChosenStates.end(), csid);
    // Only the first occurrence is removed.
    if (it != m_ChosenStates.end())
        m_ChosenStates.erase(it);
}

bool CChar::DeleteState(CItemDatabase* db, long csid, const RowsTaken* asked, bool* changed) {
    if (changed != nullptr)
        *changed = false;
    if (db == nullptr || !db->IsOpen())
        return false;
    // The state and the links that carry it go together or not at all, so no item
    // is left linked to a state that no longer exists (References.h).
    CSession session;
    HRESULT hr = session.Open(db->m_dataSource);
    CReferringRows::Outcome outcome;
    if (SUCCEEDED(hr)) {
        // The tblCS row is matched by both CID and CSID, and the item-database reference rules
        // decide which referring rows go with it.
        outcome = CReferringRows(ReferenceDatabase::Item)
                      .Delete(session, "tblCS", "CID = ? AND CSID = ?",
                              {CDBValue::Integer(m_CID), CDBValue::Integer(csid)}, asked);
        hr = outcome.hr;
    }
    // The reason stays the thread's error for a caller that shows it.
    if (FAILED(hr))
        return false;
    // The file held rows other than those the question named; nothing was deleted, so the state
    // stays in memory and the caller can ask again.
    if (outcome.changed) {
        if (changed != nullptr)
            *changed = true;
        return false;
    }
    // Memory changes only after the database delete succeeded.
    m_States.DeleteCharState(csid);
    return true;
}

CCharState* CChar::CreateNewState(CItemDatabase* db, const std::string& name, MissingParent* missing) {
    if (missing != nullptr)
        *missing = MissingParent::None;
    if (db == nullptr || !db->IsOpen())
        return nullptr;
    CSession session;
    HRESULT hr = session.Open(db->m_dataSource);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return nullptr;
    }
    CCharStateRecord record;
    // The name is trimmed, then cut to kNameChars.
    record.m_CharStateName.Set(Trim(name), CCharStateRecord::kNameChars);
    record.m_CID = {static_cast<std::int32_t>(m_CID), DBSTATUS_S_OK};
    // IGNORE leaves CSID out of the insert, so the database assigns the key, which comes back in
    // written.key.
    record.m_CSID.status = DBSTATUS_S_IGNORE;
    record.m_Implicit = {0, DBSTATUS_S_OK};
    record.m_LinkChar = {0, DBSTATUS_S_OK};
    record.m_MinValue = {0.0, DBSTATUS_S_OK};
    record.m_MaxValue = {0.0, DBSTATUS_S_OK};
    record.m_Notes.Set(std::string(), CCharStateRecord::kNotesChars);
    const RowWritten written = InsertState(session, record);
    hr = written.hr;
    // A refused duplicate returns null without a message, unlike other failures.
    if (hr == DB_E_INTEGRITYVIOLATION)
        return nullptr;
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return nullptr;
    }
    if (written.missing != MissingParent::None) {
        if (missing != nullptr)
            *missing = written.missing;
        return nullptr;
    }
    // The new key is put into the record so that FromRecord gives the new state its CSID.
    record.m_CSID = {static_cast<std::int32_t>(written.key), DBSTATUS_S_OK};
    CCharState* state = new (std::nothrow) CCharState;
    if (state == nullptr)
        return nullptr;
    state->FromRecord(record);
    m_States.AddToEnd(state);
    return state;
}

// CCharList ----------------------------------------------------------------------

HRESULT CCharList::ReadList(CItemDatabase* db, bool keepKnown) {
    // LoadList starts empty; UpdateList keeps what is held and adds to it.
    if (!keepKnown)
        ClearList();
    CSession session;
    CCommand command;
    HRESULT hr = OpenQuery(db, session, command, kLoadCharsSql);
    if (FAILED(hr))
        return hr;
    // The attributes held, by CID: one step each, however many the file holds.
    std::unordered_map<long, CChar*> known;
    // With duplicate CIDs in memory, emplace keeps the first one.
    if (keepKnown)
        for (CChar* held : *this)
            if (held != nullptr)
                known.emplace(held->m_CID, held);
    const HRESULT first = command.MoveFirst();
    CCharRecord record;
    for (hr = first; hr == S_OK; hr = command.MoveNext()) {
        record.ClearRecord();
        record.GetRow(command);
        if (!record.m_CID.Usable())
            continue;
        const long cid = record.m_CID.value;
        // For an attribute already held, only new states are appended; its own columns are not
        // re-read. For example, with A held and A and B in the file, A gets its new states and B
        // is appended with all of its states.
        if (const auto held = known.find(cid); held != known.end()) {
            held->second->m_States.UpdateCharStates(db, cid);
            continue;
        }
        CChar* attribute = new (std::nothrow) CChar;
        if (attribute == nullptr)
            return E_OUTOFMEMORY;
        // The CID is set here because FromRecord does not take it.
        attribute->m_CID = cid;
        AddToEnd(attribute);
        attribute->FromRecord(record);
        // The result is not checked: a failed state read is shown inside ReadStates, and the
        // attribute stays in the list.
        attribute->m_States.LoadCharStates(db, cid);
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    return first;
}

HRESULT CCharList::LoadList(CItemDatabase* db) {
    return ReadList(db, false);
}

bool CCharList::UpdateList(CItemDatabase* db) {
    return SUCCEEDED(ReadList(db, true));
}

void CCharList::ClearAllStates() {
    // Only the chosen CSIDs are cleared; the state lists stay.
    for (CChar* attribute : *this)
        attribute->m_ChosenStates.clear();
}

std::string CCharList::GetDescrString() const {
    std::string text;
    for (const CChar* attribute : *this) {
        // For example, Colour with Red and Blue chosen adds "Colour:\r\n\tRed\r\n\tBlue\r\n",
        // while attributes with nothing chosen add nothing.
        if (attribute->m_ChosenStates.empty())
            continue;
        text += attribute->m_CharName;
        text += ":\r\n";
        for (long csid : attribute->m_ChosenStates) {
            text += '\t';
            // A CSID the attribute no longer holds still adds a line, "\t\r\n".
            text += attribute->GetCharStateName(csid);
            text += "\r\n";
        }
    }
    return text;
}
