// CIdentCond: one condition of the item search - "the item carries state CSID of
// attribute CID". The item database keeps its conditions in a map keyed by an
// integer the caller chooses (a tree-node identifier, a list row) and turns them
// into one search statement (ItemDatabase.h). Only a condition whose type code ends
// in "M" (a multistate attribute, the only kind there is so far) constrains the
// search; the other fields are carried along for the callers that show conditions.
#pragma once

#include <string>

class CIdentCond {
public:
    CIdentCond() = default;
    CIdentCond(long cid, std::string typeCode, long csid, std::string stateName, int value);
    virtual ~CIdentCond() = default;
    CIdentCond(const CIdentCond&) = default;
    CIdentCond& operator=(const CIdentCond&) = default;   // all nine fields

    // Zeros and empty texts again.
    void Clear() { *this = CIdentCond(); }
    // The type code ends in "M".
    bool IsMultistate() const;

    long m_CID = 0;
    std::string m_TypeCode;     // the attribute's type code ("UM")
    std::string m_SecondText;   // always empty
    long m_CSID = 0;
    std::string m_StateName;    // display text of the state; may be empty
    int m_nSpare1 = 0;          // the three spare numbers are always 0
    int m_nSpare2 = 0;
    int m_nSpare3 = 0;
    int m_nValue = 0;           // the caller's value, stored as given
};
