// Record lists: the typed pointer lists the stores keep their records in, with the
// ownership written into the type.
//
//   CRecordList<T>    OWNS its records. ClearList, DeleteItemFromId and the
//                     destructor delete them. Not copyable; moving hands the records
//                     over. Taking a record out (RemoveHead, RemoveTail, GetFromFront,
//                     or GetAt followed by RemoveAt) gives its ownership to the caller.
//                     The operations that would leave records without an owner or
//                     with two (RemoveAll, adding another list's records) are hidden.
//   CBorrowedList<T>  BORROWS records owned elsewhere (usually by a CRecordList that
//                     must outlive it). Nothing in it deletes a record: ClearList only
//                     empties it. Fill it from an owning list with Borrow or AddTail.
//
// Both add to the typed list: ClearList, AddToEnd (append), GetFromFront (removes and
// returns the first record, null when empty) and GetItemFromId (the first record
// whose identifier equals, null when none; a linear walk). A record's identifier is
// read through RecordIdTraits<T>::GetId, by default record.GetId(); specialize the
// traits for a record type that names its identifier otherwise.
#pragma once

#include "platform/base/TypedPtrList.h"

#include <utility>

template<class T>
struct RecordIdTraits {
    static long GetId(const T& record) { return record.GetId(); }
};

// What both kinds of record list share; it never deletes a record either.
template<class T>
class CRecordListBase : public CTypedPtrList<T> {
public:
    void AddToEnd(T* record) { this->AddTail(record); }
    T* GetFromFront() { return this->RemoveHead(); }

    T* GetItemFromId(long id) const {
        POSITION pos = this->GetHeadPosition();
        while (pos) {
            T* record = this->GetNext(pos);
            if (record && RecordIdTraits<T>::GetId(*record) == id)
                return record;
        }
        return nullptr;
    }

    // The position of the first record with that identifier; null when none.
    POSITION FindItemFromId(long id) const {
        POSITION pos = this->GetHeadPosition();
        while (pos) {
            POSITION at = pos;
            T* record = this->GetNext(pos);
            if (record && RecordIdTraits<T>::GetId(*record) == id)
                return at;
        }
        return nullptr;
    }

protected:
    explicit CRecordListBase(int nBlockSize) : CTypedPtrList<T>(nBlockSize) {}
    ~CRecordListBase() override = default;
    CRecordListBase(CRecordListBase&&) noexcept = default;
    CRecordListBase& operator=(CRecordListBase&&) noexcept = default;
};

template<class T>
class CRecordList : public CRecordListBase<T> {
public:
    explicit CRecordList(int nBlockSize = 10) : CRecordListBase<T>(nBlockSize) {}
    ~CRecordList() override { ClearList(); }
    CRecordList(CRecordList&&) noexcept = default;
    CRecordList& operator=(CRecordList&& other) noexcept {
        if (this != &other) {
            ClearList();
            CRecordListBase<T>::operator=(std::move(other));
        }
        return *this;
    }

    // Removes the records one by one from the head and deletes each.
    void ClearList() {
        while (!this->IsEmpty())
            delete this->RemoveHead();
    }

    // Removes the first record with that identifier and deletes it; false when none.
    bool DeleteItemFromId(long id) {
        POSITION pos = this->FindItemFromId(id);
        if (!pos)
            return false;
        T* record = this->GetAt(pos);
        this->RemoveAt(pos);
        delete record;
        return true;
    }

    using CTypedPtrList<T>::AddHead;
    using CTypedPtrList<T>::AddTail;
    // An owning list must not forget its records or share them with another owner.
    void RemoveAll() = delete;
    void AddHead(const CTypedPtrList<T>& newList) = delete;
    void AddTail(const CTypedPtrList<T>& newList) = delete;
};

template<class T>
class CBorrowedList : public CRecordListBase<T> {
public:
    explicit CBorrowedList(int nBlockSize = 10) : CRecordListBase<T>(nBlockSize) {}
    ~CBorrowedList() override = default;
    CBorrowedList(CBorrowedList&&) noexcept = default;
    CBorrowedList& operator=(CBorrowedList&&) noexcept = default;

    // Forgets every record; the records themselves are untouched.
    void ClearList() { this->RemoveAll(); }

    // Empties the list, then borrows every record of the other list in its order.
    void Borrow(const CTypedPtrList<T>& owner) {
        ClearList();
        this->AddTail(owner);
    }
};
