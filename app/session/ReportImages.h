// The pictures of the session report: one small image per trace row, a bar of
// peak, hold and current value (CBarGraphHtmlComp) or a time/value graph
// (CXYGraphHtmlComp), drawn off screen and stored as a PNG file in the report's
// image folder, to which the page refers with an image tag.
//
// Contract:
//  - Image names are "tracebar_" or "tracexy_", the viewer id and the trace's run
//    serial, then "_<serial>" of a partner trace or "_arch" when an archive trace is
//    drawn with it: a trace made after another was deleted never shares its name.
//  - WritePng writes into the image folder as the report holds it, the program's
//    own (COwnFolder): never through a link, nor over a file that is not the
//    program's own (a link, another user's file), which stays as it is.
//  - WritePng rewrites an image only when what it shows changed since it was written
//    in this run (the traces' samples and values, the colours and widths, the size,
//    the reference trace of an X/Y picture); otherwise the file is reused. The file
//    is written under a temporary name and renamed; a failed write leaves no file of
//    the program's own under that name and answers why (a full disk is
//    ERROR_DISK_FULL).
//  - A component draws nothing of a trace whose time or scale is 0.
//  - Colours and widths are the session model's viewer trace settings.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <string_view>

class CMeasurementTrace;
class COwnFolder;
class CSessionViewerModel;
class QPainter;

class CGraphHtmlComp {
public:
    CGraphHtmlComp(CSessionViewerModel* viewer, CMeasurementTrace* trace, int width, int height);
    virtual ~CGraphHtmlComp();
    CGraphHtmlComp(const CGraphHtmlComp&) = delete;
    CGraphHtmlComp& operator=(const CGraphHtmlComp&) = delete;

    // Draws the whole picture into a painter on an image of the component's size.
    virtual void Draw(QPainter& dc) = 0;
    virtual void DrawGraph(QPainter& dc) = 0;
    virtual std::string GetImageFileName() = 0;
    // Into `images`, the report's image folder: ERROR_SUCCESS written or reused,
    // else the Win32 error of the write.
    virtual long WritePng(const COwnFolder& images);
    // "<p><img src=\"%s\" width=\"%d\" height=\"%d\">" with the name and the size.
    std::string GetImageTag();

    // The picture as WritePng stores it, for tests and the preview.
    QImage Render();

    CMeasurementTrace* GetTrace() const { return m_pTrace; }
    void SetPartnerTrace(CMeasurementTrace* partner) { m_pPartnerTrace = partner; }
    CMeasurementTrace* GetPartnerTrace() const { return m_pPartnerTrace; }
    void SetSize(int width, int height) {
        m_nWidth = width;
        m_nHeight = height;
    }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }

protected:
    // The archive trace drawn with the trace: for viewer 0 with print archive on.
    const CMeasurementTrace* ArchiveTrace() const;
    // What the picture shows, as one number; a change asks for a new file.
    virtual std::uint64_t Fingerprint() const = 0;
    std::string NameFor(const char* kind, bool withArchive);

    CSessionViewerModel* m_pViewer;   // not owned
    std::string m_strFileName;
    float m_fPenScale = 1.0f;
    int m_nWidth;
    int m_nHeight;
    CMeasurementTrace* m_pTrace;                    // not owned
    CMeasurementTrace* m_pPartnerTrace = nullptr;   // not owned
};

class CBarGraphHtmlComp final : public CGraphHtmlComp {
public:
    using CGraphHtmlComp::CGraphHtmlComp;
    void Draw(QPainter& dc) override;
    void DrawGraph(QPainter& dc) override;
    std::string GetImageFileName() override;

protected:
    // The second bar: an archive match first, else the partner.
    const CMeasurementTrace* SecondTrace() const;
    std::uint64_t Fingerprint() const override;
};

class CXYGraphHtmlComp final : public CGraphHtmlComp {
public:
    using CGraphHtmlComp::CGraphHtmlComp;
    void Draw(QPainter& dc) override;
    // The picture has no level bar: nothing.
    void DrawGraph(QPainter& /*dc*/) override {}
    std::string GetImageFileName() override;

    // The value step of the grid for a value span S.
    static int VerticalGridStep(int valueSpan);

protected:
    std::uint64_t Fingerprint() const override;
};

// Forgets which images this run wrote (the session model deletes the files).
void ForgetReportImages();

// Whether `name` is one of the names above, exactly as the writer forms it
// ("tracebar_0_12.png", "tracexy_3_7_8.png", "tracebar_0_5_arch.png"; numbers in
// plain decimal): the pictures the session model may take off the disk.
bool IsReportImageName(std::string_view name);
