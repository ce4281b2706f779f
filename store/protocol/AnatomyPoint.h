// Anatomy points: one acupuncture point of the protocol database (a tblPoints row)
// with its display-state flags, and the lists that hold points.
//
// Ownership is in the types. The protocol database's list of all points is a
// CAnatomyPointList: it creates the point records (LoadList, LoadNewPointFrom...)
// and is the only list that deletes them (ClearPointList, RemovePoint, its
// destructor). Every other list of points - a protocol's sequence, a meridian's
// points, an image's points - is a CBorrowedPointList of pointers into it, which
// can empty itself but never delete a point; so a flag set through one list shows
// through all of them. A borrowed list must be emptied before the owning list
// deletes or reloads its points.
//
// The point sound columns (UncompressedSize, AudioBlob) are not read here; the
// point-sound player reads and writes them by PID.
#pragma once

#include "platform/base/Archive.h"
#include "platform/base/RecordList.h"
#include "platform/base/Types.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

class CCommand;
class CKeysetRecordset;
class CPassedOver;
class CProtocolDatabase;
class IRecordsetFields;
enum class RecordsetFailure;

// A point's place on one picture as its row holds it: a coordinate the row leaves
// without a value (NULL: the point has no place there yet) is told apart from 0,
// so that a write guarded by what was read finds the row as it was.
struct CPlaceAsRead {
    QPoint at;            // 0 for a coordinate without a value
    bool xNone = false;   // X (or X2) is NULL
    bool yNone = false;   // Y (or Y2) is NULL
    bool operator==(const CPlaceAsRead&) const = default;
};

class CAnatomyPoint {
public:
    CAnatomyPoint() = default;
    CAnatomyPoint(const CAnatomyPoint&) = default;
    CAnatomyPoint& operator=(const CAnatomyPoint&) = default;
    virtual ~CAnatomyPoint() = default;

    long GetId() const { return m_nPID; }

    // Stores position 2 when `second`, else position 1, and centres the hit
    // rectangle on it.
    void SetPosition(int x, int y, bool second);
    void SetPosition(QPoint point, bool second) { SetPosition(point.x(), point.y(), second); }
    void GetPosition(QPoint& point, bool second) const { point = second ? m_ptPosition2 : m_ptPosition; }
    // The stored hit rectangle is not recomputed; GetHitRect uses the new size at once.
    void SetSize(QSize size) { m_size = size; }
    // The rectangle of the point's size centred on position 2 or 1: left = x - w/2,
    // top = y - h/2, w by h pixels (so right() = left + w - 1 in Qt's terms).
    void GetHitRect(QRect& rect, bool second) const;

    // Writes position 1 (or 2) of this point's row; the record itself is not moved.
    HRESULT SaveOleDbPosition(CProtocolDatabase* database, const QPoint& point, bool second) const;
    // The place on picture `imageId` - position 2 when `second` (a detail picture,
    // SIID), else 1 (its main picture, IID) - written only while the point is on
    // that picture, the picture is stored and the row still holds `shown` there
    // (what the window showed, a coordinate without a place as none): S_OK when
    // written; S_FALSE when another program moved the point there, put it on
    // another picture or deleted it since; DB_E_NOTFOUND when the picture is gone;
    // or the write's failure. Nothing is written but on S_OK, nothing is shown (the
    // error records are left for the caller). The other position is never written.
    HRESULT MoveOleDbPosition(CProtocolDatabase* database, long imageId, const CPlaceAsRead& shown,
                              const QPoint& point, bool second) const;
    // Position 2 (or 1) as the row holds it.
    CPlaceAsRead GetPlaceAsRead(bool second) const;

    // The point's label, e.g. "F:LU 1 [R]" or "LU 1 CMP[R]"; refreshes
    // m_strModifierCode on the way. Empty (and nothing changed) without a database.
    std::string GetAbbrevString(CProtocolDatabase* database);
    // The same from the codes of the point's image, meridian and modifier (null:
    // the point has none), found by the caller.
    std::string MakeAbbrevString(const std::string& imageCode, const std::string* meridianCode,
                                 const std::string* modifierCode);

    // The point as the status bar and its tool tip name it: the code, then ", " and
    // the description when it has one, so that no comma is left hanging.
    std::string GetCodeAndDescription() const;

    // A point whose modifier code is "CMP" or "SMP" in any letter case.
    bool IsSpecialPoint() const;

    // The archive form of a point is its PID alone, a 32-bit integer.
    void Serialize(CArchive& archive);

    QPoint m_ptPosition;
    QPoint m_ptPosition2;
    // The coordinates the row leaves NULL (the positions above hold 0 there): bits
    // kNoX, kNoY, kNoX2, kNoY2. Setting a position gives it both.
    std::uint8_t m_nNoPlace = 0;
    static constexpr std::uint8_t kNoX = 1, kNoY = 2, kNoX2 = 4, kNoY2 = 8;
    std::int32_t m_nSeqOrder = 0;
    std::int32_t m_nSymmetry = 0;   // 1 right, 2 left, else none
    std::string m_strAbbrev;
    std::string m_strPointCode;
    std::string m_strModifierCode;
    std::string m_strDescription;
    std::string m_strNotes;
    std::int32_t m_nPID = 0;
    std::int32_t m_nMID = 0;
    std::int32_t m_nModifierID = 0;
    std::int32_t m_nIID = 0;
    std::int32_t m_nSIID = 0;       // 0: on no detail image
    QRect m_rectHit;
    QSize m_size{10, 10};

    // Display states, set directly by the views.
    bool m_bVisible = true;
    bool m_bHighlight = false;      // under the mouse
    bool m_bSelected = false;
    bool m_bMeridian = false;       // its meridian is shown
    bool m_bProtocol = false;       // it belongs to the shown protocol
    bool m_bBranch = false;         // its meridian branch is shown
    bool m_bDisabled = false;
    bool m_bAnimated = false;       // it blinks
};

// Symmetry values.
inline constexpr int kSymmetryRight = 1;
inline constexpr int kSymmetryLeft = 2;

// What every list of points offers, owning or borrowing. Identifiers are PIDs.
template <class ListBase>
class CAnatomyPointListOps : public ListBase {
public:
    using ListBase::ListBase;

    // The first point whose point code equals the text exactly (case counts).
    CAnatomyPoint* GetItemFromName(const std::string& pointCode) const;
    // Null when the index is negative or not below the count.
    CAnatomyPoint* GetPointFromIndex(int index) const;
    // The point after the one with that PID; the first point when that one is the
    // last or absent; null on an empty list.
    CAnatomyPoint* GetNextPoint(long pid) const;
    CAnatomyPoint* GetSelectedPoint() const;
    CAnatomyPoint* GetHighlightedPoint() const;

    // 0 clears m_bAnimated on every point; another PID sets it on the first point
    // with that PID and leaves the others as they are.
    void SetAnimatedPoint(long pid);
    void ClearHighlights();
    void ClearSelections();   // m_bSelected and m_bAnimated
    void ClearProtocols();
    void ClearAllStates();    // visible, every other flag clear

    // The archive form of a list: the PID of each point in list order, with no
    // count. Loading gives the points already in the list the PIDs read, all of
    // them or, when the archive is refused, none.
    void Serialize(CArchive& archive);
};

// A list of points it does not own: a protocol's sequence, a meridian's or an
// image's points. ClearList only empties it.
class CBorrowedPointList : public CAnatomyPointListOps<CBorrowedList<CAnatomyPoint>> {
public:
    CBorrowedPointList() : CAnatomyPointListOps(10) {}
};

// The list that owns its points: the protocol database's list of all points.
class CAnatomyPointList : public CAnatomyPointListOps<CRecordList<CAnatomyPoint>> {
public:
    CAnatomyPointList() : CAnatomyPointListOps(10) {}

    void ClearPointList() { ClearList(); }
    // Removes the first point with that PID and deletes it; false when none.
    bool RemovePoint(long pid) { return DeleteItemFromId(pid); }

    // Replaces the contents with points of tblPoints ordered by meridian, side and
    // order: all of them for id 0, else those on image `id` (as detail image when
    // `detail`). 0, or the failure (shown) with the list as far as it got.
    HRESULT LoadList(CProtocolDatabase* database, long id, bool detail);
    // Appends the point of that PID read from the database. E_FAIL when there is
    // no such row (or its PID is 0); an open or read failure is shown and returned.
    HRESULT LoadNewPointFromDatabase(CProtocolDatabase* database, long pid);
    // Appends a point built from a grid row; null (nothing appended) when either
    // argument is null, PID or IID is not a non-zero 32-bit integer, or a field
    // cannot be read.
    CAnatomyPoint* LoadNewPointFromRecordset(CProtocolDatabase* database, const IRecordsetFields* recordset);
    // Makes `point`, a record of this list, hold what its row holds now: S_OK, or
    // S_FALSE when the row is gone (the record is left as it was); an open or read
    // failure is shown and returned.
    HRESULT ReloadPoint(CProtocolDatabase* database, CAnatomyPoint* point);
    // Makes every point stored on image `iid` (through SIID when `detail`) current:
    // a record of this list takes its row, a row without one gets a new record.
    // `stored` takes their PIDs. S_OK, or an open or read failure, shown.
    HRESULT ReloadImagePoints(CProtocolDatabase* database, long iid, bool detail, std::vector<long>& stored);

private:
    struct LabelCodes;
    // Fills `point` from the current row of a kSelectPoints query and labels it.
    static void ReadPointRow(CProtocolDatabase* database, const CCommand& row, const LabelCodes* codes,
                             CAnatomyPoint& point);
    // Appends a point filled from the current row of a "SELECT * FROM tblPoints"
    // query; a row whose PID reads 0 (0, NULL, not a 32-bit number) is passed over
    // (null) and noted in `passed`. Labels the point from
    // `codes` when given, else from the database's lists.
    CAnatomyPoint* AddPointFromRow(CProtocolDatabase* database, const CCommand& row,
                                   const LabelCodes* codes = nullptr, CPassedOver* passed = nullptr);
};

extern template class CAnatomyPointListOps<CBorrowedList<CAnatomyPoint>>;
extern template class CAnatomyPointListOps<CRecordList<CAnatomyPoint>>;

// The one writer of an editor grid's tblPoints row (a recordset of "SELECT * FROM
// tblPoints ..."): the row being added or edited is written only where the
// pictures it is given are stored - the main picture (IID) and the detail picture
// (SIID) unless none (NULL or 0), and the picture the grid shows (`shownImage`,
// 0: none) - looked at in the write's own transaction, so no other program deletes
// a picture between the look and the write. DB_E_NOTFOUND when one is gone:
// nothing written or shown, `failure` Other, `missingImage` its IID (else 0).
// Otherwise as the recordset's Update.
HRESULT WritePointRow(CProtocolDatabase* database, CKeysetRecordset& recordset, RecordsetFailure& failure,
                      long shownImage = 0, long* missingImage = nullptr);
