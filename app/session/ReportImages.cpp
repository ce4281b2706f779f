/*
 * Writes the report's trace pictures as PNG files and names them. CGraphHtmlComp builds a
 * picture's name from the viewer, the trace and its archive or partner trace. Its WritePng renders
 * the subclass's Draw into a QImage, turns it into padded BGR rows for EncodePng, and commits the
 * bytes into the image folder. A run-wide map from each name to a hash of what the subclass's
 * Fingerprint covers skips a picture that is unchanged and still in the folder. CBarGraphHtmlComp
 * draws level bars, CXYGraphHtmlComp a time/value graph, and IsReportImageName recognizes the
 * names NameFor makes.
 */
#include "app/session/ReportImages.h"

#include "app/session/GraphDrawing.h"
#include "app/session/HtmlEscape.h"
#include "app/session/PngWriter.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "platform/base/BoundedFile.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "store/session/MeasurementTrace.h"

#include <QPainter>

#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

namespace {

// What each image of this run was written from, by file name. The report is written
// on the user-interface thread only.
std::map<std::string, std::uint64_t>& WrittenImages() {
    // Lives for the run; after ForgetReportImages empties it, every picture is written again.
    static std::map<std::string, std::uint64_t> images;
    return images;
}

// FNV-1a over what a picture is drawn from.
class Hash {
public:
    template <class T>
    Hash& Add(const T& value) {
        return Bytes(&value, sizeof value);
    }
    Hash& AddTrace(const CMeasurementTrace* trace) {
        // The flag adds a byte even for no trace, so a trace that goes away or appears changes the
        // hash.
        Add(trace != nullptr);
        if (!trace)
            return *this;
        Add(trace->m_Peak).Add(trace->m_Hold).Add(trace->m_Drop).Add(trace->m_GridX).Add(trace->m_GridY);
        // Putting the count before the samples keeps a second trace's data from passing for more
        // samples of the first.
        Add(trace->m_Samples.size());
        return Bytes(trace->m_Samples.data(), trace->m_Samples.size() * sizeof(std::int32_t));
    }
    Hash& Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            m_value = (m_value ^ p[i]) * 0x100000001b3ULL;
        return *this;
    }
    std::uint64_t Value() const { return m_value; }

private:
    std::uint64_t m_value = 0xcbf29ce484222325ULL;
};

const CGraphDisplaySettings* Settings(const CSessionViewerModel* viewer) {
    // Null without a viewer or session model; the pictures then draw no graph.
    return viewer && viewer->GetSessionModel() ? &viewer->GetSessionModel()->m_ViewerTraceSettings : nullptr;
}

Hash& AddSettings(Hash& hash, const CGraphDisplaySettings& s) {
    // These are the widths and colours Draw reads, so changing any of them redraws the picture.
    return hash.Add(s.m_nTraceWidth)
        .Add(s.m_nTraceWidthArch)
        .Add(s.m_nTraceWidthRef)
        .Add(s.m_crTrace)
        .Add(s.m_crTraceRef)
        .Add(s.m_crTraceArch)
        .Add(s.m_crBkgnd)
        .Add(s.m_crPeak)
        .Add(s.m_crHold)
        .Add(s.m_crDrop)
        .Add(s.m_crGrid);
}

// The picture as the rows of a bottom-up DIB turned top-down: blue, green, red,
// rows padded to four bytes.
std::vector<unsigned char> BgrRows(const QImage& image) {
    // Width 5 gives 15 bytes of pixels and a stride of 16; the padding byte stays 0 from the
    // vector's initialisation.
    const int stride = PngRowStride(image.width());
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32, as Render makes it, has one QRgb per pixel, and scanline 0 is the top row,
        // the order EncodePng takes.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < image.width(); ++x) {
            row[3 * x] = static_cast<unsigned char>(qBlue(line[x]));
            row[3 * x + 1] = static_cast<unsigned char>(qGreen(line[x]));
            row[3 * x + 2] = static_cast<unsigned char>(qRed(line[x]));
        }
    }
    return pixels;
}

}  // namespace

CGraphHtmlComp::CGraphHtmlComp(CSessionViewerModel* viewer, CMeasurementTrace* trace, int width, int height)
    : m_pViewer(viewer), m_nWidth(width), m_nHeight(height), m_pTrace(trace) {}

CGraphHtmlComp::~CGraphHtmlComp() = default;

const CMeasurementTrace* CGraphHtmlComp::ArchiveTrace() const {
    // Only viewer 0, and only with m_bPrintArchive set, draws the archive partner.
    if (!m_pViewer || !m_pTrace || m_pViewer->GetViewerId() != 0 || !m_pViewer->m_bPrintArchive)
        return nullptr;
    const CSessionModel* model = m_pViewer->GetSessionModel();
    return model ? graphdraw::FindArchiveTrace(*model, *m_pTrace) : nullptr;
}

std::string CGraphHtmlComp::NameFor(const char* kind, bool withArchive) {
    m_strFileName.clear();
    if (!m_pViewer || !m_pTrace)
        return m_strFileName;
    // Viewer 0, run serial 17 and an archive trace give "tracebar_0_17_arch.png" in the image
    // folder. A partner of serial 23 instead gives "tracebar_0_17_23.png"; these are the shapes
    // IsReportImageName accepts.
    m_strFileName = CSessionModel::GetReportImageFolder() + kind + "_" + std::to_string(m_pViewer->GetViewerId()) +
                    "_" + std::to_string(m_pTrace->m_RunSerial.Get());
    if (withArchive)
        m_strFileName += "_arch";
    else if (m_pPartnerTrace)
        m_strFileName += "_" + std::to_string(m_pPartnerTrace->m_RunSerial.Get());
    m_strFileName += ".png";
    return m_strFileName;
}

std::string CGraphHtmlComp::GetImageTag() {
    return "<p><img src=\"" + HtmlEscape(GetImageFileName()) + "\" width=\"" + std::to_string(m_nWidth) + "\" height=\"" +
           std::to_string(m_nHeight) + "\">";
}

QImage CGraphHtmlComp::Render() {
    // At least 1 by 1, so a size of 0 still gives a non-null QImage.
    QImage image(std::max(1, m_nWidth), std::max(1, m_nHeight), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter dc(&image);
    Draw(dc);
    return image;
}

long CGraphHtmlComp::WritePng(const COwnFolder& images) {
    const std::string name = GetImageFileName();
    if (name.empty() || m_nWidth <= 0 || m_nHeight <= 0)
        return ERROR_INVALID_DATA;
    const std::string entry = NameOfPath(name);
    const std::uint64_t fingerprint = Fingerprint();
    auto& written = WrittenImages();
    const auto found = written.find(name);
    // Skipped only when this run wrote the name from the same hash and CheckEntry still succeeds
    // for it; a picture taken out of the folder is written again.
    if (found != written.end() && found->second == fingerprint && images.CheckEntry(entry) == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    // The record goes before the write, so a failed write leaves none that could skip the next
    // try.
    written.erase(name);
    const std::vector<unsigned char> pixels = BgrRows(Render());
    const std::string png = EncodePng(pixels.data(), m_nWidth, m_nHeight);
    // Whole or not at all, but not forced to the disk: a picture is drawn again
    // from the session whenever a report needs it and this run has not written it
    // (after a crash, every one), so syncing each of a report's hundreds of
    // pictures would buy nothing but the wait.
    long err = png.empty() ? ERROR_NOT_ENOUGH_MEMORY : ERROR_SUCCESS;
    // err starts as ERROR_NOT_ENOUGH_MEMORY for an empty encoding, which EncodePng answers for any
    // libpng failure.
    COutputFile file;
    // Each step runs only after the one before succeeded, so the first error is the one returned.
    if (err == ERROR_SUCCESS)
        err = file.Create(images, entry);
    if (err == ERROR_SUCCESS)
        err = file.Write(png);
    if (err == ERROR_SUCCESS)
        err = file.Commit(COutputFile::Durability::Remakeable);
    if (err == ERROR_SUCCESS) {
        written[name] = fingerprint;
        return ERROR_SUCCESS;
    }
    // No half-written picture (the temporary file goes with `file`) and no stale one
    // of ours under the name; what is not the program's own stays.
    CSessionModel::RemoveReportImage(name);
    return err;
}

void ForgetReportImages() { WrittenImages().clear(); }

namespace {

// Takes a number in plain decimal (no sign, no leading zero but "0" itself) off
// the front of `text`.
bool TakeNumber(std::string_view& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // At most 20 digits, the length of the largest 64-bit number, and no leading zero: "07" is
    // refused, "0" is taken.
    if (digits == 0 || digits > 20 || (digits > 1 && text[0] == '0'))
        return false;
    text.remove_prefix(digits);
    return true;
}

bool TakeText(std::string_view& text, std::string_view prefix) {
    // substr stops at the text's end, so a short text just compares unequal.
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

}  // namespace

bool IsReportImageName(std::string_view name) {
    // Bare file names: "tracexy_0_17.png", "tracexy_0_17_23.png" and "tracexy_0_17_arch.png" pass;
    // "tracexy_0_17_.png" and "tracexy_0_017.png" do not.
    if (!TakeText(name, "tracebar_") && !TakeText(name, "tracexy_"))
        return false;
    if (!TakeNumber(name) || !TakeText(name, "_") || !TakeNumber(name))
        return false;
    // A partner's serial, or the archive mark, may follow.
    if (!TakeText(name, "_arch") && TakeText(name, "_") && !TakeNumber(name))
        return false;
    return name == ".png";
}

// --- bar pictures ---------------------------------------------------------------------

const CMeasurementTrace* CBarGraphHtmlComp::SecondTrace() const {
    // The archive trace wins over the partner for the lower bar.
    const CMeasurementTrace* archive = ArchiveTrace();
    return archive ? archive : m_pPartnerTrace;
}

// The name ends in "_arch" when an archive trace exists, else in the partner's serial.
std::string CBarGraphHtmlComp::GetImageFileName() { return NameFor("tracebar", ArchiveTrace() != nullptr); }

std::uint64_t CBarGraphHtmlComp::Fingerprint() const {
    Hash hash;
    // The 'b' here and the X/Y picture's 'x' keep the two kinds apart; the sizes, both traces and
    // the settings are what the bars are drawn from.
    hash.Add('b').Add(m_nWidth).Add(m_nHeight).AddTrace(m_pTrace).AddTrace(SecondTrace());
    if (const CGraphDisplaySettings* settings = Settings(m_pViewer))
        AddSettings(hash, *settings);
    return hash.Value();
}

void CBarGraphHtmlComp::Draw(QPainter& dc) {
    const CGraphDisplaySettings* settings = Settings(m_pViewer);
    const QRect all(0, 0, m_nWidth, m_nHeight);
    dc.fillRect(all, Qt::white);
    // Without settings the picture stays white inside its frame.
    if (settings)
        dc.fillRect(all, QBrush(graphdraw::Color(settings->m_crBkgnd), Qt::DiagCrossPattern));
    DrawGraph(dc);
    dc.setPen(QPen(Qt::black, 1));
    dc.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers width + 1 pixels, so width - 1 puts the frame on the
    // last column and row.
    dc.drawRect(QRect(0, 0, m_nWidth - 1, m_nHeight - 1));
}

void CBarGraphHtmlComp::DrawGraph(QPainter& dc) {
    const CGraphDisplaySettings* settings = Settings(m_pViewer);
    if (!settings || !m_pTrace)
        return;
    const CMeasurementTrace* second = SecondTrace();
    // Height 21 gives half 10: the trace takes rows 0-9 and the second trace rows 10-20.
    const int half = m_nHeight / 2;
    const float width = static_cast<float>(m_nWidth);
    const auto bar = [&](const CMeasurementTrace& trace, int top, int height) {
        graphdraw::LevelBand bands[2];
        // LevelBands may answer fewer than two bands, and empty bands are skipped too.
        const int count = graphdraw::LevelBands(trace, width, *settings, bands);
        for (int i = 0; i < count; ++i)
            if (bands[i].to > bands[i].from)
                dc.fillRect(QRect(bands[i].from, top, bands[i].to - bands[i].from, height),
                            graphdraw::Color(bands[i].color));
    };
    if (!second) {
        bar(*m_pTrace, 0, m_nHeight);
        return;
    }
    bar(*m_pTrace, 0, half);
    bar(*second, half, m_nHeight - half);
    dc.setPen(QPen(Qt::black, 1));
    // Two black lines, the upper bar's last row and the lower bar's first, mark the split.
    dc.drawLine(0, half - 1, m_nWidth - 1, half - 1);
    dc.drawLine(0, half, m_nWidth - 1, half);
}

// --- X/Y pictures -----------------------------------------------------------------------

int CXYGraphHtmlComp::VerticalGridStep(int valueSpan) {
    // The value step between horizontal grid lines grows with the span: a span of 800 gives 50,
    // and 2500 gives 500.
    if (valueSpan <= 250)
        return 20;
    if (valueSpan <= 1000)
        return 50;
    if (valueSpan <= 2000)
        return 200;
    if (valueSpan <= 6000)
        return 500;
    return 1000;
}

std::string CXYGraphHtmlComp::GetImageFileName() { return NameFor("tracexy", ArchiveTrace() != nullptr); }

std::uint64_t CXYGraphHtmlComp::Fingerprint() const {
    Hash hash;
    // The partner, the archive trace and the pen scale all change the X/Y drawing, so all of them
    // go into the hash.
    hash.Add('x').Add(m_nWidth).Add(m_nHeight).Add(m_fPenScale).AddTrace(m_pTrace).AddTrace(m_pPartnerTrace);
    hash.AddTrace(ArchiveTrace());
    if (const CGraphDisplaySettings* settings = Settings(m_pViewer))
        AddSettings(hash, *settings);
    const CSessionModel* model = m_pViewer ? m_pViewer->GetSessionModel() : nullptr;
    // The reference trace counts only while it is shown, the same condition Draw tests first.
    hash.AddTrace(model && model->m_bShowReference ? &model->m_ReferenceTrace : nullptr);
    return hash.Value();
}

void CXYGraphHtmlComp::Draw(QPainter& dc) {
    const CGraphDisplaySettings* settings = Settings(m_pViewer);
    if (!settings || !m_pTrace)
        return;
    // Settings were found, so the viewer and its session model exist.
    const CSessionModel& model = *m_pViewer->GetSessionModel();
    // GridX 3 gives a time span of 300; GridY 100 gives a value span of 1000, with a grid step of
    // 50.
    const int timeSpan = static_cast<int>(m_pTrace->m_GridX * 100);
    const int valueSpan = static_cast<int>(m_pTrace->m_GridY * 10);
    // The edges stand on the last column and row, inside the picture.
    const int w = m_nWidth - 1;
    const int h = m_nHeight - 1;
    // The area's width w is W for DrawGrid and DrawTrace, so their right edge lands on column w.
    const QRect area(0, 0, w, h);
    dc.fillRect(QRect(0, 0, m_nWidth, m_nHeight), graphdraw::Color(settings->m_crBkgnd));
    if (timeSpan <= 0 || valueSpan <= 0)
        return;
    graphdraw::DrawGrid(dc, area, timeSpan, valueSpan, VerticalGridStep(valueSpan), settings->m_crGrid);
    dc.setPen(QPen(Qt::black, 1));
    dc.drawPolyline(QPolygon({QPoint(0, 0), QPoint(0, h), QPoint(w, h), QPoint(w, 0), QPoint(0, 0)}));
    // Wide trace pens stay inside the picture.
    dc.setClipRect(QRect(0, 0, m_nWidth, m_nHeight));
    const auto pen = [&](COLORREF color, int width, Qt::PenStyle style = Qt::SolidLine) {
        return QPen(graphdraw::Color(color), width, style, Qt::FlatCap, Qt::RoundJoin);
    };
    // The order sets what lies on top: the reference, then the archive trace, then the trace, then
    // the partner.
    if (model.m_bShowReference && !model.m_ReferenceTrace.m_Samples.empty())
        graphdraw::DrawTrace(dc, model.m_ReferenceTrace, area, timeSpan, valueSpan,
                             pen(settings->m_crTraceRef, graphdraw::PenWidth(settings->m_nTraceWidthRef, m_fPenScale)));
    if (const CMeasurementTrace* archive = ArchiveTrace())
        graphdraw::DrawTrace(dc, *archive, area, timeSpan, valueSpan,
                             pen(settings->m_crTraceArch, graphdraw::PenWidth(settings->m_nTraceWidthArch, m_fPenScale)));
    graphdraw::DrawTrace(dc, *m_pTrace, area, timeSpan, valueSpan,
                         pen(settings->m_crTrace, graphdraw::PenWidth(settings->m_nTraceWidth, m_fPenScale)));
    // The partner is always a one-pixel dashed line in the trace's colour, unscaled.
    if (m_pPartnerTrace)
        graphdraw::DrawTrace(dc, *m_pPartnerTrace, area, timeSpan, valueSpan,
                             pen(settings->m_crTrace, 1, Qt::DashLine));
}
