// What the tests of the session report, its pictures and the print dialog share: the
// save fixture's session model (clients Jane Doe and John Smith, tester Eva Zeller,
// trays "Tray A" and "Tray B", viewer model 0) with the synthetic protocol database
// as the program's point lookup, traces with chosen values, the C locale, and
// PNG files read back with libpng.
#pragma once

#include "app/session/tests/SessionSaveFixture.h"
#include "store/protocol/ProtocolDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace apptest {

// A PNG file as libpng decodes it.
struct DecodedPng {
    bool ok = false;
    int width = 0;
    int height = 0;
    bool rgb = false;   // colour type RGB, 8 bits, no alpha
    int rowBytes = 0;   // decoded pixel bytes per row
    std::vector<std::uint8_t> pixels;   // red, green, blue per pixel, top row first

    // 0xRRGGBB of a pixel.
    unsigned Pixel(int x, int y) const;
};
DecodedPng ReadPng(const std::string& path);

class ReportTest : public SaveSessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A stored trace of viewer 0 with these texts and values: `samples` samples
    // rising to the peak, GridX 10, GridY 100.
    CMeasurementTrace* Trace(const std::string& item, const std::string& point, long pointId, long peak,
                             long hold = 0, long drop = 0, int samples = 40);
    // A trace of the archive session with these texts.
    CMeasurementTrace* ArchiveTrace(const std::string& item, const std::string& point, long peak, long drop);
    // A new viewer model (as a session viewer window's) showing the stored session
    // `sessionId` of the client `clientId`.
    CSessionViewerModel& StoredSessionViewer(long sessionId, long clientId);
    std::string ReadFile(const std::string& path) const;
    // The page of viewer 0 written afresh.
    std::string WriteAndRead();
    // The image file names the page refers to, in order.
    static std::vector<std::string> ImageNames(const std::string& page);

    CProtocolDatabase m_protocol;
};

}  // namespace apptest
