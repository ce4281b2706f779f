// The part of the MATLAB level-5 MAT-file format that the sample-delay filters
// read their banks from: little-endian files only, uncompressed matrices of
// doubles.
//
// Layout:
//  - a 128-byte header: descriptive text (bytes 0-115), subsystem offset (116-123,
//    ignored), version 0x0100 (124-125) and the endian indicator "IM" (126-127);
//  - data elements from offset 128, each an 8-byte tag (32-bit type, 32-bit byte
//    count) and its data; the next element starts 8 + count bytes later. An
//    element of at most 4 bytes may come in the small form instead: the first
//    tag word holds the byte count in its upper and the type in its lower half,
//    the data are the tag's second word, and the element takes 8 bytes in all
//    (writers use it for short names);
//  - a bank is a matrix element (type 14) whose sub-elements are, in this order,
//    array flags (type 6, 8 bytes, class double, not complex), two dimensions
//    (type 5), name (type 1) and real part (type 9), each padded to a multiple of
//    8 bytes. Other elements and other matrices are passed over.
//
// A bank of R rows and C columns is stored column by column; its row r is read
// bottom-up, from the stored position R * c + (R - 1 - r). A row is the filter of
// one input, its columns the taps.
//
// Every tag and sub-element is checked against the bytes held before it is read:
// SetBytes refuses a file whose elements run past its end or whose banks do not
// hold what their dimensions say, so lookups never read outside the bytes. Index
// errors are thrown as tagZRTMATFILE_ERROR_CODES values.
//
// A CZRTMATFile is not changed after SetBytes; the elements and banks found in it
// point into its bytes and live no longer than it.
#pragma once

#include "encoder_server/core/ZRTBase.h"
#include "platform/com/Unknown.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

enum tagZRTMATFILE_ERROR_CODES : LONG {
    ZRTMATFILE_ERROR_NO_COUNT = 13,          // the data type has no element count
    ZRTMATFILE_ERROR_DIMENSION_INDEX = 14,   // dimension index out of range
    ZRTMATFILE_ERROR_ELEMENT_INDEX = 15,     // element index out of range
};

// MAT-file data types the reader names.
enum : std::uint32_t {
    miINT8 = 1,
    miUINT8 = 2,
    miINT16 = 3,
    miUINT16 = 4,
    miINT32 = 5,
    miUINT32 = 6,
    miSINGLE = 7,
    miDOUBLE = 9,
    miINT64 = 12,
    miUINT64 = 13,
    miMATRIX = 14,
    miCOMPRESSED = 15,
    miUTF8 = 16,
    miUTF16 = 17,
    miUTF32 = 18,
};

inline constexpr std::size_t kMATFileHeaderSize = 128;
inline constexpr std::size_t kMATFileMaxSize = 65536;
// The filters hold at most this many taps; a bank with more columns is refused.
inline constexpr LONG kMATFileMaxBankColumns = 8;

// One tag and its data, inside bytes that are known to hold both.
class CZRTMATFileDataElement {
public:
    // Reads the tag at `data`, in either form; false when the tag or its data
    // would run past `size`, or a small element claims more than 4 bytes.
    bool Parse(const std::uint8_t* data, std::size_t size);
    // The bytes the element takes, tag included: as a top-level element, and as
    // a matrix's sub-element (padded to a multiple of 8).
    std::size_t GetSpan() const;
    std::size_t GetPaddedSpan() const;

    std::uint32_t GetType() const { return m_dwType; }
    std::uint32_t GetSize() const { return m_dwSize; }   // data bytes, without the tag
    const std::uint8_t* GetData() const { return m_pData; }
    // Element count by the type's width; throws ZRTMATFILE_ERROR_NO_COUNT for
    // matrices and compressed elements.
    std::uint32_t GetCount() const;

private:
    std::uint32_t m_dwType = 0;
    std::uint32_t m_dwSize = 0;
    const std::uint8_t* m_pData = nullptr;
    bool m_bSmall = false;
};

template <typename T>
class CZRTMATFileArrayElement;

// A matrix of doubles: the only array kind the banks use.
template <>
class CZRTMATFileArrayElement<double> {
public:
    enum class ParseResult { Ok, NotThisKind, Malformed };

    // Parses a matrix element's data. NotThisKind: it is not a two-dimensional
    // real matrix of doubles stored as doubles; Malformed: a sub-element runs past
    // the element, or the real part does not hold the dimensions' product of
    // doubles.
    ParseResult Parse(const CZRTMATFileDataElement& element);

    std::string_view GetName() const { return m_szName; }
    LONG GetDimensionCount() const { return static_cast<LONG>(m_Dimensions.GetCount()); }
    // Throws ZRTMATFILE_ERROR_DIMENSION_INDEX outside 0 .. count - 1.
    LONG GetDimension(LONG index) const;
    LONG GetElementCount() const { return static_cast<LONG>(m_Real.GetCount()); }
    // Throws ZRTMATFILE_ERROR_ELEMENT_INDEX outside 0 .. count - 1.
    double GetElement(LONG index) const;

private:
    CZRTMATFileDataElement m_Dimensions;
    CZRTMATFileDataElement m_Real;
    std::string_view m_szName;
};

template <typename T>
class CZRTFilterBank;

template <>
class CZRTFilterBank<double> : public CZRTMATFileArrayElement<double> {
public:
    LONG GetRows() const { return GetDimension(0); }
    LONG GetColumns() const { return GetDimension(1); }
    // Row `row` counted from the bottom of the stored matrix; throws
    // ZRTMATFILE_ERROR_ELEMENT_INDEX for a row or column outside the bank.
    double GetValue(LONG row, LONG column) const;
};

class CZRTMATFile : public CZRTBase {
public:
    // Raw load codes of the content checks (the file-reading ones are the loader's).
    enum : LONG {
        LOAD_OK = 0,
        LOAD_TOO_LARGE = 4,
        LOAD_NOT_A_MAT_FILE = 6,    // no "MATLAB" and "MAT-file" in the text
        LOAD_BAD_VERSION = 11,      // not version 0x0100 with "IM"
        LOAD_MALFORMED = 13,        // an element runs past the end, or a bank is unusable
    };

    CZRTMATFile();

    std::string& Dump(std::string& text) const override;

    // Takes the bytes and checks them: LOAD_OK, or the code of the first check
    // that fails, and then nothing is kept. A file shorter than its header is
    // malformed.
    LONG SetBytes(std::vector<std::uint8_t> bytes);
    const std::vector<std::uint8_t>& GetBytes() const { return m_Bytes; }
    // The first bank whose name is exactly `name` (no prefix match).
    bool FindFilterBank(std::string_view name, CZRTFilterBank<double>& bank) const;

private:
    std::vector<std::uint8_t> m_Bytes;
};
