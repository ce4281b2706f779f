// Meridians and point-code modifiers: the two small lookup tables of the
// protocol database. Every point names its meridian (MID) and its modifier
// (ModifierID); a point's label takes the meridian's code and the modifier's code.
// A meridian holds its points as borrowed points of the database's list of all
// points (filled by LoadPoints once that list is loaded); the lists own their
// meridians and modifiers.
#pragma once

#include "platform/base/RecordList.h"
#include "platform/base/Types.h"
#include "store/protocol/AnatomyPoint.h"

#include <cstdint>
#include <string>

class CProtocolDatabase;

class CMeridian {
public:
    CMeridian() = default;
    virtual ~CMeridian() = default;   // the points stay alive
    CMeridian(const CMeridian&) = delete;
    CMeridian& operator=(const CMeridian&) = delete;

    long GetId() const { return m_nMID; }

    // Empties the point list and borrows, in the order of the database's list of
    // all points, every point of this meridian. E_FAIL without a database.
    HRESULT LoadPointList(CProtocolDatabase* database);
    void HighlightPoints(bool highlight);   // m_bMeridian of every point
    void HighlightBranch(bool highlight);   // m_bBranch of every point

    std::int32_t m_nMID = 0;
    std::string m_strMeridianCode;
    std::string m_strMeridianName;
    std::string m_strNotes;
    CBorrowedPointList m_pointList;
};

class CPointCodeModifier {
public:
    CPointCodeModifier() = default;
    virtual ~CPointCodeModifier() = default;

    long GetId() const { return m_nMID; }

    std::int32_t m_nMID = 0;
    std::string m_strCode;   // "CMP" and "SMP" mark special points
    std::string m_strDescription;
    std::string m_strNotes;
};

// Owns its meridians. Identifiers are MIDs.
class CMeridianList : public CRecordList<CMeridian> {
public:
    explicit CMeridianList(CProtocolDatabase* database) : CRecordList(10), m_pDatabase(database) {}

    // Replaces the contents with every row of tblMeridians (without points).
    // 0, or the failure (shown).
    HRESULT LoadList();
    // Fills every meridian's points from the database's list of all points; 0.
    HRESULT LoadPoints();

    // The first meridian whose name equals the text without regard to case.
    CMeridian* GetItemFromName(const std::string& name) const;
    CMeridian* GetMeridianFromIndex(int index) const;
    // The meridian after the one with that MID; the first when that one is the
    // last or absent; null on an empty list.
    CMeridian* GetNextMeridian(long mid) const;

    CProtocolDatabase* m_pDatabase;
};

// Owns its modifiers. Identifiers are the modifiers' MID column.
class CPointCodeModifierList : public CRecordList<CPointCodeModifier> {
public:
    explicit CPointCodeModifierList(CProtocolDatabase* database) : CRecordList(10), m_pDatabase(database) {}

    // Replaces the contents with every row of tblPointCodeModifier. 0, or the
    // failure (shown).
    HRESULT LoadList();
    // The first modifier whose code equals the text without regard to case.
    CPointCodeModifier* GetItemFromCode(const std::string& code) const;

    CProtocolDatabase* m_pDatabase;
};
