#include "item_editor/ItemRows.h"

#include "platform/base/Strings.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "store/core/References.h"
#include "store/item/ItemNameClaim.h"

#include <utility>
#include <vector>

HRESULT WriteItemRow(const CDataSource& source, CKeysetRecordset& recordset, RecordsetFailure& failure) {
    const bool adding = recordset.GetEditMode() == CKeysetRecordset::EditMode::Add;
    if (adding) {
        // An export writes a missing importance as 0.0, and an import takes it back.
        const long relevanceField = recordset.GetFieldIndex("Relevance");
        CComVariant relevance;
        if (relevanceField >= 0 && SUCCEEDED(recordset.GetFieldValue(relevanceField, &relevance)) &&
            (relevance.vt == VT_EMPTY || relevance.vt == VT_NULL)) {
            const HRESULT hr = recordset.SetFieldValue(relevanceField, CComVariant(kDefaultRelevance));
            if (FAILED(hr))
                return hr;
        }
    }
    const long nameField = recordset.GetFieldIndex("ItemName");
    if (nameField < 0 || (!adding && !recordset.IsFieldChanged(nameField)))
        return recordset.Update();

    CComVariant value;
    std::string name;
    if (SUCCEEDED(recordset.GetFieldValue(nameField, &value)) && value.vt == VT_BSTR) {
        name = Trim(Utf8FromBstr(value.bstrVal));
        // Stored as it is looked up: "Arnica " is no other item than "Arnica".
        const HRESULT hr = recordset.SetFieldValue(nameField, CComVariant(name));
        if (FAILED(hr))
            return hr;
    }
    if (name.empty()) {
        // A nameless item could be found by no one and merged into nothing.
        failure = RecordsetFailure::RequiredField;
        return ReportDataError(DB_E_INTEGRITYVIOLATION, IID_IRowsetChange, "An item needs a name (ItemName).");
    }
    HRESULT hr = S_OK;
    bool written = false;
    std::vector<ErrorRecord> records;
    {
        CItemNameClaim claim;
        hr = claim.Begin(source, name, adding ? 0 : static_cast<long>(recordset.GetKey()));
        if (hr == DB_E_INTEGRITYVIOLATION)
            failure = RecordsetFailure::UniqueIndex;
        if (SUCCEEDED(hr)) {
            hr = recordset.Update();
            written = SUCCEEDED(hr);
        }
        if (SUCCEEDED(hr))
            hr = claim.Commit();
        // The claim's end rolls back what it began; the reason stays the error.
        if (FAILED(hr))
            GetErrorInfo(records);
    }
    if (FAILED(hr) && written) {
        // The row was written but its transaction did not end: the file does not
        // hold it, and the recordset reads what the file holds.
        recordset.Requery();
    }
    if (FAILED(hr))
        SetErrorRecords(std::move(records));
    return hr;
}

HRESULT DeleteItemRow(const CDataSource& source, CKeysetRecordset& recordset) {
    CSession session;
    HRESULT hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = session.StartTransaction();
    if (FAILED(hr))
        return hr;
    // The links first, the row through the recordset (which forgets it), both in
    // the transaction.
    hr = CReferringRows(ReferenceDatabase::Item)
             .Delete(session, "tblITEM", "IID = ?", {CDBValue::Integer(recordset.GetKey())}, nullptr, true)
             .hr;
    if (SUCCEEDED(hr))
        hr = recordset.Delete();
    // An item another program deleted first is gone as the user wanted; the links
    // it left are no one's.
    if (SUCCEEDED(hr) || recordset.GetLastFailure() == RecordsetFailure::RowDeleted) {
        const HRESULT committed = session.Commit();
        return FAILED(committed) ? committed : hr;
    }
    std::vector<ErrorRecord> records;
    GetErrorInfo(records);
    session.Abort();
    SetErrorRecords(std::move(records));
    return hr;
}
