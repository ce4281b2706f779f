/*
 * Works out what deleting a state or an attribute of the item file takes, puts it into words for
 * the questions, and carries out a state delete. FindStateDeletion gathers the state's rows with
 * CReferringRows::Find and looks up the attribute its link leads to. It refuses when that
 * attribute is protected or is the tree's top, and notes another state that leads there too.
 * Otherwise it also gathers that attribute's rows. DescribeStateDeletion and
 * DescribeAttributeDelete turn these RowsTaken into sentence parts. DeleteStateAsAsked finds them
 * again in one joined transaction, compares them with what was asked, and deletes the attribute
 * first, then the state; the StateDeleted accessors report only a delete that went.
 */
#include "store/item/AttributeDelete.h"

#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "store/core/FindsRow.h"
#include "store/core/JoinedTransaction.h"
#include "store/item/AttributeTree.h"

#include <algorithm>

namespace {

// Matches any attribute other than the one given; IsTreeTop uses it so that an attribute alone in
// the file is never counted as the top.
constexpr const char* kOthersSql = "SELECT 1 FROM tblCHAR WHERE CID <> ? LIMIT 1;";
constexpr const char* kAttributeRows = "tblCHAR";
constexpr const char* kAttributeWhere = "CID = ?";
constexpr const char* kStateRows = "tblCS";
constexpr const char* kStateWhere = "CID = ? AND CSID = ?";

std::vector<CDBValue> StateParams(long cid, long csid) { return {CDBValue::Integer(cid), CDBValue::Integer(csid)}; }

// The first row of a query's first two text columns; false when it finds none.
HRESULT FirstTexts(const CSession& session, const char* sql, const std::vector<CDBValue>& params, bool& found,
                   std::string& first, std::string* second = nullptr) {
    // Reset first so that a failed open or an empty result leaves found false.
    found = false;
    CCommand query;
    HRESULT hr = query.Open(session, sql, params);
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    // A success code other than S_OK from MoveFirst means no row: it becomes S_OK with found still
    // false.
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    found = true;
    query.GetString(1, first);
    if (second != nullptr)
        query.GetString(2, *second);
    return S_OK;
}

}  // namespace

bool IsProtectedAttribute(const std::string& name) { return ToLower(name) == ToLower(kProtectedAttribute); }

HRESULT IsTreeTop(const CSession& session, long cid, bool& top) {
    top = false;
    TreeTopRow tree;
    HRESULT hr = ReadTreeTop(session, tree);
    // Top stays false when the tree's top row names a different attribute or the id is 0; a
    // failure of ReadTreeTop is passed on.
    if (FAILED(hr) || tree.cid != cid || cid == 0)
        return hr;
    hr = FindsRow(session, kOthersSql, {CDBValue::Integer(cid)});
    // True only when FindsRow gives S_OK, meaning some other attribute exists.
    top = hr == S_OK;
    return FAILED(hr) ? hr : S_OK;
}

// E.g. Counted(3, "state", "states") gives "3 states" and Counted(1, "state", "states") gives "1
// state".
std::string Counted(std::int64_t count, const char* one, const char* many) {
    return StrFormat("%lld ", static_cast<long long>(count)) + (count == 1 ? one : many);
}

HRESULT DescribeAttributeDelete(const CSession& session, const RowsTaken& rows, AttributeDeletion& words) {
    words = AttributeDeletion();
    // tblCHAR's count includes the attribute itself, so one less counts those under it; the clamp
    // keeps an empty finding at 0. With tblCHAR 2, tblCS 3, tblDESCR 3, under becomes " and its 1
    // sub-attribute with their 3 states and 3 item links".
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
    // With no cleared links, stays is left empty.
    if (leading == rows.cleared.end() || leading->second.empty())
        return S_OK;
    // The ids go as one JSON array such as "[31,40]", so json_each lets one bound parameter carry
    // any count of them.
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
        // The LEFT JOIN gives an empty attribute name when a state's attribute is missing, and
        // then no " of" part is added.
        names.push_back("'" + state + "'" + (attribute.empty() ? std::string() : " of " + attribute));
    }
    if (FAILED(hr))
        return hr;
    const bool one = names.size() == 1;
    words.stays = one ? " The state " : " The states ";
    for (std::size_t i = 0; i < names.size(); ++i)
        words.stays += (i == 0 ? "" : ", ") + names[i];
    // E.g. one state 'd' of Foods, with nothing under the attribute, gives " The state 'd' of
    // Foods, which leads to it, stays as a plain state."
    words.stays += std::string(one ? ", which leads to " : ", which lead to ") + (below > 0 ? "them" : "it") +
                   (one ? ", stays as a plain state." : ", stay as plain states.");
    return S_OK;
}

// Compares every result of FindStateDeletion, including the chosen rows, so DeleteStateAsAsked can
// tell that the file changed since the question.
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
    // When no row is chosen, the state is not in the file: found stays empty and the caller takes
    // it as changed.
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
    // The first column is the linked CID, read as text.
    found.linked = std::stol(text);
    const std::string state = "'" + name + "'";
    // A refusal returns S_OK: the look succeeded, and the refusal text carries the answer.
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
    // Another state leads to the linked attribute, so that attribute stays and takesLinked stays
    // false.
    if (any) {
        found.sharedWith = "'" + other + "'" + (otherOf.empty() ? std::string() : " of " + otherOf);
        return S_OK;
    }
    // Reached only with no refusal and no other state leading there; the attribute's rows are then
    // gathered as well.
    found.takesLinked = true;
    return referring.Find(session, kAttributeRows, kAttributeWhere, {CDBValue::Integer(found.linked)},
                          found.attribute);
}

HRESULT DescribeStateDeletion(const CSession& session, const StateDeletion& deletion, StateDeletionWords& words) {
    words = StateDeletionWords();
    if (deletion.takesLinked) {
        // The state leading to it goes too: only the others that lead into the
        // attribute's tree stay, as plain states.
        RowsTaken others = deletion.attribute;
        // The state being deleted goes rather than having its link cleared, so its own ids are
        // dropped from the cleared list.
        if (auto leading = others.cleared.find("tblCS.LinkChar"); leading != others.cleared.end())
            for (const std::int64_t own : deletion.state.chosen)
                leading->second.erase(std::remove(leading->second.begin(), leading->second.end(), own),
                                      leading->second.end());
        AttributeDeletion attribute;
        const HRESULT hr = DescribeAttributeDelete(session, others, attribute);
        if (FAILED(hr))
            return hr;
        // E.g. ", and the attribute Body it leads to and its 1 sub-attribute with their 3 states
        // and 3 item links".
        words.leads = ", and the attribute " + deletion.linkedName + " it leads to" + attribute.under;
        words.after = attribute.stays;
    } else if (!deletion.sharedWith.empty()) {
        words.after = " The attribute " + deletion.linkedName + " it leads to stays: the state " + deletion.sharedWith +
                      " leads to it too.";
    }
    return S_OK;
}

StateDeleted DeleteStateAsAsked(CSession& session, long cid, long csid, const std::string& name,
                                const StateDeletion* asked) {
    StateDeleted result;
    const CReferringRows referring(ReferenceDatabase::Item);
    // The look and both deletes in one transaction: the state and the attribute
    // it leads to go together, as the question named them, or nothing does.
    CJoinedTransaction transaction(session);
    HRESULT hr = transaction.Started();
    StateDeletion& now = result.now;
    if (SUCCEEDED(hr))
        hr = FindStateDeletion(session, cid, csid, name, now);
    // Changed when the state is gone or the new finding differs from asked; a null asked skips the
    // comparison.
    bool changed = SUCCEEDED(hr) && (now.state.chosen.empty() || (asked != nullptr && !asked->SameAs(now)));
    const bool refused = SUCCEEDED(hr) && !changed && !now.refusal.empty();
    // The attribute goes first, and its delete may take the state too when the state lies within
    // that attribute's rows.
    if (SUCCEEDED(hr) && !changed && !refused && now.takesLinked) {
        const CReferringRows::Outcome outcome =
            referring.Delete(session, kAttributeRows, kAttributeWhere, {CDBValue::Integer(now.linked)}, &now.attribute);
        hr = outcome.hr;
        changed = outcome.changed;
    }
    // A state under the attribute it leads to went with that attribute.
    const auto goneWithIt = now.attribute.keys.find("tblCS");
    // binary_search relies on the tblCS key list being sorted ascending; a state already taken is
    // not deleted a second time.
    const bool stateGone = goneWithIt != now.attribute.keys.end() && !now.state.chosen.empty() &&
                           std::binary_search(goneWithIt->second.begin(), goneWithIt->second.end(),
                                              now.state.chosen.front());
    if (SUCCEEDED(hr) && !changed && !refused && !stateGone) {
        const CReferringRows::Outcome outcome =
            referring.Delete(session, kStateRows, kStateWhere, StateParams(cid, csid), &now.state);
        hr = outcome.hr;
        changed = outcome.changed;
    }
    // The delete counts only when every step succeeded, nothing changed and nothing refused; End
    // gets this with hr.
    const bool deleted = SUCCEEDED(hr) && !changed && !refused;
    result.hr = transaction.End(hr, deleted);
    result.changed = changed;
    if (refused)
        result.refusal = now.refusal;
    return result;
}

std::vector<std::int64_t> StateDeleted::AttributesGone() const {
    const auto gone = now.attribute.keys.find("tblCHAR");
    // Empty unless the delete went and the linked attribute was part of it.
    return Deleted() && now.takesLinked && gone != now.attribute.keys.end() ? gone->second
                                                                             : std::vector<std::int64_t>();
}

std::vector<std::int64_t> StateDeleted::StatesCleared() const {
    std::vector<std::int64_t> states;
    const auto cleared = now.attribute.cleared.find("tblCS.LinkChar");
    // Only states that stay are listed; the one deleted is left out even though its link was
    // cleared.
    if (Deleted() && now.takesLinked && cleared != now.attribute.cleared.end())
        for (const std::int64_t csid : cleared->second)
            if (std::find(now.state.chosen.begin(), now.state.chosen.end(), csid) == now.state.chosen.end())
                states.push_back(csid);   // the state deleted led there too
    return states;
}
