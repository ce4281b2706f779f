/*
 * Builds one item-search condition from its parts and tells whether its type code ends in "M".
 */
#include "store/item/IdentCond.h"

#include <utility>

CIdentCond::CIdentCond(long cid, std::string typeCode, long csid, std::string stateName, int value)
    : m_CID(cid), m_TypeCode(std::move(typeCode)), m_CSID(csid), m_StateName(std::move(stateName)),
      m_nValue(value) {}

bool CIdentCond::IsMultistate() const {
    // The empty check comes first because back() on an empty string is undefined; an empty type
    // code counts as not multistate.
    return !m_TypeCode.empty() && m_TypeCode.back() == 'M';
}
