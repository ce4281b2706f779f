// Sample-delay filters and filter banks: a bank written by libmatio, the built-in
// banks, the choice of bank and row, one table of files that must not load, and
// the filter itself.
#include "encoder_server/transport/ZRTFileDevice.h"
#include "encoder_server/core/ZRTLiveCtrl.h"
#include "encoder_server/engine/ZRTMATFile.h"
#include "encoder_server/engine/ZRTSampleDelayAdj.h"
#include "encoder_server/core/ZRTSettings.h"
#include "encoder_server/tools/ZRTMATWriter.h"
#include "testing/TestEnvironment.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef HAVE_MATIO
#include <matio.h>
#endif

namespace {

using Filter = CZRTSampleDelayAdj<float, 8>;
using Bytes = std::vector<std::uint8_t>;

// The loader looks for both words of this header text: the cases "no MATLAB text" and "no MAT-file
// text" overwrite byte 0 and byte 11, the first letters of "MATLAB" and "MAT-file", and both loads
// fail with code 2.
const char* const kDescription = "MATLAB 5.0 MAT-file, written by the filter tests";

// The file is truncated on open, so a shorter byte list never leaves the tail of an earlier,
// longer file behind in the reused path.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Rows of `taps` taps whose first tap tells the row: first + row.
std::vector<std::vector<double>> NumberedRows(int rows, int taps, double first) {
    // Every tap starts at 0.5; only the first tap is then overwritten. For example,
    // NumberedRows(10, 7, 100) gives row 3 the taps {103, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}.
    std::vector<std::vector<double>> out(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(taps), 0.5));
    for (int r = 0; r < rows; ++r)
        out[static_cast<std::size_t>(r)][0] = first + r;
    return out;
}

// The five banks in their built-in sizes, each row numbered: bank b's row r has
// first tap 100 * b + r. The Ostrand2 bank goes under the name the set-up asks for.
Bytes NumberedBanks() {
    // The banks are numbered 1 to 5 in this order, so a set-up's first coefficient shows which
    // bank and row it picked. For example, 205 is row 5 of "filterbankSV256", and 301 is row 1 of
    // "filterbankQ2".
    return WriteMATFile(kDescription, {MakeFilterBank("filterbank2k", NumberedRows(10, 7, 100)),
                                       MakeFilterBank("filterbankSV256", NumberedRows(6, 5, 200)),
                                       MakeFilterBank("filterbankQ2", NumberedRows(2, 3, 300)),
                                       MakeFilterBank("filterbankSVLeg", NumberedRows(2, 3, 400)),
                                       MakeFilterBank("filterbankQX", NumberedRows(2, 3, 500))});
}

// Tests here change a process-wide flag and the process-wide loaded bank, so each test must reload
// what it needs before its first set-up.
class ServerFilter : public tovtest::TovricTest {
protected:
    void TearDown() override {
        // Puts back the first-sample flag that FilterDelaysAndAveragesFromItsFirstSample switches
        // off, so the next test starts from true whatever this one did.
        ZRTInitSDAFiltersWithFirstSample() = true;
        tovtest::TovricTest::TearDown();
    }

    // Loads `bytes` as a bank file: the load's code.
    LONG LoadBytes(const Bytes& bytes) {
        // Every call writes to the same path, so each load replaces the file the previous
        // LoadBytes wrote.
        const std::string path = AppFolder() + "bank.mat";
        WriteBytes(path, bytes);
        return ZRTLoadFilterBank(path.c_str());
    }

    // Feeds the samples one at a time through the same filter, so its history carries over from
    // one call to the next; a second Run continues the first unless the history is reset.
    std::vector<float> Run(Filter& filter, const std::vector<float>& input) {
        std::vector<float> out;
        for (float x : input)
            out.push_back(filter.Filter(x));
        return out;
    }
};

// ---- Banks ----------------------------------------------------------------------

#ifdef HAVE_MATIO
TEST_F(ServerFilter, ABankWrittenByLibmatioBesideOtherMatricesReadsBackBottomUp) {
    const std::string path = AppFolder() + "matio.mat";
    // A Level 5 file, the format WriteMATFile produces too, so the loader reads both by the same
    // path.
    mat_t* mat = Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5);
    ASSERT_NE(mat, nullptr);
    // Stored column by column, top row first: value 10 * stored row + column.
    const int rows = 6, columns = 5;
    std::vector<double> stored;
    // The values are pushed column-major, as a MAT file stores them: stored[c * rows + s] holds 10
    // * s + c.
    for (int c = 0; c < columns; ++c)
        for (int s = 0; s < rows; ++s)
            stored.push_back(10.0 * s + c);
    std::size_t dims[2] = {static_cast<std::size_t>(rows), static_cast<std::size_t>(columns)};
    double other[2] = {7, 8};
    std::size_t otherDims[2] = {1, 2};
    char text[2] = {'a', 'b'};
    std::int32_t counts[2] = {1, 2};
    // Beside the bank, matrices that are not banks: short names (at most 4 bytes)
    // come in the small element form; a text and integers are passed over.
    const struct { const char* name; matio_classes kind; matio_types type; void* data; std::size_t* dims; } vars[] = {
        {"someOtherMatrix", MAT_C_DOUBLE, MAT_T_DOUBLE, other, otherDims},
        {"x", MAT_C_DOUBLE, MAT_T_DOUBLE, other, otherDims},
        {"txt", MAT_C_CHAR, MAT_T_UINT8, text, otherDims},
        {"n", MAT_C_INT32, MAT_T_INT32, counts, otherDims},
        {"filterbankSV256", MAT_C_DOUBLE, MAT_T_DOUBLE, stored.data(), dims},
    };
    for (const auto& v : vars) {
        // Each variable is written, then freed, before the next is created; any failure names the
        // variable that failed.
        matvar_t* var = Mat_VarCreate(v.name, v.kind, v.type, 2, v.dims, v.data, 0);
        ASSERT_NE(var, nullptr) << v.name;
        ASSERT_EQ(Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE), 0) << v.name;
        Mat_VarFree(var);
    }
    // Closing the file finishes it before ZRTLoadFilterBank opens the same path.
    Mat_Close(mat);

    ASSERT_EQ(ZRTLoadFilterBank(path.c_str()), ZRTSDA_OK);
    CZRTFilterBank<double> bank;
    // FindFilterBank matches on name alone, so "x", a 1 x 2 double matrix and no bank, is still
    // found and reports otherDims' 2 columns.
    ASSERT_TRUE(ZRTGetFilterBankFile()->FindFilterBank("x", bank));   // a real matrix of doubles, read too
    EXPECT_EQ(bank.GetColumns(), 2);
    EXPECT_FALSE(ZRTGetFilterBankFile()->FindFilterBank("txt", bank));
    EXPECT_FALSE(ZRTGetFilterBankFile()->FindFilterBank("n", bank));
    ASSERT_TRUE(ZRTGetFilterBankFile()->FindFilterBank("filterbankSV256", bank));
    EXPECT_EQ(bank.GetRows(), rows);
    EXPECT_EQ(bank.GetColumns(), columns);
    // Row r reads back as stored row rows - 1 - r. With 6 rows, r = 0 gives 50 + c and r = 5 gives
    // 0 + c.
    for (LONG r = 0; r < rows; ++r)
        for (LONG c = 0; c < columns; ++c)
            EXPECT_EQ(bank.GetValue(r, c), 10.0 * (rows - 1 - r) + c) << r << "," << c;

    // Physical index 4 of a Solvaris Pro under its own protocol: row 2, 5 taps.
    Filter filter;
    // Row 2 reads back as stored row 6 - 1 - 2 = 3, so tap i is 10 * 3 + i = 30 + i.
    ASSERT_EQ(filter.Setup(ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 4), ZRTSDA_OK);
    ASSERT_EQ(filter.GetTapCount(), 5);
    for (LONG i = 0; i < 5; ++i)
        EXPECT_EQ(filter.GetCoefficient(i), static_cast<float>(30 + i));
}
#endif

TEST_F(ServerFilter, TheBuiltInBanksPassSamplesThrough) {
    // A null path loads the built-in banks and counts as a loaded bank file.
    ASSERT_EQ(ZRTLoadFilterBank(nullptr), ZRTSDA_OK);
    ASSERT_TRUE(ZRTIsFilterBankLoaded());
    const struct { const char* name; LONG rows, columns; } banks[] = {
        {"filterbank2k", 10, 7}, {"filterbankSV256", 6, 5}, {"filterbankQ2256", 2, 3},
        {"filterbankSVLeg", 2, 3}, {"filterbankQX", 2, 3},
    };
    for (const auto& b : banks) {
        CZRTFilterBank<double> bank;
        ASSERT_TRUE(ZRTGetFilterBankFile()->FindFilterBank(b.name, bank)) << b.name;
        EXPECT_EQ(bank.GetRows(), b.rows) << b.name;
        EXPECT_EQ(bank.GetColumns(), b.columns) << b.name;
        // Each built-in row is 1 in column 0 and 0 elsewhere, so any chosen row passes the current
        // sample straight through.
        for (LONG r = 0; r < b.rows; ++r)
            for (LONG c = 0; c < b.columns; ++c)
                EXPECT_EQ(bank.GetValue(r, c), c == 0 ? 1.0 : 0.0) << b.name << " " << r << "," << c;
    }
    CZRTFilterBank<double> bank;
    // Names must match in full: "filterbankQ2" is not found although "filterbankQ2256" starts with
    // it.
    EXPECT_FALSE(ZRTGetFilterBankFile()->FindFilterBank("filterbankQ2", bank));   // no prefix match

    Filter filter;
    ASSERT_EQ(filter.Setup(ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 4), ZRTSDA_OK);
    EXPECT_EQ(filter.GetTapCount(), 5);
    EXPECT_EQ(Run(filter, {3, -1, 7.5f, 2}), (std::vector<float>{3, -1, 7.5f, 2}));

    // Ostrand2 asks for "filterbankQ2", which the built-in banks do not have.
    EXPECT_EQ(filter.Setup(ZRTAPI_ET_OSTRAND2, ZRTAPI_PROT_TESSARON, 0), ZRTSDA_BANK_NOT_FOUND);
    // The not-found code is reported with the text about the bank file, although here it is the
    // bank inside the file that is missing.
    EXPECT_STREQ(ZRTSDAErrorText(ZRTSDA_BANK_NOT_FOUND), "The specified filter bank file could not be found.");
    // A set-up that fails leaves the filter disabled, even though the same filter had been set up
    // before.
    EXPECT_FALSE(filter.IsEnabled());

    // "filterbankSV256" has 6 rows: index 8 of a Solvaris Flex asks for row 6.
    EXPECT_EQ(filter.Setup(ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 4), ZRTSDA_OK);
    // An index past the bank's rows is thrown as a MAT-file error code from inside Setup rather
    // than returned, so callers of Setup need to catch it.
    try {
        filter.Setup(ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_PRO, 8);
        ADD_FAILURE() << "no index error";
    } catch (tagZRTMATFILE_ERROR_CODES code) {
        EXPECT_EQ(code, ZRTMATFILE_ERROR_ELEMENT_INDEX);
    }
    EXPECT_FALSE(filter.IsEnabled());
    // The throw happens before the taps change: the filter keeps the 5 taps of its earlier
    // Solvaris Pro set-up.
    EXPECT_EQ(filter.GetTapCount(), 5);   // the failed set-up changed no taps
}

TEST_F(ServerFilter, ModelProtocolAndIndexChooseBankAndRow) {
    // In the table below, a first tap of 100 * b + r means bank b, row r. For example, Solvaris
    // Pro under its own protocol gives 200 at index 2 and 205 at index 7, and index 8 is refused.
    ASSERT_EQ(LoadBytes(NumberedBanks()), ZRTSDA_OK);
    // first tap 100 * bank + row (banks: 1 2k, 2 SV256, 3 Q2, 4 SVLeg, 5 QX), or a code.
    const struct { LONG model, protocol, index; float firstTap; LONG code; } cases[] = {
        {ZRTAPI_ET_OSTRANDPLUS, ZRTAPI_PROT_TESSARON, 0, 500, 0},
        {ZRTAPI_ET_OSTRANDPLUS, ZRTAPI_PROT_MARBREY, 1, 501, 0},
        {ZRTAPI_ET_OSTRANDPLUS, ZRTAPI_PROT_TESSARON, 2, 0, ZRTSDA_INVALID_PHYSICAL_INDEX},
        {ZRTAPI_ET_OSTRANDPLUS, ZRTAPI_PROT_SOLVARIS_PRO, 0, 0, ZRTSDA_INVALID_PROTOCOL},
        {ZRTAPI_ET_OSTRAND2, ZRTAPI_PROT_MARBREY, 1, 301, 0},
        {ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_TESSARON, 1, 401, 0},
        {ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 1, 101, 0},
        {ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 2, 200, 0},
        {ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 7, 205, 0},
        {ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 8, 0, ZRTSDA_INVALID_PHYSICAL_INDEX},
        {ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_FLEX, 0, 0, ZRTSDA_INVALID_PROTOCOL},
        {ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_MARBREY, 0, 400, 0},
        {ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_PRO, 0, 100, 0},
        {ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_PRO, 7, 205, 0},
        {ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_FLEX, 9, 109, 0},
        {ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_SOLVARIS_FLEX, -1, 0, ZRTSDA_INVALID_PHYSICAL_INDEX},
        {ZRTAPI_ET_SOLVARIS_FLEX, ZRTAPI_PROT_TOLVANE, 0, 0, ZRTSDA_INVALID_PROTOCOL},
        {ZRTAPI_ET_PELVORN3, ZRTAPI_PROT_TESSARON, 0, 0, ZRTSDA_INVALID_ENCODER},
        {ZRTAPI_ET_SOLVARIS_PELVORN, ZRTAPI_PROT_SOLVARIS_PRO, 0, 0, ZRTSDA_INVALID_ENCODER},
    };
    // A fresh filter for each case, so no case inherits the enabled state or taps of the one
    // before.
    for (const auto& c : cases) {
        Filter filter;
        // The code alone decides enabled: zero enables the filter, and any other code leaves it
        // disabled.
        EXPECT_EQ(filter.Setup(c.model, c.protocol, c.index), c.code) << c.model << " " << c.protocol << " " << c.index;
        EXPECT_EQ(filter.IsEnabled(), c.code == 0);
        if (c.code == 0) {
            // On success the filter echoes back the model, protocol and physical index it was set
            // up with.
            EXPECT_EQ(filter.GetCoefficient(0), c.firstTap) << c.model << " " << c.protocol << " " << c.index;
            EXPECT_EQ(filter.GetEncoderModel(), c.model);
            EXPECT_EQ(filter.GetProtocol(), c.protocol);
            EXPECT_EQ(filter.GetPhysicalIndex(), c.index);
        }
    }
    // Codes 7, 8 and 9 each have their own text, while code 4 falls to the fallback text.
    const struct { LONG code; const char* text; } texts[] = {
        {0, "No error."},
        {7, "An invalid or unsupported protocol was specified for use with sample delay adjustment."},
        {8, "An invalid or unsupported encoder was specified for use with sample delay adjustment."},
        {9, "An invalid or unsupported physical channel index was specified for use with sample delay adjustment."},
        {4, "Unkwown"},
    };
    for (const auto& t : texts)
        EXPECT_STREQ(ZRTSDAErrorText(t.code), t.text);
}

// ---- Files that must not load ------------------------------------------------------

Bytes OneBank(int columns) {
    // A one-bank file whose column count varies; the 8- and 9-column cases below bound the columns
    // a bank may have.
    return WriteMATFile(kDescription, {MakeFilterBank("filterbankQX", NumberedRows(2, columns, 1))});
}

// Appends an element of `size` bytes of type miUINT8.
Bytes WithFiller(Bytes bytes, std::uint32_t size) {
    // The tag is two 32-bit words, least significant byte first: type 2, then the byte count.
    for (std::uint32_t v : {2u, size})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    // The data bytes are filled with 0xAB after the tag.
    bytes.resize(bytes.size() + size, 0xAB);
    return bytes;
}

TEST_F(ServerFilter, BadFilesAreRefusedWithTheirCodeAndLeaveNoBankLoaded) {
    // For the size cases, the filler's data length is the target size minus the good file and the
    // 8-byte tag. The total is then exactly 65536 bytes, which loads, or 65537 bytes, which is
    // refused with code 3.
    const Bytes good = OneBank(3);
    // The header ends where the bank's first element tag begins, so offsets within the bank are
    // counted from here.
    const std::size_t bankStart = kMATFileHeaderSize;
    // Codes: 2 for header text that is not found, 3 for a file over 65536 bytes, 5 for an invalid
    // file, and 0 for a good one. A small element holds at most 4 data bytes, so a count of 5 is
    // refused. A header with no element loads.
    const struct {
        const char* what;
        std::function<Bytes()> bytes;
        LONG code;
    } cases[] = {
        {"a file of 65536 bytes", [&] { return WithFiller(good, static_cast<std::uint32_t>(65536 - good.size() - 8)); }, 0},
        {"a file of 65537 bytes", [&] { return WithFiller(good, static_cast<std::uint32_t>(65537 - good.size() - 8)); }, 3},
        {"big-endian", [&] { Bytes b = good; b[126] = 'M'; b[127] = 'I'; return b; }, 5},
        {"another version", [&] { Bytes b = good; b[124] = 0x00; b[125] = 0x02; return b; }, 5},
        {"no MATLAB text", [&] { Bytes b = good; b[0] = 'X'; return b; }, 2},
        {"no MAT-file text", [&] { Bytes b = good; b[11] = '_'; return b; }, 2},
        {"text ended before MATLAB", [&] { Bytes b = good; b[0] = 0; return b; }, 2},
        {"shorter than the header", [&] { return Bytes(good.begin(), good.begin() + 100); }, 5},
        {"a truncated tag", [&] { Bytes b = good; b.insert(b.end(), {14, 0, 0, 0}); return b; }, 5},
        {"a truncated element", [&] { return Bytes(good.begin(), good.end() - 1); }, 5},
        {"a sub-element past its matrix", [&] { Bytes b = good; b[bankStart + 8 + 4] = 0xF0; return b; }, 5},
        {"data that do not fill the dimensions", [&] { Bytes b = good; b[bankStart + 8 + 16 + 8] = 3; return b; }, 5},
        {"a small element", [&] { Bytes b = good; b.insert(b.end(), {2, 0, 2, 0, 'o', 'k', 0, 0}); return b; }, 0},
        {"a small element of 5 bytes", [&] { Bytes b = good; b.insert(b.end(), {2, 0, 5, 0, 1, 2, 3, 4}); return b; }, 5},
        {"a 9-column bank", [&] { return OneBank(9); }, 5},
        {"an 8-column bank", [&] { return OneBank(8); }, 0},
        {"only a header", [&] { return Bytes(good.begin(), good.begin() + 128); }, 0},
    };
    for (const auto& c : cases) {
        // Each case starts from the built-in banks, so a false ZRTIsFilterBankLoaded after a
        // refused file shows that the failed load left no bank loaded.
        ASSERT_EQ(ZRTLoadFilterBank(nullptr), ZRTSDA_OK);
        EXPECT_EQ(LoadBytes(c.bytes()), c.code) << c.what;
        EXPECT_EQ(ZRTIsFilterBankLoaded(), c.code == 0) << c.what;
    }
    EXPECT_STREQ(ZRTSDAErrorText(2), "The filter bank file could not be opened.");
    EXPECT_STREQ(ZRTSDAErrorText(3), "The filter bank file could not be opened.");
    EXPECT_STREQ(ZRTSDAErrorText(5),
                 "The specified filter bank file is either invalid or of an unsupported type or version.");

    // A missing file, and one that another opener holds.
    ASSERT_EQ(ZRTLoadFilterBank(""), ZRTSDA_OK);
    // A path that does not exist fails to open and also leaves nothing loaded.
    EXPECT_EQ(ZRTLoadFilterBank((AppFolder() + "missing.mat").c_str()), ZRTSDA_CANNOT_OPEN);
    EXPECT_FALSE(ZRTIsFilterBankLoaded());
    const std::string held = AppFolder() + "held.mat";
    WriteBytes(held, good);
    // While another CZRTFileDevice holds the file open, the load cannot open it. Once that handle
    // is closed, the same file loads.
    CZRTFileDevice other;
    ASSERT_TRUE(other.Open(held.c_str()));
    EXPECT_EQ(ZRTLoadFilterBank(held.c_str()), ZRTSDA_CANNOT_OPEN);
    EXPECT_FALSE(ZRTIsFilterBankLoaded());
    other.Close();
    EXPECT_EQ(ZRTLoadFilterBank(held.c_str()), ZRTSDA_OK);

    // With nothing loaded a set-up reports it.
    LoadBytes({});
    // The empty file LoadBytes just wrote leaves no bank loaded, so Setup reports that instead of
    // a bank or index code.
    Filter filter;
    EXPECT_EQ(filter.Setup(ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 4), ZRTSDA_NO_FILTER_BANK);
    EXPECT_STREQ(ZRTSDAErrorText(ZRTSDA_NO_FILTER_BANK), "No filter bank file was loaded.");
}

TEST_F(ServerFilter, ALoadWhileOthersSetUpSwapsWholeFiles) {
    const std::string path = AppFolder() + "numbered.mat";
    WriteBytes(path, NumberedBanks());
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    // Sets up a filter in a loop while the main thread keeps swapping the loaded file, to catch a
    // set-up that reads half of one file and half of the other.
    std::thread setter([&] {
        Filter filter;
        while (!stop) {
            // Index 4 of a Solvaris Pro picks row 2 of "filterbankSV256", so the numbered file
            // gives 202 and the built-in banks give 1. Any other value means a mixed or torn bank.
            const LONG code = filter.Setup(ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_SOLVARIS_PRO, 4);
            // Either file, or none while a load runs.
            const bool fine = code == ZRTSDA_NO_FILTER_BANK ||
                              (code == ZRTSDA_OK && (filter.GetCoefficient(0) == 1.0f || filter.GetCoefficient(0) == 202.0f));
            // Counted rather than asserted on the worker thread, and checked on the main thread
            // after join.
            unexpected += fine ? 0 : 1;
        }
    });
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(ZRTLoadFilterBank(i % 2 == 0 ? path.c_str() : nullptr), ZRTSDA_OK);
    stop = true;
    setter.join();
    EXPECT_EQ(unexpected, 0);
}

// ---- The filter -------------------------------------------------------------------------

TEST_F(ServerFilter, FilterDelaysAndAveragesFromItsFirstSample) {
    // "filterbankQX" rows {1, 0} and {0, 1} give identity and a one-step delay. "filterbankSVLeg"
    // row 0 averages four samples, and row 1 doubles the current sample.
    ASSERT_EQ(LoadBytes(WriteMATFile(kDescription,
                                     {MakeFilterBank("filterbankQX", {{1, 0}, {0, 1}}),
                                      MakeFilterBank("filterbankSVLeg", {{0.25, 0.25, 0.25, 0.25}, {2, 0, 0, 0}})})),
              ZRTSDA_OK);
    // With the first-sample flag set, the history is filled with the first input. Without it, the
    // history starts at zero. For example, a one-step delay of {1, 2, 3} gives {1, 1, 2} or {0, 1,
    // 2}, and four taps of 0.25 on ones give 0.25, 0.5, 0.75, 1 from zeros.
    const struct {
        const char* what;
        LONG model, protocol, index;
        bool firstSample;
        std::vector<float> in, out;
    } cases[] = {
        {"identity", ZRTAPI_ET_OSTRANDPLUS, ZRTAPI_PROT_TESSARON, 0, true, {5, -2, 9}, {5, -2, 9}},
        {"one-step delay", ZRTAPI_ET_OSTRANDPLUS, ZRTAPI_PROT_TESSARON, 1, true, {1, 2, 3}, {1, 1, 2}},
        {"one-step delay from zeros", ZRTAPI_ET_OSTRANDPLUS, ZRTAPI_PROT_TESSARON, 1, false, {1, 2, 3}, {0, 1, 2}},
        {"four taps of 0.25", ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_TESSARON, 0, true, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
        {"four taps of 0.25 from zeros", ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_TESSARON, 0, false, {1, 1, 1, 1, 1},
         {0.25f, 0.5f, 0.75f, 1, 1}},
    };
    for (const auto& c : cases) {
        // The flag is read by the filter, so it is set before each Setup and Run pair.
        ZRTInitSDAFiltersWithFirstSample() = c.firstSample;
        Filter filter;
        ASSERT_EQ(filter.Setup(c.model, c.protocol, c.index), ZRTSDA_OK) << c.what;
        EXPECT_EQ(Run(filter, c.in), c.out) << c.what;
        // A reset history starts over the same way.
        filter.ResetHistory();
        // After ResetHistory the same input gives the same output, so a reset starts the history
        // over by the same rule as a fresh filter.
        EXPECT_EQ(Run(filter, c.in), c.out) << c.what << " after a reset";
    }

    // Disabled, and after a failed set-up, samples pass unchanged.
    ZRTInitSDAFiltersWithFirstSample() = true;
    // A filter that was never set up passes samples through unchanged.
    Filter filter;
    EXPECT_EQ(Run(filter, {4, 8}), (std::vector<float>{4, 8}));
    ASSERT_EQ(filter.Setup(ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_TESSARON, 1), ZRTSDA_OK);
    // Index 1 picks row {2, 0, 0, 0}, so the input 4 comes out as 8.
    EXPECT_EQ(Run(filter, {4}), (std::vector<float>{8}));
    EXPECT_EQ(filter.Setup(ZRTAPI_ET_SOLVARIS_PRO, ZRTAPI_PROT_TESSARON, 2), ZRTSDA_INVALID_PHYSICAL_INDEX);
    // The failed set-up for index 2 disabled the filter, so samples pass through again instead of
    // being doubled.
    EXPECT_EQ(Run(filter, {4, 8}), (std::vector<float>{4, 8}));
    filter.Disable();
    EXPECT_FALSE(filter.IsEnabled());
}

}  // namespace
