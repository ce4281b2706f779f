/*
 * Test helpers for the session report: a libpng decoder that turns a written picture into packed
 * RGB bytes, and a fixture that puts the synthetic protocol database behind the program's point
 * lookup. The fixture builds stored and archive traces with chosen values and opens viewer models
 * of stored sessions. It also reads a written page back, with the image names it links in order.
 * SetUp must run before any trace or page helper, and TearDown undoes the lookup first.
 */
#include "app/session/tests/ReportFixture.h"

#include "app/session/GraphDrawing.h"
#include "app/session/SessionViewerModel.h"
#include "platform/base/Result.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/Regex.h"

#include <png.h>

#include <clocale>
#include <fstream>
#include <sstream>

namespace apptest {

unsigned DecodedPng::Pixel(int x, int y) const {
    // Rows are packed at width*3 bytes, because ReadPng passes a row stride of 0. For width 151,
    // pixel (100, 7) starts at (7*151+100)*3 = 3471.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return (unsigned{pixels[at]} << 16) | (unsigned{pixels[at + 1]} << 8) | pixels[at + 2];
}

DecodedPng ReadPng(const std::string& path) {
    DecodedPng out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // An unreadable file returns ok false with zero sizes and no pixels.
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    // Records the file's own format before asking libpng to convert the output to 8-bit RGB.
    out.rgb = image.format == PNG_FORMAT_RGB;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rowBytes = static_cast<int>(PNG_IMAGE_ROW_STRIDE(image));
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return out;
}

void ReportTest::SetUp() {
    SaveSessionTest::SetUp();
    std::setlocale(LC_ALL, "C");
    tovtest::MakeProtocolFixture(AppFile("protocol.mdb"));
    ASSERT_EQ(m_protocol.OpenDatabase(AppFile("protocol.mdb")), S_OK);
    // The database is opened before it is handed over; TearDown clears the pointer before
    // m_protocol goes away.
    graphdraw::SetProtocolDatabase(&m_protocol);
}

void ReportTest::TearDown() {
    graphdraw::SetProtocolDatabase(nullptr);
    SaveSessionTest::TearDown();
}

CMeasurementTrace* ReportTest::Trace(const std::string& item, const std::string& point, long pointId, long peak,
                                     long hold, long drop, int samples) {
    // The serial is one past the current trace count.
    CMeasurementTrace* trace = AddTrace(item, point, static_cast<unsigned>(Model().GetTraces().GetCount() + 1));
    trace->m_PointID = pointId;
    trace->m_GridX = 10;
    trace->m_GridY = 100;
    for (int i = 0; i < samples; ++i)
        trace->m_Samples.push_back(static_cast<std::int32_t>(peak * (i + 1) / samples));
    trace->m_Peak = peak;
    trace->m_Hold = hold;
    trace->m_Drop = drop;
    return trace;
}

CMeasurementTrace* ReportTest::ArchiveTrace(const std::string& item, const std::string& point, long peak, long drop) {
    auto* trace = new CMeasurementTrace;
    trace->m_ItemString = item;
    trace->m_PointString = point;
    trace->m_Peak = peak;
    trace->m_Drop = drop;
    trace->m_GridX = 10;
    trace->m_GridY = 100;
    trace->m_Samples = {100, 200, 300};
    Model().m_ArchiveTraces.AddToEnd(trace);
    return trace;
}

CSessionViewerModel& ReportTest::StoredSessionViewer(long sessionId, long clientId) {
    CSessionViewerModel* viewer = Model().NewViewerModel();
    auto* session = new CTestSession;
    session->m_SessionID = sessionId;
    session->m_PatientID = clientId;
    viewer->m_Sessions.AddToEnd(session);
    viewer->m_nSelectedSessionId = static_cast<int>(sessionId);
    return *viewer;
}

std::string ReportTest::ReadFile(const std::string& path) const {
    // Binary mode keeps the page's \r\n. A missing file yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ReportTest::WriteAndRead() {
    // EXPECT rather than ASSERT, so a failed write still returns whatever page was there before.
    EXPECT_EQ(Viewer0().WriteSessionReport(), 1);
    return ReadFile(Viewer0().GetReportFileName());
}

std::vector<std::string> ReportTest::ImageNames(const std::string& page) {
    std::vector<std::string> names;
    static const std::regex tag("<img src=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

}  // namespace apptest
