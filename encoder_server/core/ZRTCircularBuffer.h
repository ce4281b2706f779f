// CCircularBuffer: a fixed-size ring of values, oldest first.
//
// Contract:
//  - Push on a full ring overwrites the oldest value, counts it lost and sets the
//    overflow flag; it answers whether nothing was overwritten. A caller that must
//    not lose values checks GetFree first (the TCP transport does).
//  - Pop and PopMany take the oldest values; a pop clears the overflow flag and the
//    lost count. PopMany with more than is held takes what is held, tells how many
//    in n and answers false.
//  - Resize (re)allocates only when the size changes, and always empties the ring;
//    a ring that was never given a size takes nothing.
// No locks: one owner on one thread.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

template <typename T>
class CCircularBuffer {
public:
    std::size_t GetSize() const { return m_data.size(); }
    std::size_t GetCount() const { return m_count; }
    std::size_t GetFree() const { return m_data.size() - m_count; }
    std::size_t GetLost() const { return m_lost; }
    bool IsOverflowed() const { return m_bOverflow; }

    bool Resize(std::size_t size) {
        if (size != m_data.size()) {
            try {
                std::vector<T>(size).swap(m_data);
            } catch (const std::bad_alloc&) {
                m_data.clear();
                Clear();
                return false;
            }
        }
        Clear();
        return true;
    }

    void Clear() {
        m_read = m_write = m_count = m_lost = 0;
        m_bOverflow = false;
    }

    bool Push(const T& value) {
        if (m_data.empty())
            return false;
        const bool full = m_count >= m_data.size();
        m_data[m_write] = value;
        m_write = (m_write + 1) % m_data.size();
        if (full) {
            ++m_lost;
            m_bOverflow = true;
            m_read = m_write;
        } else {
            ++m_count;
        }
        return !full;
    }

    bool PushMany(const T* values, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            Push(values[i]);
        return m_lost == 0;
    }

    bool Pop(T* value) {
        if (m_count == 0)
            return false;
        *value = m_data[m_read];
        m_read = (m_read + 1) % m_data.size();
        --m_count;
        m_bOverflow = false;
        m_lost = 0;
        return true;
    }

    bool PopMany(T* out, std::size_t* n) {
        const bool enough = *n <= m_count;
        if (!enough)
            *n = m_count;
        for (std::size_t i = 0; i < *n; ++i)
            Pop(&out[i]);
        return enough;
    }

private:
    std::vector<T> m_data;
    std::size_t m_read = 0;
    std::size_t m_write = 0;
    std::size_t m_count = 0;
    std::size_t m_lost = 0;
    bool m_bOverflow = false;
};
