/*
 * Checks and reads MAT-file bytes held in memory. SetBytes keeps a buffer only after its header
 * text, version and byte-order bytes match and every top-level element parses. FindFilterBank
 * walks the kept bytes again for a bank with a given name. Both go through ForEachBank, which cuts
 * the bytes after the header into data elements and tries to read each matrix as a two-dimensional
 * real double array. Parsed elements keep a pointer into the scanned buffer, and all multi-byte
 * values are read little-endian.
 */
#include "encoder_server/engine/ZRTMATFile.h"

#include <bit>
#include <cstring>
#include <string>

namespace {

// Assembles four bytes least significant first, whatever the host's byte order: bytes 01 02 00 00
// give 0x201.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t ReadU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(ReadU32(p)) | static_cast<std::uint64_t>(ReadU32(p + 4)) << 32;
}

constexpr std::size_t kTagSize = 8;

// Rounds up to the next multiple of 8, the alignment of long-form element data: 13 gives 16, and
// 16 stays 16.
std::size_t Padded(std::uint32_t size) { return (static_cast<std::size_t>(size) + 7) & ~std::size_t{7}; }

enum class Walk { Done, Malformed, Stopped };

constexpr std::uint32_t kDoubleClass = 6;           // mxDOUBLE_CLASS
constexpr std::uint32_t kComplexFlag = 0x0800;

// Array flags of a real matrix of class double: 8 bytes, the class in the low
// byte of the first word.
bool IsRealDoubleMatrix(const CZRTMATFileDataElement& flags) {
    if (flags.GetSize() != 8)
        return false;
    const std::uint32_t word = ReadU32(flags.GetData());
    return (word & 0xFF) == kDoubleClass && (word & kComplexFlag) == 0;
}

// Walks the elements after the header and hands each matrix that has a bank's
// sub-elements to `visit`, which answers true to stop. Malformed: an element or a
// matrix's sub-element runs past the bytes, or a bank's data does not fit it.
template <typename Visit>
Walk ForEachBank(const std::vector<std::uint8_t>& bytes, Visit&& visit) {
    // The scan starts past the fixed header. Each pass either returns or moves the offset by a
    // span of at least the 8-byte tag, so the loop always ends.
    std::size_t offset = kMATFileHeaderSize;
    while (offset < bytes.size()) {
        CZRTMATFileDataElement element;
        // The parse is given only the bytes left, so an element that claims more bytes than remain
        // fails here.
        if (!element.Parse(bytes.data() + offset, bytes.size() - offset))
            return Walk::Malformed;
        if (element.GetType() == miMATRIX) {
            CZRTFilterBank<double> bank;
            switch (bank.Parse(element)) {
            case CZRTFilterBank<double>::ParseResult::Malformed:
                return Walk::Malformed;
            case CZRTFilterBank<double>::ParseResult::Ok:
                if (visit(bank))
                    return Walk::Stopped;
                break;
            case CZRTFilterBank<double>::ParseResult::NotThisKind:
                break;
            }
        }
        offset += element.GetSpan();
    }
    return Walk::Done;
}

}  // namespace

// ---- Data elements ------------------------------------------------------------------

bool CZRTMATFileDataElement::Parse(const std::uint8_t* data, std::size_t size) {
    if (size < kTagSize)
        return false;
    const std::uint32_t first = ReadU32(data);
    // For example, a first word of 0x00040005 holds 4 data bytes of type 5 in the four bytes after
    // it. A count above 4 cannot fit there and is refused.
    if (first >> 16 != 0) {   // the small form: count and type share the first word
        const std::uint32_t count = first >> 16;
        if (count > 4)
            return false;
        m_dwType = first & 0xFFFF;
        m_dwSize = count;
        m_pData = data + 4;
        m_bSmall = true;
        return true;
    }
    const std::uint32_t count = ReadU32(data + 4);
    // The count is compared with the bytes after the tag, so no addition can overflow. A zero
    // count is accepted.
    if (count > size - kTagSize)
        return false;
    m_dwType = first;
    m_dwSize = count;
    m_pData = data + kTagSize;
    m_bSmall = false;
    return true;
}

// Top-level elements step by this unpadded span; sub-elements step by GetPaddedSpan. With 13 data
// bytes that is 21 here and 24 there.
std::size_t CZRTMATFileDataElement::GetSpan() const { return m_bSmall ? kTagSize : kTagSize + m_dwSize; }

std::size_t CZRTMATFileDataElement::GetPaddedSpan() const {
    return m_bSmall ? kTagSize : kTagSize + Padded(m_dwSize);
}

// Turns the byte count into an item count by the width of the type. Types not listed count one
// item per byte.
std::uint32_t CZRTMATFileDataElement::GetCount() const {
    switch (m_dwType) {
    case miINT16:
    case miUINT16:
    case miUTF16:
        return m_dwSize / 2;
    case miINT32:
    case miUINT32:
    case miSINGLE:
    case miUTF32:
        return m_dwSize / 4;
    case miDOUBLE:
    case miINT64:
    case miUINT64:
        return m_dwSize / 8;
    case miMATRIX:
    case miCOMPRESSED:
        // A matrix or compressed element holds other elements rather than items, so asking for its
        // count throws an error code.
        throw ZRTMATFILE_ERROR_NO_COUNT;
    default:
        return m_dwSize;
    }
}

// ---- Matrices and banks -------------------------------------------------------------

CZRTMATFileArrayElement<double>::ParseResult CZRTMATFileArrayElement<double>::Parse(
    const CZRTMATFileDataElement& element) {
    const std::uint8_t* data = element.GetData();
    const std::size_t size = element.GetSize();
    std::size_t offset = 0;
    CZRTMATFileDataElement sub[4];
    const std::uint32_t expected[4] = {miUINT32, miINT32, miINT8, miDOUBLE};
    // The sub-elements must come as flags, dimensions, name and real data. A wrong type, or a
    // class that is not real double, means some other kind of matrix, which the walk skips. Bytes
    // that run out mean a malformed file.
    for (int i = 0; i < 4; ++i) {
        // The padding of the previous sub-element can carry the offset past size, so it is checked
        // before the subtraction.
        if (offset > size || !sub[i].Parse(data + offset, size - offset))
            return ParseResult::Malformed;
        if (sub[i].GetType() != expected[i])
            return ParseResult::NotThisKind;
        offset += sub[i].GetPaddedSpan();
        if (i == 0 && !IsRealDoubleMatrix(sub[0]))
            return ParseResult::NotThisKind;
    }
    if (sub[1].GetSize() != 8)   // two dimensions
        return ParseResult::NotThisKind;
    const auto rows = static_cast<std::int32_t>(ReadU32(sub[1].GetData()));
    const auto columns = static_cast<std::int32_t>(ReadU32(sub[1].GetData() + 4));
    // For example, 3 rows by 4 columns need 12 doubles, that is 96 bytes of real data. Any other
    // count makes the file malformed; it is not skipped.
    if (rows < 0 || columns < 0 || sub[3].GetSize() % 8 != 0 ||
        static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns) != sub[3].GetCount())
        return ParseResult::Malformed;
    const auto* name = reinterpret_cast<const char*>(sub[2].GetData());
    // The name ends at its first zero byte or at the end of the element, whichever comes first.
    m_szName = std::string_view(name, ::strnlen(name, sub[2].GetSize()));
    m_Dimensions = sub[1];
    m_Real = sub[3];
    return ParseResult::Ok;
}

LONG CZRTMATFileArrayElement<double>::GetDimension(LONG index) const {
    if (index < 0 || index >= GetDimensionCount())
        throw ZRTMATFILE_ERROR_DIMENSION_INDEX;
    return static_cast<LONG>(ReadU32(m_Dimensions.GetData() + 4 * static_cast<std::size_t>(index)));
}

double CZRTMATFileArrayElement<double>::GetElement(LONG index) const {
    if (index < 0 || index >= GetElementCount())
        throw ZRTMATFILE_ERROR_ELEMENT_INDEX;
    return std::bit_cast<double>(ReadU64(m_Real.GetData() + 8 * static_cast<std::size_t>(index)));
}

double CZRTFilterBank<double>::GetValue(LONG row, LONG column) const {
    const LONG rows = GetRows();
    if (row < 0 || row >= rows || column < 0 || column >= GetColumns())
        throw ZRTMATFILE_ERROR_ELEMENT_INDEX;
    // Values are stored column by column, with rows counted from the bottom. With 3 rows, row 0 of
    // column 1 reads element 3*1+2 = 5.
    return GetElement(rows * column + (rows - 1 - row));
}

// ---- The file -----------------------------------------------------------------------

CZRTMATFile::CZRTMATFile() : CZRTBase("CZRTMATFile") {}

std::string& CZRTMATFile::Dump(std::string& text) const {
    DumpBegin(text);
    DumpMember(text, &m_Bytes, "T_DWORD", "m_dwSize", std::to_string(m_Bytes.size()));
    DumpEnd(text);
    return text;
}

LONG CZRTMATFile::SetBytes(std::vector<std::uint8_t> bytes) {
    // Cleared first so that any failed load leaves no bytes behind.
    m_Bytes.clear();
    if (bytes.size() > kMATFileMaxSize)
        return LOAD_TOO_LARGE;
    if (bytes.size() < kMATFileHeaderSize)
        return LOAD_MALFORMED;
    // The text is read as the C string it is meant to be: up to its first zero.
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    // Only the first 116 bytes are header text, and both words must appear in them.
    const std::string_view description(text, ::strnlen(text, 116));
    if (description.find("MATLAB") == std::string_view::npos || description.find("MAT-file") == std::string_view::npos)
        return LOAD_NOT_A_MAT_FILE;
    // These are version 0x0100 stored low byte first and the endian indicator IM, which mark a
    // little-endian file, the only byte order ReadU32 reads.
    if (bytes[124] != 0x00 || bytes[125] != 0x01 || bytes[126] != 'I' || bytes[127] != 'M')
        return LOAD_BAD_VERSION;
    // The visitor stops the walk at a bank wider than kMATFileMaxBankColumns. A stopped walk is
    // refused as malformed, just like a broken one.
    const Walk walk = ForEachBank(bytes, [](const CZRTFilterBank<double>& bank) {
        return bank.GetColumns() > kMATFileMaxBankColumns;
    });
    if (walk != Walk::Done)
        return LOAD_MALFORMED;
    m_Bytes = std::move(bytes);
    return LOAD_OK;
}

bool CZRTMATFile::FindFilterBank(std::string_view name, CZRTFilterBank<double>& bank) const {
    if (m_Bytes.empty())
        return false;
    // Each call walks from the start and takes the first bank whose name matches exactly. The bank
    // copied out points into m_Bytes, so it holds only until the next SetBytes.
    return ForEachBank(m_Bytes, [&](const CZRTFilterBank<double>& found) {
               if (found.GetName() != name)
                   return false;
               bank = found;
               return true;
           }) == Walk::Stopped;
}
