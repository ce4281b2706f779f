// Sequential streams: how long binary values travel between the store and the
// database. ISequentialStream is the reading and writing contract (result codes as
// COM gives them: a Read that delivers fewer bytes than asked says S_FALSE, a null
// buffer STG_E_INVALIDPOINTER). CMemoryReadStream hands out a copy of one column
// value of a row and refuses writes. ReadStreamFully drains a stream into memory,
// which is how a value bound from a stream reaches the database.
#pragma once

#include "platform/base/Types.h"
#include "platform/data/DBTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

class ISequentialStream {
public:
    virtual ~ISequentialStream() = default;
    // Copies up to cb bytes into pv; *pcbRead (when given) gets the count.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    // Appends cb bytes from pv; *pcbWritten (when given) gets the count.
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

// A read-only stream over its own copy of a value.
class CMemoryReadStream : public ISequentialStream {
public:
    explicit CMemoryReadStream(std::vector<std::uint8_t> bytes);

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    // Always STG_E_ACCESSDENIED: a value read from a row is not changed through it.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    std::size_t Size() const { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// Reads the stream in chunks of 4096 bytes into `out` until a read brings nothing:
// all of it when `length` is empty, else exactly `length` bytes (a stream that ends
// sooner is an error, E_FAIL). A failing Read's code is returned as it came. No
// error record is set.
HRESULT ReadStreamFully(ISequentialStream& stream, std::vector<std::uint8_t>& out,
                        std::optional<std::size_t> length = std::nullopt);
