#include "item_editor/ItemRows.h"

#include "platform/base/Strings.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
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

bool ConfirmItemDelete(const CDataSource& source, long iid, const std::string& name, ItemDeleteAsked& asked) {
    asked = ItemDeleteAsked{iid, name, {}};
    CSession session;
    HRESULT hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = CReferringRows(ReferenceDatabase::Item).Find(session, "tblITEM", "IID = ?", {CDBValue::Integer(iid)},
                                                           asked.rows);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    const std::int64_t links = asked.rows.Count("tblDESCR");
    std::string question = "Delete " + name;
    if (links > 0)
        question += StrFormat(links == 1 ? " and its %lld link to an attribute state"
                                         : " and its %lld links to attribute states",
                              static_cast<long long>(links));
    return AfxMessageBox(question + "? There is no way to undo the delete.", MB_YESNO) == IDYES;
}

HRESULT DeleteItemRow(const CDataSource& source, CKeysetRecordset& recordset, const ItemDeleteAsked* asked) {
    const long iid = static_cast<long>(recordset.GetKey());
    if (asked != nullptr && asked->iid != iid)
        asked = nullptr;
    CSession session;
    HRESULT hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = session.StartTransaction();
    if (FAILED(hr))
        return hr;
    // The links first, the row through the recordset (which forgets it), both in
    // the transaction.
    const CReferringRows::Outcome outcome =
        CReferringRows(ReferenceDatabase::Item)
            .Delete(session, "tblITEM", "IID = ?", {CDBValue::Integer(iid)}, asked != nullptr ? &asked->rows : nullptr,
                    true);
    hr = outcome.hr;
    // Still there, with other links than the question named: nothing goes. (An
    // item no longer there is gone as the user wanted: the recordset says so.)
    if (SUCCEEDED(hr) && outcome.changed && !outcome.rows.chosen.empty())
        hr = ReportDataError(DB_E_CONCURRENCYVIOLATION, IID_IRowsetChange,
                             "Another program changed what goes with the item " + asked->name +
                                 " since you were asked, so nothing was deleted.");
    bool rowGone = false;
    if (SUCCEEDED(hr)) {
        hr = recordset.Delete();
        rowGone = FAILED(hr) && recordset.GetLastFailure() == RecordsetFailure::RowDeleted;
    }
    // An item another program deleted first is gone as the user wanted; the links
    // it left are no one's.
    if (SUCCEEDED(hr) || rowGone) {
        const HRESULT committed = session.Commit();
        return FAILED(committed) ? committed : hr;
    }
    std::vector<ErrorRecord> records;
    GetErrorInfo(records);
    session.Abort();
    SetErrorRecords(std::move(records));
    return hr;
}
