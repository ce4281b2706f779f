/*
 * CMemoryReadStream serves a value it owns from a cursor that only moves forward. ReadStreamFully
 * pulls any ISequentialStream into a vector through one 4096-byte buffer on the stack, stopping
 * when a read brings nothing or a requested length is reached.
 */
#include "platform/data/SequentialStream.h"

#include "platform/base/Result.h"

#include <algorithm>
#include <cstring>
#include <utility>

CMemoryReadStream::CMemoryReadStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

HRESULT CMemoryReadStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead)
        *pcbRead = 0;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    if (cb == 0)
        return S_OK;
    // m_position only ever advances by n, so it never passes the size and the subtraction cannot
    // wrap: with 10 bytes left and cb 4096, n is 10 and the answer is S_FALSE.
    const std::size_t n = std::min<std::size_t>(cb, m_bytes.size() - m_position);
    if (n > 0)
        std::memcpy(pv, m_bytes.data() + m_position, n);
    m_position += n;
    if (pcbRead)
        *pcbRead = static_cast<ULONG>(n);
    return n == cb ? S_OK : S_FALSE;
}

HRESULT CMemoryReadStream::Write(const void*, ULONG, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    return STG_E_ACCESSDENIED;
}

HRESULT ReadStreamFully(ISequentialStream& stream, std::vector<std::uint8_t>& out,
                        std::optional<std::size_t> length) {
    constexpr std::size_t kChunk = 4096;
    out.clear();
    if (length)
        out.reserve(*length);  // one allocation, not a doubling per few chunks
    std::uint8_t chunk[kChunk];
    for (;;) {
        std::size_t want = kChunk;
        if (length) {
            if (out.size() == *length)
                return S_OK;
            want = std::min(kChunk, *length - out.size());
        }
        ULONG got = 0;
        const HRESULT hr = stream.Read(chunk, static_cast<ULONG>(want), &got);
        if (FAILED(hr))
            return hr;
        // A stream that reports more bytes than it was asked for is held to the request, so
        // nothing past the chunk is appended.
        got = std::min<ULONG>(got, static_cast<ULONG>(want));
        out.insert(out.end(), chunk, chunk + got);
        // A short read should mean the end, but a slow source may deliver in
        // pieces: only a read that brings nothing ends the value.
        if (got == 0) {
            if (length && out.size() != *length)
                return E_FAIL;
            return S_OK;
        }
    }
}
