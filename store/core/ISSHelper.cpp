/*
 * Keeps the stream's bytes in one block from malloc and realloc that grows by exactly each write's
 * size. Reads copy out from their own offset, so reading never removes or moves written data, and
 * Clear returns the helper to its freshly constructed state.
 */
#include "store/core/ISSHelper.h"

#include "platform/base/Result.h"
#include "platform/data/DBTypes.h"

#include <cstdlib>
#include <cstring>
#include <limits>

CISSHelper::~CISSHelper() { std::free(m_buffer); }

HRESULT CISSHelper::QueryInterface(const IID& iid, void** out) {
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream) {
        *out = this;
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CISSHelper::AddRef() { return ++m_refCount; }

ULONG CISSHelper::Release() { return m_refCount > 0 ? --m_refCount : 0; }

HRESULT CISSHelper::Read(void* destination, ULONG count, ULONG* countRead) {
    if (countRead)
        *countRead = 0;
    if (!destination)
        return STG_E_INVALIDPOINTER;
    if (count == 0)
        return S_OK;
    // At the end, with bytes asked for, nothing is copied and S_FALSE tells the caller the stream
    // is exhausted.
    if (m_readPosition == m_length)
        return S_FALSE;
    const ULONG available = m_length - m_readPosition;
    // Example: length 10, read position 7, count 5 gives n = 3; the position becomes 10 and
    // S_FALSE is returned.
    const ULONG n = count < available ? count : available;
    std::memcpy(destination, m_buffer + m_readPosition, n);
    m_readPosition += n;
    if (countRead)
        *countRead = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT CISSHelper::Write(const void* source, ULONG count, ULONG* countWritten) {
    if (!source)
        return STG_E_INVALIDPOINTER;
    if (countWritten)
        *countWritten = 0;
    if (count == 0)
        return S_OK;
    // Checked before realloc so that m_length + count cannot wrap around ULONG and size the block
    // below the copy that follows.
    if (count > std::numeric_limits<ULONG>::max() - m_length) {
        Clear();
        return E_OUTOFMEMORY;
    }
    auto* grown = static_cast<std::uint8_t*>(std::realloc(m_buffer, m_length + count));
    if (!grown) {
        Clear();
        return E_OUTOFMEMORY;
    }
    m_buffer = grown;
    std::memcpy(m_buffer + m_writePosition, source, count);
    m_writePosition += count;
    m_length += count;
    if (countWritten)
        *countWritten = count;
    return S_OK;
}

void CISSHelper::Clear() {
    std::free(m_buffer);
    m_buffer = nullptr;
    m_length = 0;
    m_refCount = 0;
    m_readPosition = 0;
    m_writePosition = 0;
}
