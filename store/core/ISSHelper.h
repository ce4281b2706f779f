// CISSHelper: a growable in-memory sequential stream through which every long binary
// column (point sounds, anatomy images, trace samples) is read and written. Writes
// append at the end; reads go forward from the start, independently of writes. The
// object lives on the caller's stack or inside the caller's object: its reference
// count only answers the interface's calls and never deletes it.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/data/SequentialStream.h"

#include <cstdint>

class CISSHelper : public ISequentialStream {
public:
    CISSHelper() = default;
    ~CISSHelper() override;
    CISSHelper(const CISSHelper&) = delete;
    CISSHelper& operator=(const CISSHelper&) = delete;

    // IUnknown and ISequentialStream answer with the object itself; anything else
    // with E_NOINTERFACE and a null pointer.
    HRESULT QueryInterface(const IID& iid, void** out);
    ULONG AddRef();
    ULONG Release();

    // S_OK when all `count` bytes came, S_FALSE when fewer (also at the end).
    HRESULT Read(void* destination, ULONG count, ULONG* countRead) override;
    // S_OK, or E_OUTOFMEMORY (the helper is then empty).
    HRESULT Write(const void* source, ULONG count, ULONG* countWritten) override;
    // Frees the block and sets every member, the reference count too, to 0.
    void Clear();

    const std::uint8_t* Data() const { return m_buffer; }
    ULONG Length() const { return m_length; }

    std::uint8_t* m_buffer = nullptr;
    ULONG m_length = 0;
    ULONG m_refCount = 0;
    ULONG m_readPosition = 0;
    ULONG m_writePosition = 0;   // always m_length
};
