/*
 * Holds the rules the attribute editor and the attribute list share: refusing the protected
 * attribute, asking before deleting attributes and states and then deleting them, writing grid
 * rows, and filling the parent and link drop-downs. Each Confirm function opens a session, finds
 * what the delete would take (a RowsTaken or StateDeletion), closes the session, and asks the
 * user. It then passes that same description to DeleteAttribute or DeleteAttributeState, which
 * delete only when the stored rows still match it. After a delete, or on finding a row already
 * gone, the CItemModel is updated so that the lists match the database. The row writers run the
 * tree checks only for a new row or a changed CID, LinkChar or ParentChar.
 */
#include "item_editor/AttributeRows.h"

#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "store/core/FindsRow.h"
#include "store/core/JoinedTransaction.h"
#include "store/core/OleDbErrors.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "store/item/AttributeTree.h"
#include "store/item/Char.h"
#include "store/item/ItemModel.h"
#include "store/core/References.h"
#include "store/item/ReferringRows.h"

#include <algorithm>

#include <functional>

// Returns true only for the protected name, after telling the user; the caller then gives up the
// rename.
bool RefuseProtectedRename(const std::string& name) {
    if (!IsProtectedAttribute(name))
        return false;
    AfxMessageBox("The Organ-Meridian attribute cannot be edited.", MB_OK | MB_ICONERROR);
    return true;
}

namespace {

// Find and Delete use the same table and CID clause, so the question and the delete cover the same
// rows.
constexpr const char* kAttributeRows = "tblCHAR";
constexpr const char* kAttributeWhere = "CID = ?";

}  // namespace

namespace {

// A row another program deleted before the user's delete took it: said, and the
// model lets go of it, so that the lists show what is stored.
void ForgetGoneAttribute(CItemModel& model, long cid, const std::string& name) {
    AfxMessageBox("Another program deleted the attribute " + name + " since it was shown.", MB_OK | MB_ICONINFORMATION);
    // Only the in-memory list changes here; nothing is written to the database.
    model.DeleteChar(cid);
}

void ForgetGoneState(CItemModel& model, long cid, long csid, const std::string& name) {
    AfxMessageBox("Another program deleted the state '" + name + "' since it was shown.", MB_OK | MB_ICONINFORMATION);
    // The attribute may already be missing from the model; then there is no state to remove.
    if (CChar* attribute = model.m_pCharList->GetCharFromId(cid))
        attribute->m_States.DeleteCharState(csid);
}

}  // namespace

bool ConfirmAndDeleteAttribute(CItemModel& model, long cid, const std::string& name,
                               const std::function<std::string(const AttributeDeletion&)>& question) {
    // The name is checked before the CID, so the refusal is shown even for a row with CID 0.
    if (IsProtectedAttribute(name)) {
        AfxMessageBox("The Organ-Meridian attribute cannot be deleted.", MB_OK | MB_ICONERROR);
        return false;
    }
    // CID 0 is a row that was never stored: there is nothing to delete and no message.
    if (cid == 0)
        return false;
    CSession session;
    HRESULT hr = session.Open(model.m_dataSource);
    bool top = false;
    // Each step runs only if the one before it succeeded, so the first failure reaches
    // DisplayOLEDBErrorRecords.
    if (SUCCEEDED(hr))
        hr = IsTreeTop(session, cid, top);
    RowsTaken asked;
    const CReferringRows referring(ReferenceDatabase::Item);
    // The tree's top is not described at all; it is refused in words below.
    if (SUCCEEDED(hr) && !top)
        hr = referring.Find(session, kAttributeRows, kAttributeWhere, {CDBValue::Integer(cid)}, asked);
    AttributeDeletion words;
    if (SUCCEEDED(hr) && !top)
        hr = DescribeAttributeDelete(session, asked, words);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    // This check follows the error check, so a failure while testing for the top is reported
    // first.
    if (top) {
        AfxMessageBox("The " + name + " attribute cannot be deleted: the attribute tree hangs on it.",
                      MB_OK | MB_ICONERROR);
        return false;
    }
    // The delete opens its own session, so none stays open while the question waits.
    session.Close();
    // No chosen row means no stored row has this CID: another program deleted it.
    if (asked.chosen.empty()) {
        ForgetGoneAttribute(model, cid, name);
        return true;   // gone: the list shows what is stored
    }
    if (AfxMessageBox(question(words), MB_YESNO) != IDYES)
        return false;
    // S_FALSE also counts as SUCCEEDED, so an attribute deleted meanwhile by another program also
    // yields true.
    return SUCCEEDED(DeleteAttribute(model, cid, &asked, name));
}

HRESULT DeleteAttribute(CItemModel& model, long cid, const RowsTaken* asked, const std::string& name) {
    CSession session;
    HRESULT hr = session.Open(model.m_dataSource);
    CReferringRows::Outcome outcome;
    if (SUCCEEDED(hr)) {
        // With `asked`, the outcome reports `changed` when the stored rows no longer match what
        // the question named.
        outcome = CReferringRows(ReferenceDatabase::Item)
                      .Delete(session, kAttributeRows, kAttributeWhere, {CDBValue::Integer(cid)}, asked);
        hr = outcome.hr;
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // The change is that the attribute itself is gone, so the model forgets it and the caller gets
    // "no longer stored".
    if (outcome.changed && outcome.rows.chosen.empty()) {
        ForgetGoneAttribute(model, cid, name);
        return S_FALSE;   // not deleted here, but no longer stored
    }
    if (outcome.changed) {
        AfxMessageBox("Another program changed what goes with the attribute " + name +
                          " since you were asked, so nothing was deleted.",
                      MB_OK | MB_ICONERROR);
        return E_FAIL;
    }
    // Every tblCHAR key the delete reports is removed from the model, e.g. keys {5, 7} lead to
    // DeleteChar(5) and DeleteChar(7).
    for (const std::int64_t gone : outcome.rows.keys["tblCHAR"])
        model.DeleteChar(static_cast<long>(gone));
    return S_OK;
}

HRESULT DescribeStateDelete(const CSession& session, const StateDeletion& deletion, const std::string& name,
                            std::string& question) {
    // For the state "Herbs" with 6 links this gives "Delete state: Herbs with its 6 item links",
    // then words.leads, "?", words.after and the warning; with no links the clause is left out.
    question = "Delete state: " + name;
    const std::int64_t links = deletion.state.Count("tblDESCR");
    if (links > 0)
        question += " with its " + Counted(links, "item link", "item links");
    StateDeletionWords words;
    const HRESULT hr = DescribeStateDeletion(session, deletion, words);
    if (FAILED(hr))
        return hr;
    question += words.leads + "?" + words.after + " There is no way to undo the delete.";
    return S_OK;
}

bool ConfirmAndDeleteState(CItemModel& model, long cid, long csid, const std::string& name) {
    // Either key being 0 means an unsaved row: nothing happens and nothing is said.
    if (cid == 0 || csid == 0)
        return false;
    StateDeletion asked;
    std::string question;
    {
        CSession session;
        HRESULT hr = session.Open(model.m_dataSource);
        if (SUCCEEDED(hr))
            hr = FindStateDeletion(session, cid, csid, name, asked);
        // The question is built only for a stored state with no refusal; otherwise it stays empty
        // and is never shown.
        if (SUCCEEDED(hr) && asked.refusal.empty() && !asked.state.chosen.empty())
            hr = DescribeStateDelete(session, asked, name, question);
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return false;
        }
    }
    // A gone state is checked before any refusal, so it is forgotten even when a refusal was
    // found.
    if (asked.state.chosen.empty()) {
        ForgetGoneState(model, cid, csid, name);
        return true;   // gone: the list shows what is stored
    }
    if (!asked.refusal.empty()) {
        AfxMessageBox(asked.refusal, MB_OK | MB_ICONERROR);
        return false;
    }
    if (AfxMessageBox(question, MB_YESNO) != IDYES)
        return false;
    return SUCCEEDED(DeleteAttributeState(model, cid, csid, &asked, name));
}

HRESULT DeleteAttributeState(CItemModel& model, long cid, long csid, const StateDeletion* asked,
                             const std::string& name) {
    CSession session;
    HRESULT hr = session.Open(model.m_dataSource);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // The refusal is checked before the HRESULT, so its words replace the error records.
    const StateDeleted deleted = DeleteStateAsAsked(session, cid, csid, name, asked);
    if (!deleted.refusal.empty()) {
        AfxMessageBox(deleted.refusal, MB_OK | MB_ICONERROR);
        return E_FAIL;
    }
    if (FAILED(deleted.hr)) {
        DisplayOLEDBErrorRecords(deleted.hr);
        return deleted.hr;
    }
    // As for attributes, "changed" with no chosen state means the state itself was deleted by
    // another program.
    if (deleted.changed && deleted.now.state.chosen.empty()) {
        ForgetGoneState(model, cid, csid, name);
        return S_FALSE;   // not deleted here, but no longer stored
    }
    if (deleted.changed) {
        AfxMessageBox("Another program changed what goes with the state '" + name +
                          "' since you were asked, so nothing was deleted.",
                      MB_OK | MB_ICONERROR);
        return E_FAIL;
    }
    // First the state leaves its attribute in memory, then every attribute the delete reports as
    // gone is removed.
    if (CChar* attribute = model.m_pCharList->GetCharFromId(cid))
        attribute->m_States.DeleteCharState(csid);
    for (const std::int64_t cidGone : deleted.AttributesGone())
        model.DeleteChar(static_cast<long>(cidGone));
    return S_OK;
}

namespace {

// A whole number of the recordset's row (its edit buffer); 0 for none.
long FieldNumber(const CKeysetRecordset& recordset, const char* field) {
    // A null, empty, missing or unconvertible value reads as 0, the same as "none": a blank
    // LinkChar gives 0.
    CComVariant value;
    if (FAILED(recordset.GetFieldValue(field, &value)) || value.vt == VT_NULL || value.vt == VT_EMPTY)
        return 0;
    CComVariant number;
    return SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) ? number.lVal : 0;
}

bool Changed(const CKeysetRecordset& recordset, const char* field) {
    // An unknown field (negative index) counts as unchanged.
    const long index = recordset.GetFieldIndex(field);
    return index >= 0 && recordset.IsFieldChanged(index);
}

std::string AttributeText(const CItemModel& model, long cid) {
    const CChar* attribute = model.m_pCharList->GetCharFromId(cid);
    // When the model no longer knows the CID, the text falls back to the number, e.g. "attribute
    // 42".
    return attribute != nullptr ? "the attribute '" + attribute->m_CharName + "'" : StrFormat("attribute %ld", cid);
}

// The grid's row through the one writer (ReferringRows.h): a refusal for a parent
// the file lacks becomes the grid's failure, in `refusal`'s words, as does one for
// the tree's shape, in the writer's words.
HRESULT Refused(const RowWritten& written, RecordsetFailure& failure, const std::function<std::string()>& refusal) {
    // The writer's own refusal already carries its words as the error record, so only the failure
    // kind is set here.
    if (!written.refusal.empty()) {
        failure = RecordsetFailure::Other;
        return written.hr;   // its words are its error record
    }
    // A failed write with no missing parent, or a clean one, returns its HRESULT unchanged.
    if (FAILED(written.hr) || written.missing == MissingParent::None)
        return written.hr;
    failure = RecordsetFailure::Other;
    // `refusal` is called only here, so its text is built only for a missing parent.
    return ReportDataError(DB_E_NOTFOUND, IID_IRowsetChange, refusal());
}

}  // namespace

HRESULT WriteStateRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure,
                      MissingParent* missing) {
    const bool adding = recordset.GetEditMode() == CKeysetRecordset::EditMode::Add;
    // An edit that leaves CID and LinkChar alone, such as a renamed state, skips the session and
    // the checks.
    if (!adding && !Changed(recordset, "CID") && !Changed(recordset, "LinkChar"))
        return recordset.Update();
    const long cid = FieldNumber(recordset, "CID");
    const long linkChar = FieldNumber(recordset, "LinkChar");
    CComVariant name;
    recordset.GetFieldValue("CharStateName", &name);
    // A null name gives empty `typed`, and the message then says "the state".
    const std::string typed = name.vt == VT_BSTR ? Utf8FromBstr(name.bstrVal) : std::string();
    const std::string state = name.vt == VT_BSTR ? "'" + typed + "'" : std::string("the state");
    CSession session;
    HRESULT hr = session.Open(model.m_dataSource);
    if (FAILED(hr))
        return hr;
    const RowWritten written = WriteStateWith(session, cid, linkChar, typed, [&] { return recordset.Update(); });
    // `missing` is filled in even when the write failed.
    if (missing != nullptr)
        *missing = written.missing;
    return Refused(written, failure, [&] {
        // The missing parent selects the wording: the state's own attribute, or the attribute it
        // links to.
        return written.missing == MissingParent::Attribute
                   ? DeletedMeanwhileText(AttributeText(model, cid), "its state " + state + " was not stored")
                   : DeletedMeanwhileText(AttributeText(model, linkChar),
                                          "the state " + state + " was not stored leading to it");
    });
}

HRESULT WriteAttributeRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure) {
    const bool adding = recordset.GetEditMode() == CKeysetRecordset::EditMode::Add;
    // Only a new row or a changed parent needs the tree checks; any other edit is a plain Update.
    if (!adding && !Changed(recordset, "ParentChar"))
        return recordset.Update();
    const long parent = FieldNumber(recordset, "ParentChar");
    // A new row has no CID yet, so 0 is passed.
    const long cid = adding ? 0 : FieldNumber(recordset, "CID");
    CSession session;
    HRESULT hr = session.Open(model.m_dataSource);
    if (FAILED(hr))
        return hr;
    // If the writer places the row elsewhere than asked, e.g. parent 0 placed under top 3,
    // ParentChar is set to 3 in the buffer before Update.
    const RowWritten written = WriteAttributeWith(session, cid, parent, [&](long placed) {
        // A new attribute asked to hang under none hangs under the top.
        if (placed != parent) {
            const HRESULT set = recordset.SetFieldValue("ParentChar", CComVariant(static_cast<std::int32_t>(placed)));
            // If the new parent cannot be set, Update is skipped and that failure is returned.
            if (FAILED(set))
                return set;
        }
        return recordset.Update();
    });
    return Refused(written, failure, [&] {
        return DeletedMeanwhileText(AttributeText(model, parent), "the attribute was not stored under it");
    });
}

namespace {

constexpr const char* kNoneText = "(none)";

// A value of 0 is the "(none)" item.
bool IsNone(const GridValueItem& item) {
    return item.value.toLongLong() == 0;
}

}  // namespace

std::vector<GridValueItem> AttributeValueItems(const CCharList& attributes) {
    // "(none)" always comes first, followed by the attributes in list order.
    std::vector<GridValueItem> items{{QVariant(static_cast<qlonglong>(0)), QString::fromUtf8(kNoneText)}};
    for (POSITION pos = attributes.GetHeadPosition(); pos != nullptr;) {
        const CChar* attribute = attributes.GetNext(pos);
        items.push_back({QVariant(static_cast<qlonglong>(attribute->m_CID)),
                         QString::fromStdString(attribute->m_CharName)});
    }
    return items;
}

GridColumn ParentColumn(const CItemModel& model, const std::function<long(int row)>& keyOf, int width) {
    GridColumn parent = GridColumn::Bound("ParentChar", "Parent Attribute", width);
    parent.valueItems = AttributeValueItems(*model.m_pCharList);
    // Under none stands the top alone (the first attribute of an empty file
    // becomes it); no attribute hangs under itself.
    parent.offered = [&model, keyOf](int row, const GridValueItem& item) {
        // keyOf gives 0 for the new-row line.
        const long cid = keyOf(row);
        if (IsNone(item)) {
            const CChar* top = TreeTop(*model.m_pCharList);
            // With top 3, "(none)" is offered on row 3 only; on the new-row line it is offered
            // only when there is no top yet.
            return top == nullptr || (cid != 0 && top->m_CID == cid);
        }
        // The new-row line is offered every attribute; a stored row is offered every attribute
        // except itself.
        return cid == 0 || item.value.toLongLong() != cid;
    };
    return parent;
}

GridColumn LinkColumn(const CItemModel& model, const std::function<long(int row)>& ownerOf) {
    GridColumn link = GridColumn::Bound("LinkChar", "Link Attribute");
    link.valueItems = AttributeValueItems(*model.m_pCharList);
    // A state leads to no attribute, or to another than its own.
    link.offered = [ownerOf](int row, const GridValueItem& item) {
        // "(none)" is offered on every state row.
        return IsNone(item) || item.value.toLongLong() != ownerOf(row);
    };
    return link;
}

long NewRowParent(const CItemModel& model) {
    const CChar* top = TreeTop(*model.m_pCharList);
    // In an empty file a new row starts with parent 0, shown as "(none)".
    return top != nullptr ? top->m_CID : 0;
}
