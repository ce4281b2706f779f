/*
 * Loads, adds, renames, deletes and finds the testers of tblTesters through the session database's
 * data source, keeping CTesterList's records in step with the rows. LoadList and AddTester share
 * FillContact, which reads the contact columns by their place in kDefaultCommand's nine-column
 * layout. Any statement whose rows reach it must therefore select those columns in that order.
 * Each changing method touches the list only after its database call succeeded, so a refused
 * change leaves the records as they were.
 */
#include "store/session/Tester.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/RowChange.h"
#include "store/core/OleDbErrors.h"
#include "store/core/PassedOver.h"
#include "store/session/SessionDatabase.h"
#include "store/session/SessionRows.h"

#include <memory>
#include <new>

namespace {

using namespace sessionrows;

constexpr std::size_t kNameWidth = 50;    // FirstName, LastName, HomePhone, EmailAddress
constexpr std::size_t kPhoneWidth = 30;   // Extension, WorkPhone

// A null name becomes empty text, so callers may pass null for either name.
std::string OrEmpty(const char* text) { return text ? text : ""; }

// The columns a record keeps, from a row of the default command's layout (the
// identifier is read by the caller).
void FillContact(CTester& tester, const CCommand& row) {
    // Columns count from 1, with TesterID as 1, so 5 to 8 are Extension, WorkPhone, HomePhone and
    // EmailAddress.
    tester.m_Extension = Text(row, 5, kPhoneWidth);
    tester.m_WorkPhone = Text(row, 6, kPhoneWidth);
    tester.m_HomePhone = Text(row, 7, kNameWidth);
    tester.m_EmailAddress = Text(row, 8, kNameWidth);
}

}  // namespace

CTester::CTester() = default;
CTester::~CTester() = default;

// Equal names load in the order they were added.
const char* const CTesterList::kDefaultCommand =
    "SELECT TesterID, FirstName, LastName, Title, Extension, WorkPhone, HomePhone, EmailAddress, "
    "BillingRate FROM tblTesters ORDER BY LastName COLLATE NOCASEU,FirstName COLLATE NOCASEU,"
    "TesterID";

CTesterList::CTesterList() : CRecordList<CTester>(10) {}
CTesterList::~CTesterList() = default;

HRESULT CTesterList::LoadList(CSessionDatabase* db) {
    ClearList();
    CPassedOver passed("tester", "testers", "TesterID", [](const CCommand& row) {
        // The label joins first and last name; Trim removes the lone space when one name is empty,
        // so ('', 'Lee') gives "Lee".
        return Trim(Text(row, 2, kNameWidth) + " " + Text(row, 3, kNameWidth));
    });
    return LoadRows(db->m_dataSource, kDefaultCommand, {}, [this](const CCommand& row) {
        auto* tester = new (std::nothrow) CTester;
        if (!tester)
            return E_OUTOFMEMORY;
        tester->m_TesterID = Long(row, 1);
        tester->m_FirstName = Text(row, 2, kNameWidth);
        tester->m_LastName = Text(row, 3, kNameWidth);
        FillContact(*tester, row);
        AddToEnd(tester);
        return S_OK;
    }, &passed);
}

CTester* CTesterList::AddTester(CSessionDatabase* db, const char* firstName, const char* lastName) {
    // The unique_ptr frees the record on every failure return below; ownership passes to the list
    // only after the row was read back.
    auto tester = std::make_unique<CTester>();
    tester->m_FirstName = OrEmpty(firstName);
    tester->m_LastName = OrEmpty(lastName);
    // TesterID is not given and AddRow returns the new key. The names are cut to 50 only for the
    // row, and every other column gets empty text or 0, so nothing is stored as NULL.
    const std::vector<CColumnValue> values = {
        {"TesterID", CDBValue::Ignore()},
        {"FirstName", TextValue(tester->m_FirstName, kNameWidth)},
        {"LastName", TextValue(tester->m_LastName, kNameWidth)},
        {"Title", CDBValue::Text("")},
        {"Extension", CDBValue::Text("")},
        {"WorkPhone", CDBValue::Text("")},
        {"HomePhone", CDBValue::Text("")},
        {"EmailAddress", CDBValue::Text("")},
        {"BillingRate", CDBValue::Integer(0)},
    };
    CSession session;
    std::int64_t key = 0;
    HRESULT hr = AddRow(db->m_dataSource, session, "tblTesters", values, key);
    if (FAILED(hr))
        return nullptr;

    CCommand row;
    // The new row is read back by its key, so the record gets the identifier and the contact
    // columns as stored, while keeping the uncut names.
    hr = OpenQuery(db->m_dataSource, session, row,
                   "SELECT TesterID, FirstName, LastName, Title, Extension, WorkPhone, HomePhone, "
                   "EmailAddress, BillingRate FROM tblTesters WHERE TesterID = ?",
                   {CDBValue::Integer(key)});
    if (SUCCEEDED(hr))
        hr = row.MoveFirst();
    // Any result other than S_OK counts as failure here, including a success code from a MoveFirst
    // that found no row.
    if (hr != S_OK) {
        DisplayOLEDBErrorRecords(hr);
        return nullptr;
    }
    tester->m_TesterID = Long(row, 1);
    FillContact(*tester, row);
    CTester* added = tester.release();
    AddToEnd(added);
    return added;
}

int CTesterList::UpdateTester(CSessionDatabase* db, long testerId, const char* firstName,
                              const char* lastName) {
    // Identifier 0 is never stored, so the method returns 0 before any lookup.
    if (testerId == 0)
        return 0;
    CTester* tester = GetItemFromId(testerId);
    if (!tester)
        return 0;
    // The names go in uncut, as parameters. A quote is stored as itself, and a name too long for
    // its column is refused by the database. The record is changed only below, after success.
    const HRESULT hr = db->ExecuteSQL("UPDATE tblTesters SET FirstName = ?, LastName = ? WHERE TesterID = ?",
                                      {CDBValue::Text(OrEmpty(firstName)), CDBValue::Text(OrEmpty(lastName)),
                                       CDBValue::Integer(testerId)},
                                      true);
    if (FAILED(hr))
        return 0;
    tester->m_FirstName = OrEmpty(firstName);
    tester->m_LastName = OrEmpty(lastName);
    return 1;
}

HRESULT CTesterList::DeleteTester(CSessionDatabase* db, long testerId) {
    if (!db)
        return E_FAIL;
    // The sessions a tester held keep naming them: such a tester is not deleted,
    // and the user is told (References.h).
    const CTester* tester = GetItemFromId(testerId);
    // A tester that is not listed gives an empty name in the refusal text.
    const std::string name = tester != nullptr ? tester->m_FirstName + " " + tester->m_LastName : std::string();
    const HRESULT hr = sessionrows::DeleteWithReferring(db->m_dataSource, "tblTesters", "TesterID", testerId,
                                                        "The tester '" + name + "'");
    // Only S_OK drops the listed tester. S_FALSE, the answer when stored sessions name the tester,
    // and any failure leave the list as it was.
    if (hr == S_OK)
        DeleteItemFromId(testerId);
    return hr;
}

CTester* CTesterList::GetItemFromName(const std::string& name) const {
    // The first match in list order wins, and null entries are skipped.
    for (CTester* tester : *this)
        if (tester && tester->m_LastName == name)
            return tester;
    return nullptr;
}
