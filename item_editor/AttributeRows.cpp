#include "item_editor/AttributeRows.h"

#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "store/item/ItemModel.h"
#include "store/item/ReferringRows.h"

#include <functional>

bool IsProtectedAttribute(const std::string& name) { return ToLower(name) == ToLower(kProtectedAttribute); }

bool RefuseProtectedRename(const std::string& name) {
    if (!IsProtectedAttribute(name))
        return false;
    AfxMessageBox("The Organ-Meridian attribute cannot be edited.", MB_OK | MB_ICONERROR);
    return true;
}

bool ConfirmAndDeleteAttribute(CItemModel& model, long cid, const std::string& name, const std::string& question) {
    if (IsProtectedAttribute(name)) {
        AfxMessageBox("The Organ-Meridian attribute cannot be deleted.", MB_OK | MB_ICONERROR);
        return false;
    }
    if (cid == 0 || AfxMessageBox(question, MB_YESNO) != IDYES)
        return false;
    return SUCCEEDED(DeleteAttribute(model, cid));
}

HRESULT DeleteAttribute(CItemModel& model, long cid) {
    static const char* const kStatements[] = {
        "DELETE FROM tblDESCR WHERE CID = ?;",
        "DELETE FROM tblCS WHERE CID = ?;",
        // A state of another attribute must not lead to one that is gone.
        "UPDATE tblCS SET LinkChar = 0 WHERE LinkChar = ?;",
        "DELETE FROM tblCHAR WHERE CID = ?;",
    };
    CSession session;
    HRESULT hr = session.Open(model.m_dataSource);
    if (SUCCEEDED(hr))
        hr = session.StartTransaction();
    for (const char* sql : kStatements) {
        if (FAILED(hr))
            break;
        CCommand command;
        hr = command.Execute(session, sql, {CDBValue::Integer(cid)});
    }
    if (SUCCEEDED(hr))
        hr = session.Commit();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        if (session.InTransaction())
            session.Abort();
        return hr;
    }
    model.DeleteChar(cid);
    return S_OK;
}

bool DeleteAttributeState(CItemModel& model, long cid, long csid) {
    if (cid == 0 || csid == 0)
        return false;
    // An attribute the model does not hold (yet) deletes its state all the same.
    CChar unlisted;
    unlisted.m_CID = cid;
    CChar* attribute = model.m_pCharList->GetCharFromId(cid);
    if (!(attribute ? attribute : &unlisted)->DeleteState(&model, csid)) {
        DisplayOLEDBErrorRecords(E_FAIL);
        return false;
    }
    return true;
}

namespace {

// A whole number of the recordset's row (its edit buffer); 0 for none.
long FieldNumber(const CKeysetRecordset& recordset, const char* field) {
    CComVariant value;
    if (FAILED(recordset.GetFieldValue(field, &value)) || value.vt == VT_NULL || value.vt == VT_EMPTY)
        return 0;
    CComVariant number;
    return SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) ? number.lVal : 0;
}

bool Changed(const CKeysetRecordset& recordset, const char* field) {
    const long index = recordset.GetFieldIndex(field);
    return index >= 0 && recordset.IsFieldChanged(index);
}

std::string AttributeText(const CItemModel& model, long cid) {
    const CChar* attribute = model.m_pCharList->GetCharFromId(cid);
    return attribute != nullptr ? "the attribute '" + attribute->m_CharName + "'" : StrFormat("attribute %ld", cid);
}

// The grid's row through the one writer (ReferringRows.h): a refusal for a parent
// the file lacks becomes the grid's failure, in `refusal`'s words.
HRESULT Refused(const RowWritten& written, RecordsetFailure& failure, const std::function<std::string()>& refusal) {
    if (FAILED(written.hr) || written.missing == MissingParent::None)
        return written.hr;
    failure = RecordsetFailure::Other;
    return ReportDataError(DB_E_NOTFOUND, IID_IRowsetChange, refusal());
}

}  // namespace

HRESULT WriteStateRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure) {
    const bool adding = recordset.GetEditMode() == CKeysetRecordset::EditMode::Add;
    if (!adding && !Changed(recordset, "CID") && !Changed(recordset, "LinkChar"))
        return recordset.Update();
    const long cid = FieldNumber(recordset, "CID");
    const long linkChar = FieldNumber(recordset, "LinkChar");
    CComVariant name;
    recordset.GetFieldValue("CharStateName", &name);
    const std::string state = name.vt == VT_BSTR ? "'" + Utf8FromBstr(name.bstrVal) + "'" : std::string("the state");
    CSession session;
    HRESULT hr = session.Open(model.m_dataSource);
    if (FAILED(hr))
        return hr;
    const RowWritten written = WriteStateWith(session, cid, linkChar, [&] { return recordset.Update(); });
    return Refused(written, failure, [&] {
        return written.missing == MissingParent::Attribute
                   ? DeletedMeanwhileText(AttributeText(model, cid), "its state " + state + " was not stored")
                   : DeletedMeanwhileText(AttributeText(model, linkChar),
                                          "the state " + state + " was not stored leading to it");
    });
}

HRESULT WriteAttributeRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure) {
    const bool adding = recordset.GetEditMode() == CKeysetRecordset::EditMode::Add;
    if (!adding && !Changed(recordset, "ParentChar"))
        return recordset.Update();
    const long parent = FieldNumber(recordset, "ParentChar");
    CSession session;
    HRESULT hr = session.Open(model.m_dataSource);
    if (FAILED(hr))
        return hr;
    const RowWritten written = WriteAttributeWith(session, parent, [&] { return recordset.Update(); });
    return Refused(written, failure, [&] {
        return DeletedMeanwhileText(AttributeText(model, parent), "the attribute was not stored under it");
    });
}

std::vector<GridValueItem> AttributeValueItems(const CCharList& attributes) {
    std::vector<GridValueItem> items;
    for (POSITION pos = attributes.GetHeadPosition(); pos != nullptr;) {
        const CChar* attribute = attributes.GetNext(pos);
        items.push_back({QVariant(static_cast<qlonglong>(attribute->m_CID)),
                         QString::fromStdString(attribute->m_CharName)});
    }
    return items;
}
