// Sample-delay adjustment: the inputs of one encoder are sampled at slightly
// different moments, and a short FIR filter per channel moves each input's
// samples to the common moment. The taps depend on the encoder model, the
// protocol and the physical input, and come from filter banks in a MAT-file
// (ZRTMATFile.h): the built-in resource "MATFILE" 257 or a file a client loads.
//
// Module-wide state, shared by every live object of the process: the loaded
// MAT-file and with it the bank-loaded flag. A load clears it first and publishes
// the new file only when the whole of it checked out, as an immutable snapshot:
// a set-up running during a load sees either the old file or none, never half of
// one. The filters copy their taps, so filtering never touches the file.
//
// Result codes of loading and set-up (ZRTSDAErrorText gives their texts):
//  0 no error; 1 no bank loaded; 2 not a MAT-file; 3 the file could not be opened
//  or read (missing, held by another opener, larger than 65,536 bytes); 5 invalid
//  or unsupported (big-endian, another version, truncated or malformed elements, a
//  bank of more than 8 columns); 6 bank not found; 7 protocol, 8 encoder model,
//  9 physical index not supported.
#pragma once

#include "encoder_server/core/ZRTBase.h"
#include "encoder_server/engine/ZRTMATFile.h"
#include "encoder_server/core/ZRTSettings.h"
#include "platform/com/Unknown.h"

#include <algorithm>
#include <memory>
#include <string>

enum : LONG {
    ZRTSDA_OK = 0,
    ZRTSDA_NO_FILTER_BANK = 1,
    ZRTSDA_NOT_A_MAT_FILE = 2,
    ZRTSDA_CANNOT_OPEN = 3,
    ZRTSDA_INVALID_FILE = 5,
    ZRTSDA_BANK_NOT_FOUND = 6,
    ZRTSDA_INVALID_PROTOCOL = 7,
    ZRTSDA_INVALID_ENCODER = 8,
    ZRTSDA_INVALID_PHYSICAL_INDEX = 9,
};

// The text of a loading or set-up result code.
const char* ZRTSDAErrorText(LONG code);

// Loads the filter banks from the MAT-file `fileName`, or from the built-in
// resource when the name is null or empty. The file is opened read-only and held
// exclusively while it is read. A failed load leaves no bank loaded.
LONG ZRTLoadFilterBank(const char* fileName);
// The loaded MAT-file; null when no load has succeeded since the last one began.
std::shared_ptr<const CZRTMATFile> ZRTGetFilterBankFile();
inline bool ZRTIsFilterBankLoaded() { return ZRTGetFilterBankFile() != nullptr; }

// The bank and row that the model, protocol and physical index use: 0, or
// ZRTSDA_INVALID_PROTOCOL, _ENCODER or _PHYSICAL_INDEX.
LONG ZRTSelectFilterBank(LONG model, LONG protocol, LONG physicalIndex, const char** bankName, LONG* row);

// One channel's filter: at most N taps of type T, history newest first.
template <typename T, int N>
class CZRTSampleDelayAdj : public CZRTBase {
public:
    CZRTSampleDelayAdj() : CZRTBase("CZRTSampleDelayAdj") {}

    std::string& Dump(std::string& text) const override {
        DumpBegin(text);
        DumpMember(text, &m_bEnabled, "T_BOOL", "m_bEnabled", m_bEnabled ? "1" : "0");
        DumpMember(text, &m_bPrimed, "T_BOOL", "m_bPrimed", m_bPrimed ? "1" : "0");
        DumpMember(text, &m_liTaps, "T_LONG", "m_liTaps", std::to_string(m_liTaps));
        DumpMember(text, &m_liProtocol, "T_LONG", "m_liProtocol", std::to_string(m_liProtocol));
        DumpMember(text, &m_liEncoderModel, "T_LONG", "m_liEncoderModel", std::to_string(m_liEncoderModel));
        DumpMember(text, &m_liPhysicalIndex, "T_LONG", "m_liPhysicalIndex", std::to_string(m_liPhysicalIndex));
        DumpEnd(text);
        return text;
    }

    // Takes the taps for the model, protocol and physical index from the loaded
    // banks and enables the filter: a result code. On any failure the filter is
    // left disabled with its history reset. A row beyond the bank throws the
    // reader's tagZRTMATFILE_ERROR_CODES value.
    LONG Setup(LONG model, LONG protocol, LONG physicalIndex) {
        m_bEnabled = false;
        ResetHistory();
        const std::shared_ptr<const CZRTMATFile> file = ZRTGetFilterBankFile();
        if (file == nullptr)
            return ZRTSDA_NO_FILTER_BANK;
        const char* bankName = nullptr;
        LONG row = 0;
        if (const LONG code = ZRTSelectFilterBank(model, protocol, physicalIndex, &bankName, &row); code != ZRTSDA_OK)
            return code;
        CZRTFilterBank<double> bank;
        if (!file->FindFilterBank(bankName, bank))
            return ZRTSDA_BANK_NOT_FOUND;
        const LONG taps = bank.GetColumns();
        if (taps > N)   // the loader refuses such banks; kept for a filter of fewer taps
            return ZRTSDA_INVALID_FILE;
        T coefficients[N] = {};
        for (LONG i = 0; i < taps; ++i)
            coefficients[i] = static_cast<T>(bank.GetValue(row, i));
        std::copy(coefficients, coefficients + N, m_Coefficients);
        m_liTaps = taps;
        m_liProtocol = protocol;
        m_liEncoderModel = model;
        m_liPhysicalIndex = physicalIndex;
        m_bEnabled = true;
        return ZRTSDA_OK;
    }

    // Runs once per stored sample on the worker thread: no allocation, no lock.
    T Filter(T x) {
        if (!m_bEnabled)
            return x;
        if (!m_bPrimed) {
            std::fill(m_History, m_History + N, x);
            m_bPrimed = true;
        }
        for (LONG k = m_liTaps - 1; k >= 1; --k)
            m_History[k] = m_History[k - 1];
        m_History[0] = x;
        T sum = 0;
        for (LONG i = 0; i < m_liTaps; ++i)
            sum += m_Coefficients[i] * m_History[i];
        return sum;
    }

    // With "Init SDA Filters with first sample it receives." on, the history is
    // filled from the next sample; otherwise it starts from zeros.
    void ResetHistory() {
        if (ZRTInitSDAFiltersWithFirstSample()) {
            m_bPrimed = false;
        } else {
            std::fill(m_History, m_History + N, T{});
            m_bPrimed = true;
        }
    }

    bool IsEnabled() const { return m_bEnabled; }
    void Disable() { m_bEnabled = false; }
    LONG GetTapCount() const { return m_liTaps; }
    T GetCoefficient(LONG index) const { return m_Coefficients[index]; }
    LONG GetProtocol() const { return m_liProtocol; }
    LONG GetEncoderModel() const { return m_liEncoderModel; }
    LONG GetPhysicalIndex() const { return m_liPhysicalIndex; }

private:
    bool m_bEnabled = false;
    bool m_bPrimed = false;
    LONG m_liTaps = N;
    LONG m_liProtocol = -1;
    LONG m_liEncoderModel = -1;
    LONG m_liPhysicalIndex = -1;
    T m_Coefficients[N] = {};
    T m_History[N] = {};
};
