// CMap<KEY, VALUE>: the chained hash map whose enumeration order other code relies
// on (statements are written in the order the map hands out its conditions).
//
// Contract, which is the order and nothing else:
//  - The table has GetHashTableSize() buckets, 17 unless InitHashTable said otherwise.
//    A key's bucket is HashKey(key) % size, where HashKey of an integer (or enum) key
//    is its 32-bit unsigned value shifted right by 4 (a negative key counts as its
//    two's complement), of a pointer its address shifted right by 4, and of a string
//    h = h * 33 + c over its bytes taken as signed chars, from h = 0, in 32 bits.
//  - A new key goes to the FRONT of its bucket; replacing the value of a present key
//    keeps its place; removing a key leaves the order of the others unchanged.
//  - Enumeration (GetStartPosition / GetNextAssoc) walks the buckets from 0 upwards
//    and each bucket front to back. Keys 0, 1, 2 of a 17-bucket map come out as 2,
//    1, 0: they share bucket 0 and the newest is first.
//  - A POSITION is an association; it stays valid until that association is removed.
//    Removing the key just returned by GetNextAssoc is safe while enumerating.
//  - A map whose order nobody reads may take a hash of its own (a fifth argument,
//    after the four-argument form) and be spread over more buckets while it holds
//    keys (RehashTable); the rules above then hold with that hash and that size.
// Both CMap<KEY, VALUE> and the four-argument form CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>
// are accepted; the argument types only described how values were passed and are
// ignored. Not thread-safe; not copyable.
#pragma once

#include "platform/base/Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Hash functions, one per kind of key. Overload HashKey for a new key type.
template<class KEY>
    requires std::is_integral_v<KEY> || std::is_enum_v<KEY>
constexpr UINT HashKey(KEY key) {
    return static_cast<UINT>(static_cast<std::uint32_t>(key) >> 4);
}

template<class P>
UINT HashKey(P* key) {
    return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(key) >> 4);
}

constexpr UINT HashKey(std::string_view key) {
    UINT nHash = 0;
    for (char c : key)
        nHash = (nHash << 5) + nHash + static_cast<UINT>(static_cast<signed char>(c));
    return nHash;
}

inline UINT HashKey(const std::string& key) { return HashKey(std::string_view(key)); }

// The hash every map uses unless it is given another.
struct CMapHashKey {
    template<class KEY>
    UINT operator()(const KEY& key) const {
        return HashKey(key);
    }
};

namespace tovric_detail {
// Picks VALUE out of either template form.
template<class A, class B, class C>
struct MapValueOf {
    using type = C;
};
template<class A>
struct MapValueOf<A, void, void> {
    using type = A;
};
}  // namespace tovric_detail

template<class KEY, class ARG_KEY_OR_VALUE, class VALUE_OR_NONE = void, class ARG_VALUE = void,
         class HASH = CMapHashKey>
class CMap {
    static_assert(std::is_void_v<VALUE_OR_NONE> == std::is_void_v<ARG_VALUE>,
                  "CMap takes <KEY, VALUE> or <KEY, ARG_KEY, VALUE, ARG_VALUE>");

public:
    using key_type = KEY;
    using value_type =
        typename tovric_detail::MapValueOf<ARG_KEY_OR_VALUE, VALUE_OR_NONE, VALUE_OR_NONE>::type;

    static constexpr UINT kDefaultHashTableSize = 17;

    explicit CMap(int /*nBlockSize*/ = 10) {}
    virtual ~CMap() { RemoveAll(); }
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    // Sets the number of buckets; only an empty map can be resized, and the size must
    // be above 0 (false otherwise, nothing changed). bAllocNow allocates the table at
    // once rather than with the first key.
    bool InitHashTable(UINT nHashSize, bool bAllocNow = true) {
        if (m_nCount != 0 || nHashSize == 0)
            return false;
        m_nHashTableSize = nHashSize;
        m_table.clear();
        if (bAllocNow)
            m_table.assign(nHashSize, nullptr);
        return true;
    }
    UINT GetHashTableSize() const { return m_nHashTableSize; }

    // Spreads the keys over nHashSize buckets (above 0; false otherwise, nothing
    // changed), taking them in enumeration order, each to the front of its new
    // bucket. Every POSITION stays valid; the enumeration order changes.
    bool RehashTable(UINT nHashSize) {
        if (nHashSize == 0)
            return false;
        std::vector<CAssoc*> table(nHashSize, nullptr);
        for (CAssoc* assoc = FirstFrom(0); assoc;) {
            CAssoc* next = assoc->pNext ? assoc->pNext : FirstFrom(assoc->nBucket + 1);
            assoc->nBucket = HASH{}(assoc->key) % nHashSize;
            assoc->pNext = table[assoc->nBucket];
            table[assoc->nBucket] = assoc;
            assoc = next;
        }
        m_table = std::move(table);
        m_nHashTableSize = nHashSize;
        return true;
    }

    bool Lookup(const KEY& key, value_type& rValue) const {
        const CAssoc* assoc = GetAssocAt(key);
        if (!assoc)
            return false;
        rValue = assoc->value;
        return true;
    }

    // The value under the key; a missing key is added with a default value first.
    value_type& operator[](const KEY& key) {
        if (CAssoc* assoc = GetAssocAt(key))
            return assoc->value;
        if (m_table.empty())
            m_table.assign(m_nHashTableSize, nullptr);
        const UINT nBucket = HASH{}(key) % m_nHashTableSize;
        CAssoc* assoc = new CAssoc{m_table[nBucket], nBucket, key, value_type()};
        m_table[nBucket] = assoc;
        ++m_nCount;
        return assoc->value;
    }

    void SetAt(const KEY& key, const value_type& newValue) { (*this)[key] = newValue; }

    // False when the key was not there.
    bool RemoveKey(const KEY& key) {
        if (m_table.empty())
            return false;
        CAssoc** link = &m_table[HASH{}(key) % m_nHashTableSize];
        for (; *link; link = &(*link)->pNext) {
            if ((*link)->key == key) {
                CAssoc* assoc = *link;
                *link = assoc->pNext;
                delete assoc;
                --m_nCount;
                return true;
            }
        }
        return false;
    }

    // Removes every key and frees the table; the table size stays.
    void RemoveAll() {
        for (CAssoc* head : m_table) {
            while (head) {
                CAssoc* next = head->pNext;
                delete head;
                head = next;
            }
        }
        m_table.clear();
        m_nCount = 0;
    }

    POSITION GetStartPosition() const { return ToPosition(FirstFrom(0)); }

    // Hands out the key and value at rNextPosition and moves it on; it becomes null
    // after the last association. A null position leaves key and value untouched.
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, value_type& rValue) const {
        const CAssoc* assoc = reinterpret_cast<const CAssoc*>(rNextPosition);
        if (!assoc)
            return;
        rKey = assoc->key;
        rValue = assoc->value;
        rNextPosition = ToPosition(assoc->pNext ? assoc->pNext : FirstFrom(assoc->nBucket + 1));
    }

private:
    struct CAssoc {
        CAssoc* pNext;
        UINT nBucket;
        KEY key;
        value_type value;
    };

    CAssoc* GetAssocAt(const KEY& key) const {
        if (m_table.empty())
            return nullptr;
        for (CAssoc* assoc = m_table[HASH{}(key) % m_nHashTableSize]; assoc; assoc = assoc->pNext) {
            if (assoc->key == key)
                return assoc;
        }
        return nullptr;
    }

    CAssoc* FirstFrom(UINT nBucket) const {
        for (; nBucket < m_table.size(); ++nBucket) {
            if (m_table[nBucket])
                return m_table[nBucket];
        }
        return nullptr;
    }

    static POSITION ToPosition(CAssoc* assoc) { return reinterpret_cast<POSITION>(assoc); }

    std::vector<CAssoc*> m_table;   // empty until the first key or InitHashTable
    UINT m_nHashTableSize = kDefaultHashTableSize;
    int m_nCount = 0;
};
