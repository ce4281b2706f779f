/*
 * Holds the protocol store's row helpers. CQuery opens a session on the database's data source,
 * runs the command and fetches the first row. CWriteGroup starts a transaction, or joins one
 * already running, and commits or aborts only a transaction it started. The Field readers take a
 * grid row's values by name. ShowRecordsetException reports the exception being handled. Open,
 * Begin and Commit show a failure with DisplayOLEDBErrorRecords before returning it.
 */
#include "store/protocol/ProtocolRows.h"

#include "platform/base/Result.h"
#include "platform/com/Bstr.h"
#include "platform/data/ErrorInfo.h"
#include "platform/ui/Prompter.h"
#include "store/core/AbstractDatabase.h"
#include "store/core/OleDbErrors.h"
#include "store/core/RecordText.h"
#include "platform/data/RecordsetFields.h"

#include <new>

namespace protocol_rows {

// Each step runs only after the one before it succeeded, so hr ends as the first failure or as
// MoveFirst's own code.
HRESULT CQuery::Open(CAbstractDatabase* database, std::string sql, const std::vector<CDBValue>& params) {
    HRESULT hr = m_session.Open(database->m_dataSource);
    if (SUCCEEDED(hr))
        hr = m_command.Open(m_session, std::move(sql), params);
    if (SUCCEEDED(hr))
        hr = m_command.MoveFirst();
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

HRESULT CWriteGroup::Begin(CAbstractDatabase* database) {
    HRESULT hr = m_session.Open(database->m_dataSource);
    if (SUCCEEDED(hr)) {
        hr = m_session.StartTransaction();
        m_own = SUCCEEDED(hr);
        // A transaction already running on the data source counts as success, but m_own stays
        // false, so Commit and Abort leave that transaction to its owner.
        if (hr == XACT_E_XTIONEXISTS)
            hr = S_OK;
    }
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

HRESULT CWriteGroup::Commit() {
    if (!m_own)
        return S_OK;
    // Cleared before committing, so a second Commit or a later Abort does nothing even when this
    // commit fails.
    m_own = false;
    const HRESULT hr = m_session.Commit();
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

void CWriteGroup::Abort() {
    if (m_own)
        m_session.Abort();
    m_own = false;
}

std::string ReadText(const CCommand& row, DBORDINAL ordinal, std::size_t maxChars) {
    return RecordText(row, ordinal, maxChars);
}

void ReadText(const CCommand& row, DBORDINAL ordinal, std::size_t maxChars, std::string& text) {
    ReadRecordText(row, ordinal, maxChars, text);
}

HRESULT FieldInt32(const IRecordsetFields& row, std::string_view name, std::int32_t& value) {
    CComVariant v;
    const HRESULT hr = row.GetFieldValue(std::string(name), &v);
    if (SUCCEEDED(hr) && v.vt == VT_I4)
        value = v.lVal;
    // A successful read of another variant type, such as VT_NULL, still answers S_OK with value
    // untouched. Any success code becomes S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT FieldInt16(const IRecordsetFields& row, std::string_view name, std::int16_t& value) {
    CComVariant v;
    const HRESULT hr = row.GetFieldValue(std::string(name), &v);
    if (SUCCEEDED(hr) && v.vt == VT_I2)
        value = v.iVal;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT FieldBool(const IRecordsetFields& row, std::string_view name, bool& value) {
    CComVariant v;
    const HRESULT hr = row.GetFieldValue(std::string(name), &v);
    if (SUCCEEDED(hr) && v.vt == VT_BOOL)
        value = v.boolVal != VARIANT_FALSE;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT FieldText(const IRecordsetFields& row, std::string_view name, std::string& value) {
    CComVariant v;
    const HRESULT hr = row.GetFieldValue(std::string(name), &v);
    if (SUCCEEDED(hr) && v.vt == VT_BSTR)
        value = Utf8FromBstr(v.bstrVal);
    return FAILED(hr) ? hr : S_OK;
}

void ShowRecordsetException() {
    try {
        // Rethrows the exception being handled, so this may only run inside a catch block.
        // bad_alloc is caught before std::exception, which it derives from. An exception of any
        // other type leaves this function.
        throw;
    } catch (const COLEDBException& e) {
        ShowOLEDBException(e);
    } catch (const std::bad_alloc&) {
        AfxMessageBox("Out of memory.", MB_OK | MB_ICONERROR);
    } catch (const std::exception& e) {
        AfxMessageBox(e.what(), MB_OK | MB_ICONERROR);
    }
}

}  // namespace protocol_rows
