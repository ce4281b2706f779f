/*
 * Loads the meridian and point-code modifier lookup tables and gives each meridian its points.
 * Both LoadList methods empty their list first, read the table's rows in query order, pass over
 * each row whose first column reads 0 (noting it in a CPassedOver), and own the records they
 * append. A meridian only borrows its points from the database's list of all points, so LoadPoints
 * and LoadPointList must run after that list is loaded. Each name or code lookup returns the first
 * match in list order.
 */
#include "store/protocol/Meridian.h"

#include "platform/base/Result.h"
#include "platform/data/TextFold.h"
#include "store/core/PassedOver.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"

#include <memory>
#include <new>
#include <unordered_map>

using namespace protocol_rows;

// ---------------------------------------------------------------------------
// CMeridian

HRESULT CMeridian::LoadPointList(CProtocolDatabase* database) {
    if (!database)
        return E_FAIL;
    // Only empties the borrowed list; the points stay in the database's list.
    m_pointList.ClearList();
    for (CAnatomyPoint* point : *database->m_pPointList)
        if (point->m_nMID == m_nMID)
            m_pointList.AddToEnd(point);
    return S_OK;
}

void CMeridian::HighlightPoints(bool highlight) {
    for (CAnatomyPoint* point : m_pointList)
        point->m_bMeridian = highlight;
}

void CMeridian::HighlightBranch(bool highlight) {
    for (CAnatomyPoint* point : m_pointList)
        point->m_bBranch = highlight;
}

// ---------------------------------------------------------------------------
// CMeridianList

HRESULT CMeridianList::LoadList() {
    // Emptied before the database check, so a list without a database ends empty as well as
    // failing.
    ClearList();
    if (!m_pDatabase)
        return E_FAIL;
    try {
        CQuery query;
        HRESULT hr = query.Open(m_pDatabase, "SELECT MID, MeridianCode, MeridianName, Notes FROM tblMeridians");
        if (FAILED(hr))
            return hr;
        // MID 0 is what a point without a meridian names.
        CPassedOver passed("meridian", "meridians", "MID",
                           [](const CCommand& row) { return ReadText(row, 3, kNameChars); });
        // Open gives S_OK when there is a row, so an empty table skips the loop; reading stops at
        // the first result other than S_OK.
        for (; hr == S_OK; hr = query.MoveNext()) {
            if (ReadInt32(query.Row(), 1) == 0) {
                passed.Add(query.Row());
                continue;
            }
            // The unique_ptr keeps ownership until AddToEnd has taken the meridian, so a bad_alloc
            // thrown before that deletes it instead of leaking it.
            auto meridian = std::make_unique<CMeridian>();
            meridian->m_nMID = ReadInt32(query.Row(), 1);
            ReadText(query.Row(), 2, kMeridianCodeChars, meridian->m_strMeridianCode);
            ReadText(query.Row(), 3, kNameChars, meridian->m_strMeridianName);
            ReadText(query.Row(), 4, kNotesChars, meridian->m_strNotes);
            AddToEnd(meridian.get());
            meridian.release();
        }
        // Said once after the loop, so all passed-over rows are reported together rather than one
        // message per row.
        passed.Say(m_pDatabase->m_dataSource);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// A map from MID to meridian turns one walk over all points into the lists. For example, points P5
// (MID 3), P7 (MID 0) and P9 (MID 3) give meridian 3 the list P5, P9, and P7 goes nowhere because
// MID 0 is never loaded.
HRESULT CMeridianList::LoadPoints() {
    // One walk over the points for all meridians; each gets its points in the
    // order of the list, as LoadPointList gives them. MIDs are unique.
    std::unordered_map<long, CMeridian*> byId;
    byId.reserve(static_cast<std::size_t>(GetCount()));
    // Every list is emptied first, even when the early return below follows, so no meridian keeps
    // points from an earlier load.
    for (CMeridian* meridian : *this) {
        meridian->m_pointList.ClearList();
        byId.emplace(meridian->m_nMID, meridian);
    }
    if (!m_pDatabase || byId.empty())
        return S_OK;
    for (CAnatomyPoint* point : *m_pDatabase->m_pPointList)
        if (const auto it = byId.find(point->m_nMID); it != byId.end())
            it->second->m_pointList.AddToEnd(point);
    return S_OK;
}

CMeridian* CMeridianList::GetItemFromName(const std::string& name) const {
    for (CMeridian* meridian : *this)
        if (CompareTextNoCase(meridian->m_strMeridianName, name) == 0)
            return meridian;
    return nullptr;
}

CMeridian* CMeridianList::GetMeridianFromIndex(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    // FindIndex walks to the position; the range check above keeps it from running off the list.
    return GetAt(FindIndex(index));
}

CMeridian* CMeridianList::GetNextMeridian(long mid) const {
    POSITION pos = FindItemFromId(mid);
    if (pos) {
        // GetNext moves pos past the found meridian and leaves it null after the last one. With A,
        // B, C, the MID of B gives C, while C's MID or an unknown MID falls through to A.
        GetNext(pos);
        if (pos)
            return GetAt(pos);
    }
    return IsEmpty() ? nullptr : GetHead();
}

// ---------------------------------------------------------------------------
// CPointCodeModifierList

HRESULT CPointCodeModifierList::LoadList() {
    ClearList();
    if (!m_pDatabase)
        return E_FAIL;
    try {
        CQuery query;
        HRESULT hr = query.Open(m_pDatabase, "SELECT MID, Code, Description, Notes FROM tblPointCodeModifier");
        if (FAILED(hr))
            return hr;
        // MID 0 is what a point without a modifier names.
        CPassedOver passed("point-code modifier", "point-code modifiers", "MID",
                           [](const CCommand& row) { return ReadText(row, 2, kCodeChars); });
        for (; hr == S_OK; hr = query.MoveNext()) {
            if (ReadInt32(query.Row(), 1) == 0) {
                passed.Add(query.Row());
                continue;
            }
            auto modifier = std::make_unique<CPointCodeModifier>();
            modifier->m_nMID = ReadInt32(query.Row(), 1);
            ReadText(query.Row(), 2, kCodeChars, modifier->m_strCode);
            ReadText(query.Row(), 3, kNameChars, modifier->m_strDescription);
            ReadText(query.Row(), 4, kNotesChars, modifier->m_strNotes);
            AddToEnd(modifier.get());
            modifier.release();
        }
        passed.Say(m_pDatabase->m_dataSource);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

CPointCodeModifier* CPointCodeModifierList::GetItemFromCode(const std::string& code) const {
    for (CPointCodeModifier* modifier : *this)
        if (CompareTextNoCase(modifier->m_strCode, code) == 0)
            return modifier;
    return nullptr;
}
