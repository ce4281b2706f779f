/*
 * Loads the points of tblPoints into lists, gives each a label, and writes point positions back. A
 * CAnatomyPoint holds one row plus display flags. Its m_nNoPlace bits record which coordinates had
 * no value, so MoveOleDbPosition can write only when the row still matches the place as read.
 * CAnatomyPointListOps gives both list kinds the same look-ups, state resets and identifier
 * archiving. CAnatomyPointList reads rows in kSelectPoints' column order through ReadPointRow,
 * labelling them from a LabelCodes snapshot taken once per load. WritePointRow checks, inside one
 * write group, that every picture a grid row names exists, and commits only after the row's update
 * succeeds.
 */
#include "store/protocol/AnatomyPoint.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/RowChange.h"
#include "platform/data/TextFold.h"
#include "store/core/PassedOver.h"
#include "store/protocol/Meridian.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"
#include "store/protocol/TovricImage.h"
#include "platform/data/RecordsetFields.h"

#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

using namespace protocol_rows;

namespace {

// The point columns in record order. The two sound columns that follow them in
// the table are left to the point-sound player: reading them would load every
// sound with the points.
constexpr const char* kSelectPoints =
    "SELECT PID, IID, SIID, MID, PointCode, ModifierID, SeqOrder, Symmetry, Description, Notes, "
    "X, Y, X2, Y2 FROM tblPoints";
// Points of one meridian side in order; PID keeps rows of equal order stable.
constexpr const char* kPointOrder = " ORDER BY MID, Symmetry, SeqOrder, PID;";

}  // namespace

// ---------------------------------------------------------------------------
// CAnatomyPoint

void CAnatomyPoint::SetPosition(int x, int y, bool second) {
    (second ? m_ptPosition2 : m_ptPosition) = QPoint(x, y);
    // Clears the no-value bits of the side just set and keeps the other side's bits; the hit
    // rectangle then follows whichever side was set last.
    m_nNoPlace &= static_cast<std::uint8_t>(second ? ~(kNoX2 | kNoY2) : ~(kNoX | kNoY));
    GetHitRect(m_rectHit, second);
}

// Gives the coordinates together with whether each had no value when read, which is what
// MoveOleDbPosition needs to match the row.
CPlaceAsRead CAnatomyPoint::GetPlaceAsRead(bool second) const {
    return {second ? m_ptPosition2 : m_ptPosition, (m_nNoPlace & (second ? kNoX2 : kNoX)) != 0,
            (m_nNoPlace & (second ? kNoY2 : kNoY)) != 0};
}

void CAnatomyPoint::GetHitRect(QRect& rect, bool second) const {
    const QPoint& at = second ? m_ptPosition2 : m_ptPosition;
    // Centred on the point with integer halving: a 7x6 size at (50,40) gives (47,37,7,6).
    rect = QRect(at.x() - m_size.width() / 2, at.y() - m_size.height() / 2, m_size.width(),
                 m_size.height());
}

std::string CAnatomyPoint::GetCodeAndDescription() const {
    // A description that is blank after trimming gives the code alone; otherwise "ST36" and "Leg"
    // give "ST36, Leg".
    if (Trim(m_strDescription).empty())
        return m_strPointCode;
    return m_strPointCode + ", " + m_strDescription;
}

HRESULT CAnatomyPoint::SaveOleDbPosition(CProtocolDatabase* database, const QPoint& point,
                                         bool second) const {
    if (!database)
        return E_FAIL;
    const char* sql = second ? "UPDATE tblPoints SET X2 = ?, Y2 = ? WHERE PID = ?;"
                             : "UPDATE tblPoints SET X = ?, Y = ? WHERE PID = ?;";
    // Writes by PID with no check of what the row holds now, unlike MoveOleDbPosition.
    return database->ExecuteSQL(
        sql, {CDBValue::Integer(point.x()), CDBValue::Integer(point.y()), CDBValue::Integer(m_nPID)},
        true);
}

HRESULT CAnatomyPoint::MoveOleDbPosition(CProtocolDatabase* database, long imageId, const CPlaceAsRead& shown,
                                         const QPoint& point, bool second) const {
    if (!database || !database->m_dataSource.IsOpen())
        return E_FAIL;
    // A coordinate that had no value is bound as NULL, and the condition uses IS rather than =, so
    // a NULL column still matches.
    const auto coordinate = [](int value, bool none) { return none ? CDBValue::Null() : CDBValue::Integer(value); };
    CSession session;
    HRESULT hr = session.Open(database->m_dataSource);
    DBROWCOUNT written = 0;
    // The row is written only while it still has this picture (SIID for the second side) and the
    // coordinates as read.
    if (SUCCEEDED(hr))
        hr = UpdateChildRow(session, "tblPoints",
                            {{second ? "X2" : "X", CDBValue::Integer(point.x())},
                             {second ? "Y2" : "Y", CDBValue::Integer(point.y())}},
                            "PID", m_nPID, {{"tblImages", "IID", imageId}},
                            second ? "SIID = ? AND X2 IS ? AND Y2 IS ?" : "IID = ? AND X IS ? AND Y IS ?",
                            {CDBValue::Integer(imageId), coordinate(shown.at.x(), shown.xNone),
                             coordinate(shown.at.y(), shown.yNone)},
                            &written);
    if (FAILED(hr))
        return hr;
    // S_FALSE means no row matched: the point is gone or was moved since it was read.
    return written > 0 ? S_OK : S_FALSE;
}

std::string CAnatomyPoint::GetAbbrevString(CProtocolDatabase* database) {
    if (!database)
        return {};
    // Looks up the lists on every call; loads use LabelCodes instead.
    const CMeridian* meridian = database->m_pMeridianList->GetItemFromId(m_nMID);
    const CPointCodeModifier* modifier = database->m_pModifierList->GetItemFromId(m_nModifierID);
    return MakeAbbrevString(database->GetImageCode(m_nIID), meridian ? &meridian->m_strMeridianCode : nullptr,
                            modifier ? &modifier->m_strCode : nullptr);
}

std::string CAnatomyPoint::MakeAbbrevString(const std::string& imageCode, const std::string* meridianCode,
                                            const std::string* modifierCode) {
    // Also keeps the modifier code on the point, which IsSpecialPoint reads, so it must be set
    // before that is asked.
    if (modifierCode)
        m_strModifierCode = *modifierCode;
    else
        m_strModifierCode.clear();
    const char* side = m_nSymmetry == kSymmetryRight ? "[R]" : m_nSymmetry == kSymmetryLeft ? "[L]" : "";

    // "image:meridian point modifier[side]", blanks at the ends dropped.
    std::string label;
    if (!imageCode.empty())
        label.append(imageCode).append(1, ':');
    if (meridianCode)
        label.append(*meridianCode);
    // Image "F", meridian "ST", code "36", modifier "CMP" and right side give "F:ST 36 CMP[R]";
    // with no modifier and no side, "F:ST 36 " is trimmed to "F:ST 36".
    label.append(1, ' ').append(m_strPointCode).append(1, ' ').append(m_strModifierCode).append(side);
    TrimInPlace(label);
    return label;
}

void CAnatomyPoint::Serialize(CArchive& archive) {
    // Only the PID goes into the archive; the other fields come from the database.
    if (archive.IsStoring())
        archive << m_nPID;
    else
        archive >> m_nPID;   // taken only when all four bytes are there
}

bool CAnatomyPoint::IsSpecialPoint() const {
    // Compared without regard to case, against the code MakeAbbrevString last stored.
    return CompareTextNoCase(m_strModifierCode, "CMP") == 0 || CompareTextNoCase(m_strModifierCode, "SMP") == 0;
}

// ---------------------------------------------------------------------------
// Operations of every point list

template <class ListBase>
CAnatomyPoint* CAnatomyPointListOps<ListBase>::GetItemFromName(const std::string& pointCode) const {
    // The first point with exactly this code, compared with case.
    for (CAnatomyPoint* point : *this)
        if (point->m_strPointCode == pointCode)
            return point;
    return nullptr;
}

template <class ListBase>
CAnatomyPoint* CAnatomyPointListOps<ListBase>::GetPointFromIndex(int index) const {
    // Out-of-range indexes, negative ones included, give null instead of reaching FindIndex.
    if (index < 0 || index >= this->GetCount())
        return nullptr;
    return this->GetAt(this->FindIndex(index));
}

template <class ListBase>
CAnatomyPoint* CAnatomyPointListOps<ListBase>::GetNextPoint(long pid) const {
    // Gives the point after pid; when pid is last or not in the list it wraps to the head, and it
    // gives null only for an empty list.
    POSITION pos = this->FindItemFromId(pid);
    if (pos) {
        this->GetNext(pos);
        if (pos)
            return this->GetAt(pos);
    }
    return this->IsEmpty() ? nullptr : this->GetHead();
}

template <class ListBase>
CAnatomyPoint* CAnatomyPointListOps<ListBase>::GetSelectedPoint() const {
    for (CAnatomyPoint* point : *this)
        if (point->m_bSelected)
            return point;
    return nullptr;
}

template <class ListBase>
CAnatomyPoint* CAnatomyPointListOps<ListBase>::GetHighlightedPoint() const {
    for (CAnatomyPoint* point : *this)
        if (point->m_bHighlight)
            return point;
    return nullptr;
}

template <class ListBase>
void CAnatomyPointListOps<ListBase>::SetAnimatedPoint(long pid) {
    // A pid of 0 clears animation everywhere; any other pid marks that one point and leaves the
    // others as they are.
    if (pid == 0) {
        for (CAnatomyPoint* point : *this)
            point->m_bAnimated = false;
    } else if (CAnatomyPoint* point = this->GetItemFromId(pid)) {
        point->m_bAnimated = true;
    }
}

template <class ListBase>
void CAnatomyPointListOps<ListBase>::ClearHighlights() {
    for (CAnatomyPoint* point : *this)
        point->m_bHighlight = false;
}

template <class ListBase>
void CAnatomyPointListOps<ListBase>::ClearSelections() {
    // A selection clear also stops animation; highlights and protocol marks stay.
    for (CAnatomyPoint* point : *this) {
        point->m_bSelected = false;
        point->m_bAnimated = false;
    }
}

template <class ListBase>
void CAnatomyPointListOps<ListBase>::ClearProtocols() {
    for (CAnatomyPoint* point : *this)
        point->m_bProtocol = false;
}

template <class ListBase>
void CAnatomyPointListOps<ListBase>::ClearAllStates() {
    for (CAnatomyPoint* point : *this) {
        // A full reset leaves every point visible with no state set.
        point->m_bVisible = true;
        point->m_bHighlight = point->m_bSelected = point->m_bMeridian = point->m_bProtocol = false;
        point->m_bBranch = point->m_bDisabled = point->m_bAnimated = false;
    }
}

template <class ListBase>
void CAnatomyPointListOps<ListBase>::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        // Stores the PIDs in list order, so a load must find the same number of points in the same
        // order.
        for (CAnatomyPoint* point : *this)
            point->Serialize(archive);
        return;
    }
    // All identifiers are read before any point takes one.
    std::vector<std::int32_t> ids(static_cast<std::size_t>(this->GetCount()));
    for (std::int32_t& id : ids)
        archive >> id;
    if (!archive.Ok())
        return;
    auto id = ids.begin();
    for (CAnatomyPoint* point : *this)
        point->m_nPID = *id++;
}

// The only two list bases whose operations are compiled here.
template class CAnatomyPointListOps<CBorrowedList<CAnatomyPoint>>;
template class CAnatomyPointListOps<CRecordList<CAnatomyPoint>>;

// ---------------------------------------------------------------------------
// CAnatomyPointList: the owner

// The codes of the images, meridians and modifiers by identifier, taken once for
// a whole load so that labelling every point does not walk those lists for each.
// The first record of an identifier counts, as the lists' own look-ups find it.
struct CAnatomyPointList::LabelCodes {
    // The maps point into the database's lists, so a LabelCodes must not outlive changes to those
    // lists; emplace keeps the first entry of a repeated identifier.
    explicit LabelCodes(const CProtocolDatabase& database) {
        for (const CTovricImage* image : *database.m_pImageList)
            images.emplace(image->m_nIID, &image->m_strImageCode);
        for (const CMeridian* meridian : *database.m_pMeridianList)
            meridians.emplace(meridian->m_nMID, &meridian->m_strMeridianCode);
        for (const CPointCodeModifier* modifier : *database.m_pModifierList)
            modifiers.emplace(modifier->m_nMID, &modifier->m_strCode);
    }

    static const std::string* Find(const std::unordered_map<long, const std::string*>& codes, long id) {
        const auto it = codes.find(id);
        return it == codes.end() ? nullptr : it->second;
    }

    std::unordered_map<long, const std::string*> images;
    std::unordered_map<long, const std::string*> meridians;
    std::unordered_map<long, const std::string*> modifiers;
};

void CAnatomyPointList::ReadPointRow(CProtocolDatabase* database, const CCommand& row, const LabelCodes* codes,
                                     CAnatomyPoint& point) {
    // Ordinals follow kSelectPoints from 1 (PID) to 14 (Y2); changing that column list means
    // changing these.
    point.m_nPID = ReadInt32(row, 1);
    point.m_nIID = ReadInt32(row, 2);
    point.m_nSIID = ReadInt32(row, 3);
    point.m_nMID = ReadInt32(row, 4);
    ReadText(row, 5, kPointCodeChars, point.m_strPointCode);
    point.m_nModifierID = ReadInt32(row, 6);
    point.m_nSeqOrder = ReadInt16(row, 7);
    point.m_nSymmetry = ReadInt16(row, 8);
    ReadText(row, 9, kNameChars, point.m_strDescription);
    TrimInPlace(point.m_strDescription);
    ReadText(row, 10, kNotesChars, point.m_strNotes);
    // Each coordinate read once, with whether the row leaves it without a value: a
    // load reads thousands.
    point.m_nNoPlace = 0;
    // A NULL sets the side's no-value bit and gives 0; any other failed read also gives 0 but sets
    // no bit.
    const auto coordinate = [&row, &point](DBORDINAL ordinal, std::uint8_t none) {
        std::int16_t value = 0;
        const DBSTATUS status = row.GetInt16(ordinal, value);
        if (status == DBSTATUS_S_ISNULL)
            point.m_nNoPlace |= none;
        return status == DBSTATUS_S_OK ? value : std::int16_t{0};
    };
    point.m_ptPosition = QPoint(coordinate(11, CAnatomyPoint::kNoX), coordinate(12, CAnatomyPoint::kNoY));
    point.m_ptPosition2 = QPoint(coordinate(13, CAnatomyPoint::kNoX2), coordinate(14, CAnatomyPoint::kNoY2));
    if (codes) {
        const std::string* image = LabelCodes::Find(codes->images, point.m_nIID);
        point.m_strAbbrev =
            point.MakeAbbrevString(image ? *image : std::string(), LabelCodes::Find(codes->meridians, point.m_nMID),
                                    LabelCodes::Find(codes->modifiers, point.m_nModifierID));
    } else {
        // Without LabelCodes the label is found through the database's lists, one point at a time.
        point.m_strAbbrev = point.GetAbbrevString(database);
    }
}

CAnatomyPoint* CAnatomyPointList::AddPointFromRow(CProtocolDatabase* database, const CCommand& row,
                                                  const LabelCodes* codes, CPassedOver* passed) {
    std::int32_t pid = 0;
    // A row whose PID cannot be read or is 0 makes no point and is only noted for the passed-over
    // report.
    if (row.GetInt32(1, pid) != DBSTATUS_S_OK || pid == 0) {
        if (passed)
            passed->Add(row);
        return nullptr;
    }
    // The point is owned here until AddToEnd has taken it, so an exception before that frees it.
    auto point = std::make_unique<CAnatomyPoint>();
    ReadPointRow(database, row, codes, *point);
    // Replaces the PID from ReadPointRow with the one whose read status was checked above.
    point->m_nPID = pid;
    AddToEnd(point.get());
    return point.release();
}

HRESULT CAnatomyPointList::LoadList(CProtocolDatabase* database, long id, bool detail) {
    // Emptied first, so every failure leaves the list empty.
    ClearPointList();
    if (!database)
        return E_FAIL;
    std::string sql = kSelectPoints;
    std::vector<CDBValue> params;
    // An id of 0 loads every point; otherwise the id selects by SIID for a detail picture or by
    // IID.
    if (id != 0) {
        sql += detail ? " WHERE SIID = ?" : " WHERE IID = ?";
        params.push_back(CDBValue::Integer(id));
    }
    sql += kPointOrder;
    try {
        CQuery query;
        HRESULT hr = query.Open(database, sql, params);
        if (FAILED(hr))
            return hr;
        const LabelCodes codes(*database);
        // A passed-over row is named by its code and description, trimmed.
        CPassedOver passed("point", "points", "PID", [](const CCommand& row) {
            return Trim(ReadText(row, 5, kPointCodeChars) + " " + ReadText(row, 9, kNameChars));
        });
        // The loop ends at the first MoveNext result other than S_OK; passed-over rows are
        // reported once after it.
        for (; hr == S_OK; hr = query.MoveNext())
            AddPointFromRow(database, query.Row(), &codes, &passed);
        passed.Say(database->m_dataSource);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CAnatomyPointList::LoadNewPointFromDatabase(CProtocolDatabase* database, long pid) {
    if (!database)
        return E_FAIL;
    try {
        CQuery query;
        const HRESULT hr =
            query.Open(database, std::string(kSelectPoints) + " WHERE PID = ?;", {CDBValue::Integer(pid)});
        if (FAILED(hr))
            return hr;
        // No row, or a row with PID 0, adds nothing and fails.
        if (hr != S_OK || ReadInt32(query.Row(), 1) == 0)
            return E_FAIL;
        // No LabelCodes and no passed-over report: the label comes through the lists, and a
        // skipped row is not reported.
        AddPointFromRow(database, query.Row());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CAnatomyPointList::ReloadPoint(CProtocolDatabase* database, CAnatomyPoint* point) {
    if (!database || !point)
        return E_FAIL;
    try {
        CQuery query;
        const HRESULT hr =
            query.Open(database, std::string(kSelectPoints) + " WHERE PID = ?;", {CDBValue::Integer(point->m_nPID)});
        if (FAILED(hr))
            return hr;
        // The row is gone: S_FALSE, and the point keeps its old values.
        if (hr != S_OK)
            return S_FALSE;
        ReadPointRow(database, query.Row(), nullptr, *point);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CAnatomyPointList::ReloadImagePoints(CProtocolDatabase* database, long iid, bool detail,
                                             std::vector<long>& stored) {
    stored.clear();
    if (!database)
        return E_FAIL;
    try {
        CQuery query;
        HRESULT hr = query.Open(database, std::string(kSelectPoints) + (detail ? " WHERE SIID = ?" : " WHERE IID = ?") +
                                              kPointOrder,
                                {CDBValue::Integer(static_cast<std::int32_t>(iid))});
        if (FAILED(hr))
            return hr;
        const LabelCodes codes(*database);
        for (; hr == S_OK; hr = query.MoveNext()) {
            const std::int32_t pid = ReadInt32(query.Row(), 1);
            if (pid == 0)
                continue;
            if (CAnatomyPoint* point = GetItemFromId(pid))
                ReadPointRow(database, query.Row(), &codes, *point);
            else if (!AddPointFromRow(database, query.Row(), &codes))
                continue;
            stored.push_back(pid);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

CAnatomyPoint* CAnatomyPointList::LoadNewPointFromRecordset(CProtocolDatabase* database,
                                                           const IRecordsetFields* recordset) {
    if (!database || !recordset)
        return nullptr;
    try {
        auto point = std::make_unique<CAnatomyPoint>();
        std::int32_t pid = 0, iid = 0;
        // PID and IID must both be readable and non-zero before anything else is taken from the
        // grid.
        if (FAILED(FieldInt32(*recordset, "PID", pid)) || pid == 0 ||
            FAILED(FieldInt32(*recordset, "IID", iid)) || iid == 0)
            return nullptr;
        point->m_nPID = pid;
        point->m_nIID = iid;
        std::int16_t seqOrder = 0, symmetry = 0, x = 0, y = 0, x2 = 0, y2 = 0;
        // A field that cannot be read is a grid error: no point, nothing said.
        const HRESULT hr[] = {
            FieldInt32(*recordset, "SIID", point->m_nSIID),
            FieldInt32(*recordset, "MID", point->m_nMID),
            FieldInt32(*recordset, "ModifierID", point->m_nModifierID),
            FieldText(*recordset, "PointCode", point->m_strPointCode),
            FieldText(*recordset, "Description", point->m_strDescription),
            FieldText(*recordset, "Notes", point->m_strNotes),
            FieldInt16(*recordset, "SeqOrder", seqOrder),
            FieldInt16(*recordset, "Symmetry", symmetry),
            FieldInt16(*recordset, "X", x),
            FieldInt16(*recordset, "Y", y),
            FieldInt16(*recordset, "X2", x2),
            FieldInt16(*recordset, "Y2", y2),
        };
        for (HRESULT result : hr)
            if (FAILED(result))
                return nullptr;
        point->m_nSeqOrder = seqOrder;
        point->m_nSymmetry = symmetry;
        point->m_ptPosition = QPoint(x, y);
        point->m_ptPosition2 = QPoint(x2, y2);
        // A second read of each coordinate finds the NULLs, which the Int16 reads above give as 0.
        const std::pair<const char*, std::uint8_t> places[] = {{"X", CAnatomyPoint::kNoX},
                                                               {"Y", CAnatomyPoint::kNoY},
                                                               {"X2", CAnatomyPoint::kNoX2},
                                                               {"Y2", CAnatomyPoint::kNoY2}};
        for (const auto& [field, bit] : places) {
            CComVariant value;
            if (SUCCEEDED(recordset->GetFieldValue(field, &value)) && value.vt == VT_NULL)
                point->m_nNoPlace |= bit;
        }
        // Trimmed as ReadPointRow trims it, so grid points and loaded points compare alike.
        point->m_strDescription = Trim(point->m_strDescription);
        point->m_strAbbrev = point->GetAbbrevString(database);
        AddToEnd(point.get());
        return point.release();
    } catch (const std::exception&) {
        ShowRecordsetException();
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// The grid's row

HRESULT WritePointRow(CProtocolDatabase* database, CKeysetRecordset& recordset, RecordsetFailure& failure,
                      long shownImage, long* missingImage) {
    if (missingImage)
        *missingImage = 0;
    // Without a database there is nothing to check against, so the row is written as it is.
    if (!database)
        return recordset.Update();
    const bool adding = recordset.GetEditMode() == CKeysetRecordset::EditMode::Add;
    // The picture shown, and those the row is given: a new row's, and those an
    // edit sets.
    std::vector<long> pictures;
    if (shownImage != 0)
        pictures.push_back(shownImage);
    // A new row's IID and SIID, or those an edit changed, are checked; VariantChangeType turns a
    // text such as "12" into 12, and 0 or NULL names no picture.
    for (const char* field : {"IID", "SIID"}) {
        const long index = recordset.GetFieldIndex(field);
        CComVariant value;
        CComVariant number;
        if (index >= 0 && (adding || recordset.IsFieldChanged(index)) &&
            SUCCEEDED(recordset.GetFieldValue(index, &value)) && value.vt != VT_NULL && value.vt != VT_EMPTY &&
            SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) && number.lVal != 0)
            pictures.push_back(number.lVal);
    }
    // Editing only a description with no picture shown gives an empty list and a plain update.
    if (pictures.empty())
        return recordset.Update();

    CWriteGroup group;
    HRESULT hr = group.Begin(database);
    if (FAILED(hr))
        return hr;
    for (const long iid : pictures) {
        hr = FindParentRow(group.Session(), {"tblImages", "IID", iid});
        // S_FALSE means the picture is missing: the group is rolled back and the caller is told
        // which picture it was.
        if (hr == S_FALSE) {
            group.Abort();
            failure = RecordsetFailure::Other;
            if (missingImage)
                *missingImage = iid;
            return ReportDataError(DB_E_NOTFOUND, IID_IRowsetChange,
                                   "The point was not written: there is no picture " + std::to_string(iid) + ".");
        }
        if (FAILED(hr)) {
            group.Abort();
            return hr;
        }
    }
    hr = recordset.Update();
    const bool written = SUCCEEDED(hr);
    // Committed only after the recordset update succeeded, so the row and the check belong to one
    // write.
    if (written)
        hr = group.Commit();
    if (FAILED(hr)) {
        // The reason stays the error, whatever the rollback leaves.
        std::vector<ErrorRecord> records;
        // Taken before Abort, which could replace the error information, and put back after it.
        GetErrorInfo(records);
        group.Abort();
        // Written but not committed: the file does not hold it, and the recordset
        // reads what the file holds.
        if (written)
            recordset.Requery();
        SetErrorRecords(std::move(records));
    }
    return hr;
}
