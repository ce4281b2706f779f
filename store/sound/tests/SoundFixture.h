// A protocol database with three points for the point-sound player's tests and
// for the tests of the programs that play point sounds:
//
//   point 1  no sound (UncompressedSize 0, no AudioBlob)
//   point 2  no sound (UncompressedSize 0, no AudioBlob)
//   point 3  no sound (UncompressedSize NULL)
//
// The test's sounds go to a recording device (m_device) instead of a sound card.
#pragma once

#include "platform/data/DataSource.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/RecordingAudioDevice.h"
#include "store/sound/OleDbWave.h"
#include "testing/TestEnvironment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovtest {

std::string SoundFixtureRows();

// A player of the test's own; the process-wide one would outlive the test's folders.
class CTestWave : public COleDbWave {
public:
    CTestWave() = default;
};

class SoundStoreTest : public TovricTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string DatabasePath() const { return AppFile("protocol.mdb"); }
    std::string Query(const std::string& sql) const;
    void Exec(const std::string& sql) const;

    // Stores `bytes` as the point's sound behind the player's back, compressed
    // and sized as the player stores them.
    void StoreSound(long pid, const std::vector<std::uint8_t>& bytes) const;
    // The point's two sound columns as stored: UncompressedSize as text ("" for
    // NULL) and AudioBlob in hexadecimal.
    std::string StoredColumns(long pid) const;
    // The point's AudioBlob bytes.
    std::vector<std::uint8_t> StoredBlob(long pid) const;

    CDataSource m_dataSource;
    CRecordingAudioDevice m_device;

private:
    std::unique_ptr<ScopedAudioDevice> m_installed;
};

}  // namespace tovtest
