#include "item_editor/AttributeRows.h"

#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/item/ItemModel.h"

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

std::vector<GridValueItem> AttributeValueItems(const CCharList& attributes) {
    std::vector<GridValueItem> items;
    for (POSITION pos = attributes.GetHeadPosition(); pos != nullptr;) {
        const CChar* attribute = attributes.GetNext(pos);
        items.push_back({QVariant(static_cast<qlonglong>(attribute->m_CID)),
                         QString::fromStdString(attribute->m_CharName)});
    }
    return items;
}
