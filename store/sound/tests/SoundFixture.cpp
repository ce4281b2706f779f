/*
 * Builds a protocol database with three points for each sound test, opens the test's data source
 * on it and installs the recording device, and gives helpers that read and write a point's two
 * sound columns in SQL through their own connections. SetUp makes the file before opening it, and
 * TearDown undoes the steps in reverse order, so the device goes before the source closes.
 */
#include "store/sound/tests/SoundFixture.h"

#include "platform/base/Result.h"
#include "store/core/ZLibBlock.h"
#include "testing/DatabaseFixture.h"

#include <cstdio>

namespace tovtest {

namespace {

// Two uppercase digits per byte; `two` holds them plus the terminator. For example, {0x0A, 0xFF}
// gives "0AFF", the same form as SQLite's hex().
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char two[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

// Reads pairs of digits and ignores a trailing odd one: "0A1" gives {0x0A}, and "" gives an empty
// vector.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

std::string SoundFixtureRows() {
    return R"SQL(
INSERT INTO tblImages (IID, ImageCode, ImageName, IsDetailImage, Width, Height, UncompressedSize)
  VALUES (1, 'F', 'Front', 0, 640, 480, 0);
INSERT INTO tblMeridians (MID, MeridianCode, MeridianName) VALUES (1, 'LU', 'Lung');
INSERT INTO tblPoints (PID, IID, SIID, MID, PointCode, ModifierID, SeqOrder, Symmetry, Description, Notes,
                       X, Y, X2, Y2, UncompressedSize, AudioBlob)
  VALUES (1, 1, NULL, 1, '1', 0, 1, 1, 'Zhongfu', NULL, 100, 200, 0, 0, 0, NULL),
         (2, 1, NULL, 1, '2', 0, 2, 1, 'Yunmen', 'Below the clavicle', 110, 190, 0, 0, 0, NULL),
         (3, 1, NULL, 1, '3', 0, 3, 1, 'Tianfu', NULL, 120, 260, 0, 0, NULL, NULL);
)SQL";
}

void SoundStoreTest::SetUp() {
    TovricTest::SetUp();
    MakeDatabase(DatabasePath(), DatabaseKind::Protocol, SoundFixtureRows());
    ASSERT_EQ(m_dataSource.OpenFromFile(DatabasePath()), S_OK);
    m_installed = std::make_unique<ScopedAudioDevice>(m_device);
}

void SoundStoreTest::TearDown() {
    m_installed.reset();
    m_dataSource.Close();
    TovricTest::TearDown();
}

std::string SoundStoreTest::Query(const std::string& sql) const { return QueryScalar(DatabasePath(), sql); }

void SoundStoreTest::Exec(const std::string& sql) const { ExecOnDatabase(DatabasePath(), sql); }

void SoundStoreTest::StoreSound(long pid, const std::vector<std::uint8_t>& bytes) const {
    std::vector<std::uint8_t> block;
    // UncompressedSize takes the raw byte count and AudioBlob the compressed block as an X'..'
    // literal. Three bytes store "UncompressedSize = 3".
    ASSERT_EQ(ZLibCompressBlock(bytes.data(), static_cast<DWORD>(bytes.size()), block), S_OK);
    Exec("UPDATE tblPoints SET UncompressedSize = " + std::to_string(bytes.size()) + ", AudioBlob = X'" +
         Hex(block) + "' WHERE PID = " + std::to_string(pid) + ";");
}

std::string SoundStoreTest::StoredColumns(long pid) const {
    // With the fixture's rows, point 1 reads "0:null" and point 3 reads ":null".
    return Query("SELECT coalesce(UncompressedSize, '') || ':' || coalesce(hex(AudioBlob), 'null') FROM tblPoints "
                 "WHERE PID = " + std::to_string(pid) + ";");
}

std::vector<std::uint8_t> SoundStoreTest::StoredBlob(long pid) const {
    // A NULL AudioBlob gives "" from hex(), and so an empty vector.
    return FromHex(Query("SELECT hex(AudioBlob) FROM tblPoints WHERE PID = " + std::to_string(pid) + ";"));
}

}  // namespace tovtest
