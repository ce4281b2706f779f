/*
 * Reads a filter-bank MAT-file from disk or from the built-in resource, checks it with
 * CZRTMATFile::SetBytes and publishes it, and maps an encoder model, protocol and physical input
 * to a bank and a row. Reading gives raw codes, the content check adds its own, and ReportedCode
 * folds both into the ZRTSDA_ codes that callers see. The published file sits in a mutex-guarded
 * global that a load clears first and sets only on success.
 */
#include "encoder_server/engine/ZRTSampleDelayAdj.h"

#include "encoder_server/transport/ZRTFileDevice.h"
#include "encoder_server/core/ZRTLiveCtrl.h"
#include "encoder_server/engine/ZRTResources.h"
#include "platform/base/Result.h"

#include <mutex>
#include <new>

namespace {

// Raw codes of reading the bytes; the content checks add CZRTMATFile's.
enum : LONG {
    // These are distinct from CZRTMATFile's content codes 4, 6, 11 and 13, and ReportedCode turns
    // every one of them into ZRTSDA_CANNOT_OPEN.
    RAW_BAD_NAME = 2,
    RAW_NOT_FOUND = 3,
    RAW_SHARING = 5,
    RAW_OPEN_FAILED = 7,
    RAW_SHORT_READ = 8,
    RAW_NO_SIZE = 9,
    RAW_NO_MEMORY = 10,
};

std::mutex g_fileLock;
std::shared_ptr<const CZRTMATFile> g_file;

void Publish(std::shared_ptr<const CZRTMATFile> file) {
    std::lock_guard lock(g_fileLock);
    g_file = std::move(file);
}

LONG ReadBankFile(const char* fileName, std::vector<std::uint8_t>& bytes) {
    CZRTFileDevice file;
    if (!file.OpenWithAccess(fileName, GENERIC_READ)) {
        switch (static_cast<long>(file.GetLastWin32Error())) {
        case ERROR_BAD_PATHNAME:   // a name too long for the system
            return RAW_BAD_NAME;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return RAW_NOT_FOUND;
        case ERROR_SHARING_VIOLATION:
            return RAW_SHARING;
        default:
            return RAW_OPEN_FAILED;
        }
    }
    DWORD size = 0;
    if (!file.BytesAvailable(&size))
        return RAW_NO_SIZE;
    // The size is checked before allocating, so an oversized file costs no memory; its
    // LOAD_TOO_LARGE becomes ZRTSDA_CANNOT_OPEN.
    if (size > kMATFileMaxSize)
        return CZRTMATFile::LOAD_TOO_LARGE;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return RAW_NO_MEMORY;
    }
    // Read may return fewer bytes than asked, so the loop resumes where it stopped. A zero-byte
    // read counts as a short read, because done would otherwise never advance and the loop would
    // not end.
    for (DWORD done = 0; done < size;) {
        DWORD count = size - done;
        if (!file.Read(bytes.data() + done, &count) || count == 0)
            return RAW_SHORT_READ;
        done += count;
    }
    return CZRTMATFile::LOAD_OK;
}

LONG ReadBuiltIn(std::vector<std::uint8_t>& bytes) {
    const std::span<const std::uint8_t> resource = ZRTFindResource("MATFILE", 257);
    if (resource.empty())
        return RAW_NOT_FOUND;
    try {
        bytes.assign(resource.begin(), resource.end());
    } catch (const std::bad_alloc&) {
        return RAW_NO_MEMORY;
    }
    return CZRTMATFile::LOAD_OK;
}

// The numbers 12 and 14 to 18 join LOAD_NOT_A_MAT_FILE as not a MAT-file. Anything unlisted,
// including every raw reading code and LOAD_TOO_LARGE, becomes ZRTSDA_CANNOT_OPEN; for example,
// RAW_SHARING 5 gives 3.
LONG ReportedCode(LONG raw) {
    switch (raw) {
    case CZRTMATFile::LOAD_OK:
        return ZRTSDA_OK;
    case CZRTMATFile::LOAD_NOT_A_MAT_FILE:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
        return ZRTSDA_NOT_A_MAT_FILE;
    case CZRTMATFile::LOAD_BAD_VERSION:
    case CZRTMATFile::LOAD_MALFORMED:
        return ZRTSDA_INVALID_FILE;
    default:
        return ZRTSDA_CANNOT_OPEN;
    }
}

}  // namespace

const char* ZRTSDAErrorText(LONG code) {
    switch (code) {
    case 0: return "No error.";
    case 1: return "No filter bank file was loaded.";
    case 2:
    case 3: return "The filter bank file could not be opened.";
    case 5: return "The specified filter bank file is either invalid or of an unsupported type or version.";
    case 6: return "The specified filter bank file could not be found.";
    case 7: return "An invalid or unsupported protocol was specified for use with sample delay adjustment.";
    case 8: return "An invalid or unsupported encoder was specified for use with sample delay adjustment.";
    case 9: return "An invalid or unsupported physical channel index was specified for use with sample delay adjustment.";
    default: return "Unkwown";
    }
}

LONG ZRTLoadFilterBank(const char* fileName) {
    // The file is cleared first, so set-ups running during the load see no file, and a failed load
    // leaves none published.
    Publish(nullptr);
    std::vector<std::uint8_t> bytes;
    LONG raw = fileName != nullptr && *fileName != '\0' ? ReadBankFile(fileName, bytes) : ReadBuiltIn(bytes);
    std::shared_ptr<CZRTMATFile> file;
    if (raw == CZRTMATFile::LOAD_OK) {
        try {
            file = std::make_shared<CZRTMATFile>();
            // This runs only when reading succeeded; a failing SetBytes or allocation leaves file
            // unpublished.
            raw = file->SetBytes(std::move(bytes));
        } catch (const std::bad_alloc&) {
            raw = RAW_NO_MEMORY;
        }
    }
    const LONG code = ReportedCode(raw);
    if (code == ZRTSDA_OK)
        Publish(std::move(file));
    return code;
}

// Returns a copy taken under the lock, so the caller's snapshot stays valid even if a later load
// clears or replaces g_file.
std::shared_ptr<const CZRTMATFile> ZRTGetFilterBankFile() {
    std::lock_guard lock(g_fileLock);
    return g_file;
}

LONG ZRTSelectFilterBank(LONG model, LONG protocol, LONG physicalIndex, const char** bankName, LONG* row) {
    struct Entry { LONG model; LONG protocol; LONG first; LONG last; const char* bank; LONG rowOffset; };
    // Protocols 2 and 4 (Tessaron, Marbrey) share their entries.
    static constexpr Entry kTable[] = {
        {ZRTAPI_ET_OSTRANDPLUS, ZRTAPI_PROT_TESSARON, 0, 1, "filterbankQX", 0},
        {ZRTAPI_ET_OSTRAND2, ZRTAPI_PROT_TESSARON, 0, 1, "filterbankQ2", 0},
        {ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_TESSARON, 0, 1, "filterbankSVLeg", 0},
        {ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 0, 1, "filterbank2k", 0},
        {ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 2, 7, "filterbankSV256", 2},
        {ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_TESSARON, 0, 1, "filterbankSVLeg", 0},
        {ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_PRO, 0, 1, "filterbank2k", 0},
        {ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_PRO, 2, 9, "filterbankSV256", 2},
        {ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_FLEX, 0, 9, "filterbank2k", 0},
    };
    const LONG lookup = protocol == ZRTAPI_PROT_MARBREY ? ZRTAPI_PROT_TESSARON : protocol;
    bool modelKnown = false;
    bool protocolKnown = false;
    // The first entry matching model, protocol and range wins. modelKnown and protocolKnown record
    // how far a miss got: SOLVARIS_FLEX on protocol SOLVARIS_FLEX with index 10 matches model and
    // protocol but not 0..9, which gives ZRTSDA_INVALID_PHYSICAL_INDEX.
    for (const Entry& e : kTable) {
        if (e.model != model)
            continue;
        modelKnown = true;
        if (e.protocol != lookup)
            continue;
        protocolKnown = true;
        // rowOffset turns the physical index into the bank row. For example, SOLVARIS_PRO on its
        // own protocol with index 5 misses 0..1, falls in 2..7 of filterbankSV256, and reads row 5
        // - 2 = 3.
        if (physicalIndex >= e.first && physicalIndex <= e.last) {
            *bankName = e.bank;
            *row = physicalIndex - e.rowOffset;
            return ZRTSDA_OK;
        }
    }
    return !modelKnown ? ZRTSDA_INVALID_ENCODER : !protocolKnown ? ZRTSDA_INVALID_PROTOCOL : ZRTSDA_INVALID_PHYSICAL_INDEX;
}
