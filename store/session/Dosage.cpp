/*
 * Loads the dosage and potency lists, which read tables of the same shape through one template,
 * LoadChoices. It clears the list, reads every row sorted by stored order, numbers the records 0,
 * 1, 2, ... in that order, and writes back through displayorder only the numbers that changed.
 * Deleting a dosage or potency removes it from the list only.
 */
#include "store/session/Dosage.h"

#include "platform/base/Result.h"
#include "platform/base/StableSort.h"
#include "store/core/PassedOver.h"
#include "store/session/DisplayOrder.h"
#include "store/session/SessionDatabase.h"
#include "store/session/SessionRows.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

using namespace sessionrows;

constexpr std::size_t kNameWidth = 50;
constexpr std::size_t kDescriptionWidth = 255;

// One row as read. storedOk is false when DisplayOrder was NULL or unreadable, and storedOrder
// then stays 0.
struct ChoiceRow {
    long id = 0;
    std::string name;
    long storedOrder = 0;
    bool storedOk = false;
    std::string description;
};

// Reads every row of a dosage-like table in load order (see Dosage.h), builds one
// record per row numbered by position, and stores the numbers that changed.
template <class Record, class List>
HRESULT LoadChoices(List& list, CSessionDatabase* db, const std::string& table, const std::string& keyColumn,
                    long Record::*idMember, const char* one, const char* many) {
    list.ClearList();
    std::vector<ChoiceRow> rows;
    // Ties in DisplayOrder fall back to the key, so the load order is deterministic.
    const std::string sql = "SELECT " + keyColumn + ", DisplayName, DisplayOrder, Description FROM " +
                            table + " ORDER BY DisplayOrder ASC, " + keyColumn + " ASC";
    CPassedOver passed(one, many, keyColumn, [](const CCommand& row) { return Text(row, 2, kNameWidth); });
    const HRESULT read = LoadRows(db->m_dataSource, sql, {}, [&rows](const CCommand& row) {
        ChoiceRow r;
        r.id = Long(row, 1);
        r.name = Text(row, 2, kNameWidth);
        std::int32_t order = 0;
        r.storedOk = row.GetInt32(3, order) == DBSTATUS_S_OK;
        r.storedOrder = order;
        r.description = Text(row, 4, kDescriptionWidth);
        rows.push_back(std::move(r));
        return S_OK;
    }, &passed);
    // With nothing read, a failure is returned at once; after a partial read the rows already read
    // are still listed.
    if (FAILED(read) && rows.empty())
        return read;

    // Orders that were never set: the rows' own order is the order they were added.
    if (rows.size() >= 2 && rows[0].storedOrder == 0 && rows[1].storedOrder == 0)
        StableSort(rows.begin(), rows.end(),
                   [](const ChoiceRow& a, const ChoiceRow& b) { return a.id < b.id; });

    HRESULT hr = read;
    std::vector<displayorder::Change> changes;
    // For example, after the sort above the rows (id 7, order 0), (id 3, order 0), (id 5, order 1)
    // become 3, 5, 7 at positions 0, 1, 2, and only id 7 (stored 0, now 2) is written.
    long position = 0;
    for (ChoiceRow& r : rows) {
        // Running out of memory stops the loop, keeps the records added so far and skips the
        // write.
        auto* record = new (std::nothrow) Record;
        if (!record) {
            hr = E_OUTOFMEMORY;
            break;
        }
        // idMember lets the one template set either m_DosageId or m_PotencyID.
        record->*idMember = r.id;
        record->m_DisplayName = std::move(r.name);
        record->m_Description = std::move(r.description);
        record->m_DisplayOrder = position;
        if (!r.storedOk || r.storedOrder != position)
            changes.push_back({r.id, position});
        list.AddToEnd(record);
        ++position;
    }
    // Numbers from a partial read would clash with the rows not read.
    if (SUCCEEDED(hr))
        displayorder::WriteDisplayOrders(db->m_dataSource, table, keyColumn, changes);
    // Success codes other than S_OK from the read collapse to S_OK.
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace

CDosage::CDosage() = default;
CDosage::~CDosage() = default;
CPotency::CPotency() = default;
CPotency::~CPotency() = default;

CDosageList::CDosageList() : CRecordList<CDosage>(10) {}
CDosageList::~CDosageList() = default;

HRESULT CDosageList::LoadList(CSessionDatabase* db) {
    return LoadChoices<CDosage>(*this, db, "tblDosages", "DosageId", &CDosage::m_DosageId, "dosage", "dosages");
}

void CDosageList::DeleteDosage(long dosageId) {
    DeleteItemFromId(dosageId);
}

CPotencyList::CPotencyList() : CRecordList<CPotency>(10) {}
CPotencyList::~CPotencyList() = default;

HRESULT CPotencyList::LoadList(CSessionDatabase* db) {
    return LoadChoices<CPotency>(*this, db, "tblPotencies", "PotencyID", &CPotency::m_PotencyID, "potency",
                                 "potencies");
}

void CPotencyList::DeletePotency(long potencyId) {
    DeleteItemFromId(potencyId);
}
