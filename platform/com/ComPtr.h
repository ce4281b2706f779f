// CComPtr<T>: a counted interface pointer. It holds one reference to the object it
// points at (or none when null): constructing from a raw pointer or copying adds a
// reference, destruction and Release() drop it, assignment drops the old reference
// after taking the new one (so self-assignment is safe). Attach takes over a
// reference the caller already owns; Detach hands the reference back to the caller.
// Not thread-safe by itself: one CComPtr belongs to one thread at a time.
#pragma once

#include "platform/base/Result.h"
#include "platform/com/Unknown.h"

#include <cassert>
#include <memory>
#include <utility>

template <class T>
class CComPtr {
public:
    CComPtr() = default;
    CComPtr(T* other) : p(other) {   // NOLINT: implicit as the framework's
        if (p != nullptr)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* other) {
        if (other != nullptr)
            other->AddRef();
        T* old = std::exchange(p, other);
        if (old != nullptr)
            old->Release();
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != std::addressof(other)) {
            Release();
            p = std::exchange(other.p, nullptr);
        }
        return *this;
    }

    void Release() {
        if (T* old = std::exchange(p, nullptr))
            old->Release();
    }
    void Attach(T* other) {
        Release();
        p = other;
    }
    T* Detach() { return std::exchange(p, nullptr); }

    // Asks the object for another interface; `*pp` must be null or is overwritten.
    template <class Q>
    HRESULT QueryInterface(const IID& iid, Q** pp) const {
        if (pp == nullptr)
            return E_POINTER;
        *pp = nullptr;
        if (p == nullptr)
            return E_POINTER;
        void* out = nullptr;
        const HRESULT hr = p->QueryInterface(iid, &out);
        if (SUCCEEDED(hr))
            *pp = static_cast<Q*>(out);
        return hr;
    }

    T* operator->() const { return p; }
    operator T*() const { return p; }   // NOLINT: implicit as the framework's
    // The address of the pointer, for calls that fill it in; the pointer must be null.
    T** operator&() {
        assert(p == nullptr);
        return &p;
    }
    bool operator!() const { return p == nullptr; }

    T* p = nullptr;
};
