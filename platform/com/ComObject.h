// The IUnknown part of a simple object of ours: it derives from the interfaces it
// offers, answers IUnknown and their IIDs, counts its holders atomically and
// deletes itself at the last Release (the contract in Unknown.h).
//
//     class CThing final : public ComObject<CThing, ComInterface<IThing, IID_IThing>,
//                                           ComInterface<IOther, IID_IOther>> { ... };
//
// Each ComInterface names a base to derive from and the IIDs answered with a
// pointer to that base. IID_IUnknown is answered with the first one, so it is the
// same pointer for every request. Create is the class-object helper: it makes one
// object and queries it for `riid`; the object is gone again when that fails.
#pragma once

#include "platform/base/Result.h"
#include "platform/com/Unknown.h"

#include <atomic>
#include <new>

template <class Base, const IID&... Iids>
struct ComInterface {
    using Type = Base;
    static bool Answers(const IID& riid) { return ((riid == Iids) || ...); }
};

template <class Derived, class First, class... Rest>
class ComObject : public First::Type, public Rest::Type... {
public:
    static HRESULT Create(const IID& riid, void** ppv) {
        auto* object = new (std::nothrow) Derived;
        if (object == nullptr)
            return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }

    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || First::Answers(riid))
            *ppv = static_cast<typename First::Type*>(this);
        else
            (void)((Rest::Answers(riid) && (*ppv = static_cast<typename Rest::Type*>(this)) != nullptr) || ...);
        if (*ppv == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    ~ComObject() override = default;

private:
    std::atomic<ULONG> m_refs{1};
};
