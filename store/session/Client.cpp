/*
 * Maps rows of tblPatients to CClient records and keeps CClientList in step with the table.
 * FillFromRow turns one row of the fifteen-column layout into a record, and LoadList and AddClient
 * both fill records through it. LoadList reuses existing records by PatientID, so pointers held
 * elsewhere stay valid, and parks records no longer read in m_retired, which lives as long as the
 * list. AddClient inserts a row and then reads it back by its new key; UpdateClient writes first
 * and changes the record only after the statement succeeded.
 */
#include "store/session/Client.h"

#include "platform/base/Result.h"
#include "platform/data/RowChange.h"
#include "store/core/OleDbErrors.h"
#include "store/core/PassedOver.h"
#include "store/session/SessionDatabase.h"
#include "store/session/SessionRows.h"

#include <memory>
#include <new>
#include <unordered_map>

namespace {

using namespace sessionrows;

// Same fifteen columns as kDefaultCommand but without ORDER BY, so AddClient can append a WHERE
// clause to it.
constexpr const char* kColumns =
    "SELECT PatientID, FirstName, LastName, Address, City, StateOrProvince, PostalCode, Country, "
    "PhoneNumber, FaxNumber, EmailAddress, Sex, Birthdate, Weight, Height FROM tblPatients";

std::string OrEmpty(const char* text) { return text ? text : ""; }

// "Doe, Jane", as the lists name a client.
std::string FullClientName(const std::string& first, const std::string& last) {
    // When either part is empty the other stands alone with no comma: ("Jane", "") gives "Jane",
    // and ("", "") gives an empty name.
    return first.empty() || last.empty() ? last + first : last + ", " + first;
}

}  // namespace

CClient::CClient() {
    m_Birthdate.SetStatus(COleDateTime::valid);
}

CClient::~CClient() = default;

// Equal names load in the order they were added.
const char* const CClientList::kDefaultCommand =
    "SELECT PatientID, FirstName, LastName, Address, City, StateOrProvince, PostalCode, Country, "
    "PhoneNumber, FaxNumber, EmailAddress, Sex, Birthdate, Weight, Height FROM tblPatients "
    "ORDER BY LastName COLLATE NOCASEU,FirstName COLLATE NOCASEU,PatientID";

CClientList::CClientList() : CRecordList<CClient>(10) {}

CClientList::~CClientList() = default;

// Columns are read by 1-based ordinal in kDefaultCommand's order, texts cut to the widths in
// ClientColumnWidth; Sex is narrowed from the long read.
void CClientList::FillFromRow(CClient& client, const CCommand& row) {
    using W = ClientColumnWidth;
    client.m_PatientID = Long(row, 1);
    client.m_FirstName = Text(row, 2, W::FirstName);
    client.m_LastName = Text(row, 3, W::LastName);
    client.m_Address = Text(row, 4, W::Address);
    client.m_City = Text(row, 5, W::City);
    client.m_StateOrProvince = Text(row, 6, W::StateOrProvince);
    client.m_PostalCode = Text(row, 7, W::PostalCode);
    client.m_Country = Text(row, 8, W::Country);
    client.m_PhoneNumber = Text(row, 9, W::PhoneNumber);
    client.m_FaxNumber = Text(row, 10, W::FaxNumber);
    client.m_EmailAddress = Text(row, 11, W::EmailAddress);
    client.m_Sex = static_cast<int>(Long(row, 12));
    client.m_Birthdate = Date(row, 13);
    client.m_Weight = Long(row, 14);
    client.m_Height = Long(row, 15);
}

HRESULT CClientList::LoadList(CSessionDatabase* db) {
    // The current records keyed by PatientID, waiting to be matched against the rows read;
    // whatever is still here at the end is retired rather than deleted.
    std::unordered_map<long, std::unique_ptr<CClient>> held;
    // Taking every record out empties the list, so it is rebuilt in the query's sort order.
    while (!IsEmpty()) {
        std::unique_ptr<CClient> client(GetFromFront());
        const long id = client->m_PatientID;
        if (held.contains(id))
            m_retired.push_back(std::move(client));   // a second record of one id: the list shows it once
        else
            held.emplace(id, std::move(client));
    }
    // Gets the singular and plural words, the key column and a formatter that names a row as the
    // lists do, from its name columns.
    CPassedOver passed("client", "clients", "PatientID", [](const CCommand& row) {
        return FullClientName(Text(row, 2, ClientColumnWidth::FirstName), Text(row, 3, ClientColumnWidth::LastName));
    });
    const HRESULT hr = LoadRows(db->m_dataSource, kDefaultCommand, {}, [this, &held](const CCommand& row) {
        CClient read;
        FillFromRow(read, row);
        const auto kept = held.find(read.m_PatientID);
        // A known id: the existing object is overwritten in place and re-appended, so anyone
        // holding its pointer sees the new values; erasing it from held marks it as still stored.
        if (kept != held.end()) {
            *kept->second = read;
            AddToEnd(kept->second.release());
            held.erase(kept);
            return S_OK;
        }
        // Unknown id: a new record; an allocation failure returns E_OUTOFMEMORY from the callback
        // to LoadRows.
        auto* client = new (std::nothrow) CClient(read);
        if (!client)
            return E_OUTOFMEMORY;
        AddToEnd(client);
        return S_OK;
    }, &passed);
    // Records whose rows were not read move to m_retired instead of being freed, since a window
    // may still point at them.
    for (auto& [id, client] : held)
        m_retired.push_back(std::move(client));
    return hr;
}

CClient* CClientList::AddClient(CSessionDatabase* db, const char* firstName, const char* lastName,
                                int sex, COleDateTime birthdate) {
    using W = ClientColumnWidth;
    auto client = std::make_unique<CClient>();
    // PatientID is left for the database to assign, and AddRow reports the new key. Only the
    // names, sex and birth date come from the caller.
    const std::vector<CColumnValue> values = {
        {"PatientID", CDBValue::Ignore()},
        {"FirstName", TextValue(OrEmpty(firstName), W::FirstName)},
        {"LastName", TextValue(OrEmpty(lastName), W::LastName)},
        {"Address", CDBValue::Text("")},
        {"City", CDBValue::Text("")},
        {"StateOrProvince", CDBValue::Text("")},
        {"PostalCode", CDBValue::Text("")},
        {"Country", CDBValue::Text("")},
        {"PhoneNumber", CDBValue::Text("")},
        {"FaxNumber", CDBValue::Text("")},
        {"EmailAddress", CDBValue::Text("")},
        {"Sex", CDBValue::Integer(sex)},
        {"Birthdate", DateValue(birthdate)},
        {"Weight", CDBValue::Integer(0)},
        {"Height", CDBValue::Integer(0)},
    };
    CSession session;
    std::int64_t key = 0;
    // On any early return the unique_ptr frees the unused record, so nothing is appended.
    HRESULT hr = AddRow(db->m_dataSource, session, "tblPatients", values, key);
    if (FAILED(hr))
        return nullptr;

    // The record holds what the database stored, cut texts included.
    CCommand row;
    hr = OpenQuery(db->m_dataSource, session, row, std::string(kColumns) + " WHERE PatientID = ?",
                   {CDBValue::Integer(key)});
    if (SUCCEEDED(hr))
        hr = row.MoveFirst();
    // Checks for exactly S_OK, so a success code from MoveFirst other than S_OK, such as the end
    // of the rowset when no row matched the key, also counts as failure.
    if (hr != S_OK) {
        DisplayOLEDBErrorRecords(hr);
        return nullptr;
    }
    FillFromRow(*client, row);
    // The list takes ownership only after the record is filled.
    CClient* added = client.release();
    AddToEnd(added);
    return added;
}

int CClientList::UpdateClient(CSessionDatabase* db, long patientId, const char* firstName,
                              const char* lastName, int sex, COleDateTime birthdate) {
    // 0 is the id of a record never stored, so it cannot name a row.
    if (patientId == 0)
        return 0;
    // Looking the client up first means an unknown id returns 0 without touching the database.
    CClient* client = GetItemFromId(patientId);
    if (!client)
        return 0;
    const HRESULT hr = db->ExecuteSQL(
        "UPDATE tblPatients SET FirstName = ?, LastName = ?, Sex = ?, Birthdate = ? WHERE PatientID = ?",
        {CDBValue::Text(OrEmpty(firstName)), CDBValue::Text(OrEmpty(lastName)), CDBValue::Integer(sex),
         DateValue(birthdate), CDBValue::Integer(patientId)},
        true);
    if (FAILED(hr))
        return 0;
    // The record changes only after the statement succeeded, so on failure it still matches the
    // row.
    client->m_FirstName = OrEmpty(firstName);
    client->m_LastName = OrEmpty(lastName);
    client->m_Sex = sex;
    client->m_Birthdate = birthdate;
    return 1;
}

int CClientList::DeleteClient(long patientId) {
    return DeleteItemFromId(patientId) ? 1 : 0;
}

CClient* CClientList::GetItemFromName(const std::string& name) const {
    // Linear scan in list order that skips null entries and returns the first exact last-name
    // match; with two clients named Doe, the one sorted first wins.
    for (CClient* client : *this)
        if (client && client->m_LastName == name)
            return client;
    return nullptr;
}
