#include "store/session/SessionDatabase.h"

#include "platform/base/Result.h"
#include "platform/com/Variant.h"
#include "platform/data/Recordset.h"
#include "platform/data/RowChange.h"
#include "platform/ui/Prompter.h"
#include "store/core/KeyedTables.h"
#include "store/core/OleDbErrors.h"
#include "store/session/SessionRows.h"
#include "store/session/TestSession.h"

#include <new>

namespace {

using namespace sessionrows;

// The statement of the session record, as its default command reads.
constexpr const char* kValidationCommand =
    " \tSELECT \t\tSessionID, \t\tPatientID, \t\tTesterID, \t\tDate, \t\tDescription, \t\tNotes  "
    "\t\tFROM tblSessions ORDER BY Date DESC";

// A text field's value; empty for NULL or another kind.
std::string VariantText(const VARIANT& value) {
    return value.vt == VT_BSTR ? Utf8FromBstr(value.bstrVal) : std::string();
}

// A numeric field's value (a boolean as the database keeps it, -1 for true); 0 for
// NULL or another kind.
std::int64_t VariantInteger(const VARIANT& value) {
    switch (value.vt) {
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_I8: return value.llVal;
    case VT_UI1: return value.bVal;
    case VT_BOOL: return value.boolVal;
    default: return 0;
    }
}

}  // namespace

CSessionDatabase::CSessionDatabase()
    : CAbstractDatabase("SessionDbPath", "session.mdb"),
      m_pTesterList(std::make_unique<CTesterList>()),
      m_pClientList(std::make_unique<CClientList>()),
      m_pPotencyList(std::make_unique<CPotencyList>()),
      m_pDosageList(std::make_unique<CDosageList>()),
      m_pFilterList(std::make_unique<CFilterList>()),
      m_pHoldTrayList(std::make_unique<CHoldTrayList>()) {}

CSessionDatabase::~CSessionDatabase() = default;

HRESULT CSessionDatabase::NewDatabase() {
    return 0;
}

HRESULT CSessionDatabase::OpenDatabase(std::string path) {
    HRESULT hr = OpenDataSource(std::move(path));
    if (FAILED(hr)) {
        AfxMessageBox("Please open a new Tovric session database file in the following dialog.", MB_OK);
        const std::string chosen = FileDialog();
        if (chosen.empty())
            return hr;
        hr = OpenDataSource(chosen);
        if (FAILED(hr))
            return hr;
    }
    // A failed upgrade has been shown and left the file as it was. Kept open, the
    // file would take traces in the current scale that the upgrade, once it
    // succeeds, would rescale as old ones.
    if (!UpdateFields()) {
        CloseDatabase(false);
        return E_FAIL;
    }
    m_pTesterList->LoadList(this);
    LoadClientList();
    m_pFilterList->LoadList(this);
    m_pDosageList->LoadList(this);
    m_pPotencyList->LoadList(this);
    return m_pHoldTrayList->LoadList(this);
}

bool CSessionDatabase::IsValidDatabase(CDataSource& dataSource) {
    // The keys first: a table another tool rebuilt is made to give every new row
    // a key of its own before anything is read or written.
    if (!CheckKeyedFile(dataSource, sessionrows::SessionTableShapes(), "session"))
        return false;
    CSession session;
    return ProbeTable(dataSource, session, kValidationCommand,
                      ReadOnlyText(),
                      "I was unable to open the Sessions table in the requested session database file.");
}

HRESULT CSessionDatabase::AddNewClient(CClient* client) {
    if (!client)
        return E_POINTER;
    using W = ClientColumnWidth;
    const std::vector<CColumnValue> values = {
        {"PatientID", CDBValue::Ignore()},
        {"FirstName", TextValue(client->m_FirstName, W::FirstName)},
        {"LastName", TextValue(client->m_LastName, W::LastName)},
        {"Address", TextValue(client->m_Address, W::Address)},
        {"City", TextValue(client->m_City, W::City)},
        {"StateOrProvince", TextValue(client->m_StateOrProvince, W::StateOrProvince)},
        {"PostalCode", TextValue(client->m_PostalCode, W::PostalCode)},
        {"Country", TextValue(client->m_Country, W::Country)},
        {"PhoneNumber", TextValue(client->m_PhoneNumber, W::PhoneNumber)},
        {"FaxNumber", TextValue(client->m_FaxNumber, W::FaxNumber)},
        {"EmailAddress", TextValue(client->m_EmailAddress, W::EmailAddress)},
        {"Sex", CDBValue::Integer(client->m_Sex)},
        {"Birthdate", DateValue(client->m_Birthdate)},
        {"Weight", CDBValue::Integer(client->m_Weight)},
        {"Height", CDBValue::Integer(client->m_Height)},
    };
    CSession session;
    std::int64_t key = 0;
    HRESULT hr = AddRow(m_dataSource, session, "tblPatients", values, key);
    if (FAILED(hr))
        return hr;
    client->m_PatientID = static_cast<long>(key);
    // The list keeps its own copy, in its sorted place.
    LoadClientList();
    return hr;
}

HRESULT CSessionDatabase::LoadClientList() {
    return m_pClientList->LoadList(this);
}

void CSessionDatabase::GetNextClient(POSITION& position, long& patientId, CClient*& client) const {
    client = m_pClientList->GetNext(position);
    patientId = client ? client->m_PatientID : 0;
}

CTestFilter* CSessionDatabase::LoadNewFilterFromRecordset(C_Recordset* recordset) {
    if (!recordset)
        return nullptr;
    CComVariant id, name, order, description, builtIn;
    HRESULT hr = recordset->GetFieldValue("FilterID", &id);
    if (SUCCEEDED(hr))
        hr = recordset->GetFieldValue("DisplayName", &name);
    if (SUCCEEDED(hr))
        hr = recordset->GetFieldValue("DisplayOrder", &order);
    if (SUCCEEDED(hr))
        hr = recordset->GetFieldValue("Description", &description);
    if (SUCCEEDED(hr))
        hr = recordset->GetFieldValue("BuiltIn", &builtIn);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return nullptr;
    }
    if (id.vt != VT_I4 || id.lVal == 0)
        return nullptr;
    auto* filter = new (std::nothrow) CTestFilter;
    if (!filter)
        return nullptr;
    filter->m_FilterID = id.lVal;
    filter->m_DisplayName = VariantText(name);
    filter->m_DisplayOrder = static_cast<long>(VariantInteger(order));
    filter->m_Description = VariantText(description);
    filter->m_BuiltIn = static_cast<int>(VariantInteger(builtIn));
    m_pFilterList->AddToEnd(filter);
    return filter;
}

std::string SessionBackupPath(const std::string& databasePath) {
    return databasePath + ".backup";
}
