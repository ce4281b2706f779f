// CTypedPtrList<T>: the typed list of T* with position iteration that the stores
// and views build their lists on.
//
// Contract: the same as CPtrList (positions are nodes and stay valid until their own
// element is removed; null positions and empty lists answer null), typed. The list
// never deletes an element: it only holds pointers. Lists that own their elements
// are CRecordList<T> (RecordList.h), which adds the deletion; CBorrowedList<T> only
// borrows. Iteration:
//     POSITION pos = list.GetHeadPosition();
//     while (pos) { T* p = list.GetNext(pos); ... }
// or a range for loop over the list (do not remove elements while it runs).
#pragma once

#include "platform/base/PtrList.h"

#include <cstddef>
#include <iterator>

template<class T>
class CTypedPtrList {
public:
    explicit CTypedPtrList(int nBlockSize = 10) : m_list(nBlockSize) {}
    virtual ~CTypedPtrList() = default;
    CTypedPtrList(const CTypedPtrList&) = delete;
    CTypedPtrList& operator=(const CTypedPtrList&) = delete;
    CTypedPtrList(CTypedPtrList&&) noexcept = default;
    CTypedPtrList& operator=(CTypedPtrList&&) noexcept = default;

    int GetCount() const { return m_list.GetCount(); }
    int GetSize() const { return m_list.GetSize(); }
    bool IsEmpty() const { return m_list.IsEmpty(); }

    T* GetHead() const { return Cast(m_list.GetHead()); }
    T* GetTail() const { return Cast(m_list.GetTail()); }

    POSITION AddHead(T* newElement) { return m_list.AddHead(Erase(newElement)); }
    POSITION AddTail(T* newElement) { return m_list.AddTail(Erase(newElement)); }
    void AddHead(const CTypedPtrList& newList) { m_list.AddHead(newList.m_list); }
    void AddTail(const CTypedPtrList& newList) { m_list.AddTail(newList.m_list); }

    T* RemoveHead() { return Cast(m_list.RemoveHead()); }
    T* RemoveTail() { return Cast(m_list.RemoveTail()); }
    void RemoveAt(POSITION position) { m_list.RemoveAt(position); }
    void RemoveAll() { m_list.RemoveAll(); }

    POSITION GetHeadPosition() const { return m_list.GetHeadPosition(); }
    POSITION GetTailPosition() const { return m_list.GetTailPosition(); }
    T* GetNext(POSITION& rPosition) const { return Cast(m_list.GetNext(rPosition)); }
    T* GetPrev(POSITION& rPosition) const { return Cast(m_list.GetPrev(rPosition)); }
    T* GetAt(POSITION position) const { return Cast(m_list.GetAt(position)); }
    void SetAt(POSITION position, T* newElement) { m_list.SetAt(position, Erase(newElement)); }

    POSITION InsertBefore(POSITION position, T* newElement) {
        return m_list.InsertBefore(position, Erase(newElement));
    }
    POSITION InsertAfter(POSITION position, T* newElement) {
        return m_list.InsertAfter(position, Erase(newElement));
    }

    POSITION Find(const T* searchValue, POSITION startAfter = nullptr) const {
        return m_list.Find(searchValue, startAfter);
    }
    POSITION FindIndex(int nIndex) const { return m_list.FindIndex(nIndex); }

    // Forward iteration yielding the T* elements, for range for loops.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        const_iterator() = default;
        T* operator*() const { return m_list->GetAt(m_pos); }
        const_iterator& operator++() {
            m_list->GetNext(m_pos);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& other) const { return m_pos == other.m_pos; }

    private:
        friend class CTypedPtrList;
        const_iterator(const CTypedPtrList* list, POSITION pos) : m_list(list), m_pos(pos) {}
        const CTypedPtrList* m_list = nullptr;
        POSITION m_pos = nullptr;
    };
    const_iterator begin() const { return const_iterator(this, GetHeadPosition()); }
    const_iterator end() const { return const_iterator(this, nullptr); }

private:
    static T* Cast(void* p) { return static_cast<T*>(p); }
    static void* Erase(const T* p) { return const_cast<void*>(static_cast<const void*>(p)); }

    CPtrList m_list;
};
