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
#include "store/item/Char.h"
#include "store/item/ItemModel.h"
#include "store/core/References.h"
#include "store/item/ReferringRows.h"

#include <algorithm>

#include <functional>

bool IsProtectedAttribute(const std::string& name) { return ToLower(name) == ToLower(kProtectedAttribute); }

bool RefuseProtectedRename(const std::string& name) {
    if (!IsProtectedAttribute(name))
        return false;
    AfxMessageBox("The Organ-Meridian attribute cannot be edited.", MB_OK | MB_ICONERROR);
    return true;
}

namespace {

constexpr const char* kOthersSql = "SELECT 1 FROM tblCHAR WHERE CID <> ? LIMIT 1;";

// Whether the attribute is the tree's top with other attributes under it.
HRESULT IsTreeTop(const CSession& session, long cid, bool& top) {
    top = false;
    CCommand query;
    // The attribute the attribute tree hangs on: the first at the top level, as
    // the tree reads it.
    HRESULT hr = query.Open(session, kTopLevelAttributesSql);
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    std::int32_t first = 0;
    query.GetInt32(1, first);
    query.Close();
    if (first != cid)
        return S_OK;
    hr = FindsRow(session, kOthersSql, {CDBValue::Integer(cid)});
    top = hr == S_OK;
    return FAILED(hr) ? hr : S_OK;
}

std::string Counted(std::int64_t count, const char* one, const char* many) {
    return StrFormat("%lld ", static_cast<long long>(count)) + (count == 1 ? one : many);
}

constexpr const char* kAttributeRows = "tblCHAR";
constexpr const char* kAttributeWhere = "CID = ?";

}  // namespace

HRESULT DescribeAttributeDelete(const CSession& session, const RowsTaken& rows, AttributeDeletion& words) {
    words = AttributeDeletion();
    const std::int64_t below = std::max<std::int64_t>(rows.Count("tblCHAR") - 1, 0);
    // An attribute alone goes with its states and links as the dialogs' own
    // questions say; the attributes under it are named with everything they take.
    if (below > 0)
        words.under = " and its " + Counted(below, "sub-attribute", "sub-attributes") + " with their " +
                      Counted(rows.Count("tblCS"), "state", "states") + " and " +
                      Counted(rows.Count("tblDESCR"), "item link", "item links");
    else if (rows.Count("tblCS") > 0)
        words.under = (rows.Count("tblCS") == 1 ? " and its " : " and all its ") +
                      Counted(rows.Count("tblCS"), "state", "states") +
                      (rows.Count("tblDESCR") > 0
                           ? std::string(rows.Count("tblCS") == 1 ? " with its " : " with their ") +
                                 Counted(rows.Count("tblDESCR"), "item link", "item links")
                           : std::string());
    // The states of attributes that stay which lead to one that goes stay, with
    // their links, as plain states (a leaf of the tree): the question names them.
    const auto leading = rows.cleared.find("tblCS.LinkChar");
    if (leading == rows.cleared.end() || leading->second.empty())
        return S_OK;
    std::string list = "[";
    for (const std::int64_t csid : leading->second)
        list += (list.size() > 1 ? "," : "") + std::to_string(csid);
    list += "]";
    std::vector<std::string> names;
    CCommand query;
    HRESULT hr = query.Open(session,
                            "SELECT s.CharStateName, c.CharName FROM tblCS s LEFT JOIN tblCHAR c ON c.CID = s.CID "
                            "WHERE s.CSID IN (SELECT value FROM json_each(?)) ORDER BY c.CharName, s.CharStateName;",
                            {CDBValue::Text(list)});
    for (hr = SUCCEEDED(hr) ? query.MoveFirst() : hr; hr == S_OK; hr = query.MoveNext()) {
        std::string state;
        std::string attribute;
        query.GetString(1, state);
        query.GetString(2, attribute);
        names.push_back("'" + state + "'" + (attribute.empty() ? std::string() : " of " + attribute));
    }
    if (FAILED(hr))
        return hr;
    const bool one = names.size() == 1;
    words.stays = one ? " The state " : " The states ";
    for (std::size_t i = 0; i < names.size(); ++i)
        words.stays += (i == 0 ? "" : ", ") + names[i];
    words.stays += std::string(one ? ", which leads to " : ", which lead to ") + (below > 0 ? "them" : "it") +
                   (one ? ", stays as a plain state." : ", stay as plain states.");
    return S_OK;
}

namespace {

// A row another program deleted before the user's delete took it: said, and the
// model lets go of it, so that the lists show what is stored.
void ForgetGoneAttribute(CItemModel& model, long cid, const std::string& name) {
    AfxMessageBox("Another program deleted the attribute " + name + " since it was shown.", MB_OK | MB_ICONINFORMATION);
    model.DeleteChar(cid);
}

void ForgetGoneState(CItemModel& model, long cid, long csid, const std::string& name) {
    AfxMessageBox("Another program deleted the state '" + name + "' since it was shown.", MB_OK | MB_ICONINFORMATION);
    if (CChar* attribute = model.m_pCharList->GetCharFromId(cid))
        attribute->m_States.DeleteCharState(csid);
}

}  // namespace

bool ConfirmAndDeleteAttribute(CItemModel& model, long cid, const std::string& name,
                               const std::function<std::string(const AttributeDeletion&)>& question) {
    if (IsProtectedAttribute(name)) {
        AfxMessageBox("The Organ-Meridian attribute cannot be deleted.", MB_OK | MB_ICONERROR);
        return false;
    }
    if (cid == 0)
        return false;
    CSession session;
    HRESULT hr = session.Open(model.m_dataSource);
    bool top = false;
    if (SUCCEEDED(hr))
        hr = IsTreeTop(session, cid, top);
    RowsTaken asked;
    const CReferringRows referring(ReferenceDatabase::Item);
    if (SUCCEEDED(hr) && !top)
        hr = referring.Find(session, kAttributeRows, kAttributeWhere, {CDBValue::Integer(cid)}, asked);
    AttributeDeletion words;
    if (SUCCEEDED(hr) && !top)
        hr = DescribeAttributeDelete(session, asked, words);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    if (top) {
        AfxMessageBox("The " + name + " attribute cannot be deleted: the attribute tree hangs on it.",
                      MB_OK | MB_ICONERROR);
        return false;
    }
    session.Close();
    if (asked.chosen.empty()) {
        ForgetGoneAttribute(model, cid, name);
        return true;   // gone: the list shows what is stored
    }
    if (AfxMessageBox(question(words), MB_YESNO) != IDYES)
        return false;
    return SUCCEEDED(DeleteAttribute(model, cid, &asked, name));
}

HRESULT DeleteAttribute(CItemModel& model, long cid, const RowsTaken* asked, const std::string& name) {
    CSession session;
    HRESULT hr = session.Open(model.m_dataSource);
    CReferringRows::Outcome outcome;
    if (SUCCEEDED(hr)) {
        outcome = CReferringRows(ReferenceDatabase::Item)
                      .Delete(session, kAttributeRows, kAttributeWhere, {CDBValue::Integer(cid)}, asked);
        hr = outcome.hr;
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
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
    for (const std::int64_t gone : outcome.rows.keys["tblCHAR"])
        model.DeleteChar(static_cast<long>(gone));
    return S_OK;
}

namespace {

constexpr const char* kStateRows = "tblCS";
constexpr const char* kStateWhere = "CID = ? AND CSID = ?";

std::vector<CDBValue> StateParams(long cid, long csid) { return {CDBValue::Integer(cid), CDBValue::Integer(csid)}; }

// The first row of a query's first two text columns; false when it finds none.
HRESULT FirstTexts(const CSession& session, const char* sql, const std::vector<CDBValue>& params, bool& found,
                   std::string& first, std::string* second = nullptr) {
    found = false;
    CCommand query;
    HRESULT hr = query.Open(session, sql, params);
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    found = true;
    query.GetString(1, first);
    if (second != nullptr)
        query.GetString(2, *second);
    return S_OK;
}

}  // namespace

bool StateDeletion::SameAs(const StateDeletion& other) const {
    return linked == other.linked && takesLinked == other.takesLinked && sharedWith == other.sharedWith &&
           refusal == other.refusal && state.SameAs(other.state) && state.chosen == other.state.chosen &&
           attribute.SameAs(other.attribute);
}

HRESULT FindStateDeletion(const CSession& session, long cid, long csid, const std::string& name,
                          StateDeletion& found) {
    found = StateDeletion();
    const CReferringRows referring(ReferenceDatabase::Item);
    HRESULT hr = referring.Find(session, kStateRows, kStateWhere, StateParams(cid, csid), found.state);
    if (FAILED(hr) || found.state.chosen.empty())
        return hr;
    // The attribute it leads to, if the file has it.
    bool any = false;
    std::string text;
    hr = FirstTexts(session,
                    "SELECT c.CID, c.CharName FROM tblCS s JOIN tblCHAR c ON c.CID = s.LinkChar "
                    "WHERE s.CID = ? AND s.CSID = ?;",
                    StateParams(cid, csid), any, text, &found.linkedName);
    if (FAILED(hr) || !any)
        return hr;
    found.linked = std::stol(text);
    const std::string state = "'" + name + "'";
    if (IsProtectedAttribute(found.linkedName)) {
        found.refusal = "The state " + state + " cannot be deleted: it leads to the " + found.linkedName +
                        " attribute, which cannot be deleted.";
        return S_OK;
    }
    bool top = false;
    hr = IsTreeTop(session, found.linked, top);
    if (FAILED(hr))
        return hr;
    if (top) {
        found.refusal = "The state " + state + " cannot be deleted: it leads to the attribute " + found.linkedName +
                        ", which the attribute tree hangs on.";
        return S_OK;
    }
    // Another state leading to it is its parent too: it stays, shown there.
    std::string other;
    std::string otherOf;
    hr = FirstTexts(session,
                    "SELECT s.CharStateName, c.CharName FROM tblCS s LEFT JOIN tblCHAR c ON c.CID = s.CID "
                    "WHERE s.LinkChar = ? AND s.CSID <> ? ORDER BY c.CharName, s.CharStateName LIMIT 1;",
                    {CDBValue::Integer(found.linked), CDBValue::Integer(csid)}, any, other, &otherOf);
    if (FAILED(hr))
        return hr;
    if (any) {
        found.sharedWith = "'" + other + "'" + (otherOf.empty() ? std::string() : " of " + otherOf);
        return S_OK;
    }
    found.takesLinked = true;
    return referring.Find(session, kAttributeRows, kAttributeWhere, {CDBValue::Integer(found.linked)},
                          found.attribute);
}

HRESULT DescribeStateDelete(const CSession& session, const StateDeletion& deletion, const std::string& name,
                            std::string& question) {
    question = "Delete state: " + name;
    const std::int64_t links = deletion.state.Count("tblDESCR");
    if (links > 0)
        question += " with its " + Counted(links, "item link", "item links");
    std::string after;
    if (deletion.takesLinked) {
        // The state leading to it goes too: only the others that lead into the
        // attribute's tree stay, as plain states.
        RowsTaken others = deletion.attribute;
        if (auto leading = others.cleared.find("tblCS.LinkChar"); leading != others.cleared.end())
            for (const std::int64_t own : deletion.state.chosen)
                leading->second.erase(std::remove(leading->second.begin(), leading->second.end(), own),
                                      leading->second.end());
        AttributeDeletion words;
        const HRESULT hr = DescribeAttributeDelete(session, others, words);
        if (FAILED(hr))
            return hr;
        question += ", and the attribute " + deletion.linkedName + " it leads to" + words.under;
        after = words.stays;
    } else if (!deletion.sharedWith.empty()) {
        after = " The attribute " + deletion.linkedName + " it leads to stays: the state " + deletion.sharedWith +
                " leads to it too.";
    }
    question += "?" + after + " There is no way to undo the delete.";
    return S_OK;
}

bool ConfirmAndDeleteState(CItemModel& model, long cid, long csid, const std::string& name) {
    if (cid == 0 || csid == 0)
        return false;
    StateDeletion asked;
    std::string question;
    {
        CSession session;
        HRESULT hr = session.Open(model.m_dataSource);
        if (SUCCEEDED(hr))
            hr = FindStateDeletion(session, cid, csid, name, asked);
        if (SUCCEEDED(hr) && asked.refusal.empty() && !asked.state.chosen.empty())
            hr = DescribeStateDelete(session, asked, name, question);
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return false;
        }
    }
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
    const CReferringRows referring(ReferenceDatabase::Item);
    StateDeletion now;
    bool changed = false;
    bool deleted = false;
    {
        // The look and both deletes in one transaction: the state and the attribute
        // it leads to go together, as the question named them, or nothing does.
        CJoinedTransaction transaction(session);
        hr = transaction.Started();
        if (SUCCEEDED(hr))
            hr = FindStateDeletion(session, cid, csid, name, now);
        changed = SUCCEEDED(hr) && asked != nullptr && !asked->SameAs(now);
        const bool refused = SUCCEEDED(hr) && !changed && !now.refusal.empty();
        if (SUCCEEDED(hr) && !changed && !refused && now.takesLinked) {
            const CReferringRows::Outcome outcome =
                referring.Delete(session, kAttributeRows, kAttributeWhere, {CDBValue::Integer(now.linked)}, &now.attribute);
            hr = outcome.hr;
            changed = outcome.changed;
        }
        const auto goneWithIt = now.attribute.keys.find("tblCS");
        const bool stateGone = goneWithIt != now.attribute.keys.end() && !now.state.chosen.empty() &&
                               std::binary_search(goneWithIt->second.begin(), goneWithIt->second.end(),
                                                  now.state.chosen.front());
        if (SUCCEEDED(hr) && !changed && !refused && !stateGone) {
            const CReferringRows::Outcome outcome =
                referring.Delete(session, kStateRows, kStateWhere, StateParams(cid, csid), &now.state);
            hr = outcome.hr;
            changed = outcome.changed;
        }
        deleted = SUCCEEDED(hr) && !changed && !refused;
        hr = transaction.End(hr, deleted);
        if (refused) {
            AfxMessageBox(now.refusal, MB_OK | MB_ICONERROR);
            return E_FAIL;
        }
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    if (changed && now.state.chosen.empty()) {
        ForgetGoneState(model, cid, csid, name);
        return S_FALSE;   // not deleted here, but no longer stored
    }
    if (changed) {
        AfxMessageBox("Another program changed what goes with the state '" + name +
                          "' since you were asked, so nothing was deleted.",
                      MB_OK | MB_ICONERROR);
        return E_FAIL;
    }
    if (CChar* attribute = model.m_pCharList->GetCharFromId(cid))
        attribute->m_States.DeleteCharState(csid);
    if (const auto gone = now.attribute.keys.find("tblCHAR"); gone != now.attribute.keys.end())
        for (const std::int64_t cidGone : gone->second)
            model.DeleteChar(static_cast<long>(cidGone));
    return S_OK;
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

HRESULT WriteStateRow(CItemModel& model, CKeysetRecordset& recordset, RecordsetFailure& failure,
                      MissingParent* missing) {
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
    if (missing != nullptr)
        *missing = written.missing;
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
