// Fuzz entry for the MAT-file reader: the input is a bank file. A file the reader
// takes must give banks that fit the filters, whose every value reads back and
// whose indexes beyond the bank throw the reader's errors; a failed check aborts.
// Under the sanitizers any read outside the bytes shows.
#include "encoder_server/engine/ZRTMATFile.h"
#include "testing/fuzz/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace {

template <typename F>
bool Throws(F&& f, tagZRTMATFILE_ERROR_CODES expected) {
    try {
        f();
    } catch (tagZRTMATFILE_ERROR_CODES code) {
        return code == expected;
    }
    return false;
}

void CheckBank(const CZRTFilterBank<double>& bank) {
    FUZZ_CHECK(bank.GetDimensionCount() == 2);
    const LONG rows = bank.GetRows();
    const LONG columns = bank.GetColumns();
    FUZZ_CHECK(rows >= 0 && columns >= 0 && columns <= kMATFileMaxBankColumns);
    FUZZ_CHECK(static_cast<long long>(rows) * columns == bank.GetElementCount());
    double sum = 0;
    for (LONG r = 0; r < rows; ++r)
        for (LONG c = 0; c < columns; ++c)
            sum += bank.GetValue(r, c);
    (void)sum;
    FUZZ_CHECK(Throws([&] { bank.GetValue(rows, 0); }, ZRTMATFILE_ERROR_ELEMENT_INDEX));
    FUZZ_CHECK(Throws([&] { bank.GetValue(0, columns); }, ZRTMATFILE_ERROR_ELEMENT_INDEX));
    FUZZ_CHECK(Throws([&] { bank.GetValue(-1, 0); }, ZRTMATFILE_ERROR_ELEMENT_INDEX));
    FUZZ_CHECK(Throws([&] { bank.GetDimension(2); }, ZRTMATFILE_ERROR_DIMENSION_INDEX));
    FUZZ_CHECK(Throws([&] { bank.GetElement(bank.GetElementCount()); }, ZRTMATFILE_ERROR_ELEMENT_INDEX));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CZRTMATFile file;
    const LONG code = file.SetBytes(std::vector<std::uint8_t>(data, data + size));
    FUZZ_CHECK(code == CZRTMATFile::LOAD_OK || code == CZRTMATFile::LOAD_TOO_LARGE ||
               code == CZRTMATFile::LOAD_NOT_A_MAT_FILE || code == CZRTMATFile::LOAD_BAD_VERSION ||
               code == CZRTMATFile::LOAD_MALFORMED);
    FUZZ_CHECK(code == CZRTMATFile::LOAD_OK ? file.GetBytes().size() == size : file.GetBytes().empty());
    static const char* const kNames[] = {"filterbank2k", "filterbankSV256", "filterbankQ2256", "filterbankSVLeg",
                                         "filterbankQX", "filterbankQ2", ""};
    for (const char* name : kNames) {
        CZRTFilterBank<double> bank;
        if (file.FindFilterBank(name, bank)) {
            FUZZ_CHECK(code == CZRTMATFile::LOAD_OK);
            FUZZ_CHECK(bank.GetName() == name);
            CheckBank(bank);
        }
    }
    return 0;
}
