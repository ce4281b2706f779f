// RefCountImpl_T<T>: adds a reference count to T. The count starts at 0; AddRef and
// Release return the new count, and the Release that brings it to 0 deletes the
// object, so it must have been created with new. Releasing an object whose count is
// already 0 is a caller error. The count is not copied and not thread-safe: parts
// are created, shared and dropped on the user-interface thread.
#pragma once

#include "platform/base/Types.h"

#include <cassert>
#include <type_traits>

template <class T>
class RefCountImpl_T : public T {
    static_assert(std::has_virtual_destructor_v<T>,
                  "Release deletes through this class; T needs a virtual destructor");

public:
    using T::T;
    RefCountImpl_T() = default;
    RefCountImpl_T(const RefCountImpl_T&) = delete;
    RefCountImpl_T& operator=(const RefCountImpl_T&) = delete;

    UINT AddRef() { return ++m_refCount; }

    UINT Release() {
        assert(m_refCount > 0);
        const UINT count = --m_refCount;
        if (count == 0) {
            delete this;
        }
        return count;
    }

    UINT GetRefCount() const { return m_refCount; }

protected:
    ~RefCountImpl_T() override = default;

private:
    UINT m_refCount = 0;
};
