// CAnatomyDib2: an anatomy picture together with the points that lie on it. It
// loads the picture from the protocol database (tblImages, one zlib block of info
// header, colour table and bits) and stores it there, scales it into a window in
// one of three fit modes, converts between window and picture coordinates for
// hit-testing, draws every point as a symbol that shows its display state, erases
// a point by restoring the picture under it, and makes one point blink.
//
// Contract:
//  - The points are borrowed from the protocol database's list of all points
//    (InitImage); the picture never deletes one. Scale and scroll offsets are in
//    window pixels; every product is turned into pixels by dropping the fraction.
//  - The drawing context is a QPainter. On a printer (or a PDF writer) every symbol
//    is an ellipse in the painter's pen and brush, width / 100 across; on the
//    screen the symbols of PointSymbols.h are drawn with their corner 5 pixels
//    left of and above the point, and the painter's device width stands for the
//    window's client width.
//  - Blinking runs on a timer of the user-interface thread (200 ms, 400 ms on a
//    slow machine). A tick asks the animation window to repaint the blinking
//    point's symbol; the window's paint draws the points (DrawPoints or
//    DrawPoint), and each drawing of the animated point shows the next blink
//    frame, 7, 8, 9, 10, 7, ... A tick after the window has gone stops the timer.
//    The views stop the timer (AnimatePoint with null, KillRefreshTimer) before
//    they delete or reload the points; the destructor stops it too.
//  - Loading and saving show their failures (message boxes, OLE DB error records)
//    and return them as codes. Everything is used on the user-interface thread.
#pragma once

#include "platform/base/Types.h"
#include "platform/com/Variant.h"
#include "store/anatomy/Dib.h"
#include "store/anatomy/PointSymbols.h"
#include "store/protocol/AnatomyPoint.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDataSource;
class CProtocolDatabase;
class QTimer;
class QWidget;

// The current row of an editor grid written field by field: what SaveAdoChunk
// needs of the image editor's recordset. Update writes the filled fields to the
// database; CancelUpdate drops them. A writer whose row is written elsewhere keeps
// the defaults.
class IRecordsetFieldWriter {
public:
    virtual ~IRecordsetFieldWriter() = default;
    // Replaces the field's bytes by `bytes`.
    virtual HRESULT AppendChunk(const std::string& field, const std::vector<std::uint8_t>& bytes) = 0;
    virtual HRESULT SetFieldValue(const std::string& field, const VARIANT& value) = 0;
    virtual HRESULT Update() { return S_OK; }
    virtual HRESULT CancelUpdate() { return S_OK; }
};

// The sizes a stored picture may have: Width and Height are 16-bit columns.
inline constexpr int kMaxStoredPictureSide = 32767;

// Fit modes of Render.
inline constexpr int kFitWidth = 0;
inline constexpr int kFitHeight = 1;
inline constexpr int kFitBest = 2;   // the side that leaves the smaller excess

// Whether the machine counts as slow, so that the blinking ticks half as often:
// one with a single processor. SetSlowMachineOverride(0 or 1) fixes the answer,
// -1 asks the machine again.
bool IsSlowMachine();
void SetSlowMachineOverride(int slow);

class CAnatomyDib2 : public CDib {
public:
    CAnatomyDib2();
    ~CAnatomyDib2() override;
    CAnatomyDib2(const CAnatomyDib2&) = delete;
    CAnatomyDib2& operator=(const CAnatomyDib2&) = delete;

    // Loads the stored picture of image `iid` and collects its points from the
    // database's list of all points (also those shown through SIID when it is a
    // detail image). False when no picture was loaded; after a failed load
    // ("Could not load image from database." when `messages`) the picture is
    // empty and the points are as they were.
    bool InitImage(CProtocolDatabase* database, long iid, bool messages);
    // 0 when the row was read (m_bImageLoaded tells whether it had a picture);
    // else the failure, shown.
    HRESULT LoadFromOleDB(CDataSource* source, long iid, bool messages);
    HRESULT LoadFromOleDB(CProtocolDatabase* database, long iid, bool messages);
    // Writes the picture, its name, code and notes into the row of image `iid`.
    HRESULT SaveToOleDB(CDataSource* source, long iid);
    HRESULT SaveToOleDB(CProtocolDatabase* database, long iid);
    // Fills BlobData, UncompressedSize, Width and Height of a grid row and writes
    // the row (Update); "Image successfully saved in database." only once it is
    // written. 1 on success; 0, quietly, when the row refused a field; the
    // failure, shown, when the write failed (the row's changes are dropped either
    // way);
    // E_INVALIDARG, with nothing stored, for a picture whose sides are not 1 to
    // kMaxStoredPictureSide; E_FAIL or the compression code when the picture could
    // not be compressed.
    int SaveAdoChunk(IRecordsetFieldWriter* recordset);

    // Points of the picture (identifiers are PIDs).
    CBorrowedPointList& GetPointList() { return m_pointList; }
    int GetPointCount() const { return m_pointList.GetCount(); }
    bool ContainsPoint(long pid) const { return m_pointList.GetItemFromId(pid) != nullptr; }
    POSITION GetFirstPointPos() const { return m_pointList.GetHeadPosition(); }
    CAnatomyPoint* GetNextPoint(POSITION& position) const { return m_pointList.GetNext(position); }
    // Appends the database's point with that PID when there is one; always 0.
    int AddPoint(long pid);
    // Takes the point off the picture without deleting it; true when it was there.
    bool DeletePoint(long pid);
    void ClearHighlights() { m_pointList.ClearHighlights(); }
    void ClearSelections() { m_pointList.ClearSelections(); }

    // Geometry.
    void SetScrollOffset(int x, int y) { m_nScrollX = x; m_nScrollY = y; }
    float GetScale() const { return m_fScale; }
    void ScalePoint(QPoint& point) const;
    // The point's hit rectangle in window coordinates; untouched for a null point
    // or one not on this picture.
    void GetPointRect(const CAnatomyPoint* point, QRect& rect) const;
    // Whether the window point lies in the point's hit rectangle.
    bool HitTest(const CAnatomyPoint* point, const QPoint& windowPoint) const;

    // Drawing.
    bool Render(QPainter* dc, const QRect& dest, const QRect& src, int fitMode);
    void DrawPoints(QPainter* dc, bool scrollX = true, bool scrollY = true);
    void DrawPoint(QPainter* dc, CAnatomyPoint* point, int fitMode);
    void DrawOnePoint(QPainter* dc, CAnatomyPoint* point, bool scrollX, bool scrollY);
    void ErasePoint(QPainter* dc, CAnatomyPoint* point, int fitMode);

    // Blinking.
    void AnimatePoint(QWidget* window, CAnatomyPoint* point);
    void AnimatePoint(QWidget* window, long pid);
    bool InitTimer();
    void KillRefreshTimer();
    // One tick of the blink timer; `user` must be this picture.
    void HandleTimerMessage(UINT timerId, const void* user);
    bool IsTimerRunning() const { return m_nTimerID != 0; }
    int GetTimerPeriod() const { return m_nTimerPeriod; }

    bool m_bImageLoaded = false;
    std::string m_strCurrentDescription;   // of the point under the mouse, else of the selected one
    std::string m_strCurrentLabel;
    int m_nSymbolOffset = 5;
    int m_nFitMode = kFitBest;
    float m_fScale = 1.0f;
    CProtocolDatabase* m_pDatabase = nullptr;
    int m_nTimerPeriod = 0;   // ms between ticks while the timer runs
    int m_nTimerID = 0;       // 0 when no timer runs
    int m_nFrame = 0;         // next blink frame, 0 to 3
    int m_nFrameCount = 4;
    int m_nFirstFrame = kSymbolFirstBlinkFrame;
    std::int32_t m_nIID = 0;
    std::string m_strImageCode;
    std::string m_strImageName;
    std::string m_strImageNotes;
    std::int32_t m_nUncompressedSize = 0;
    bool m_bDetailImage = false;   // points are placed at their second position
    QPointer<QWidget> m_pAnimationWnd;
    CAnatomyPoint* m_pAnimatedPoint = nullptr;
    int m_nScrollX = 0;
    int m_nScrollY = 0;

protected:
    bool RenderDirect(QPainter* dc, const QRect& dest, const QRect& src, int fitMode);
    // Sets the scale for fitting the picture into `dest` and the fitted size into
    // `out`; an unknown mode or an empty picture leaves the scale and empties `out`.
    float SizeDibRectToWndRect(const QRect& dest, QRect& out, int fitMode);
    // Draws symbol `symbol` with its top-left corner at `corner`; on paper
    // (printSize > 0) the ellipse of that size that stands for every symbol.
    virtual void DrawSymbol(QPainter* dc, int symbol, QPoint corner, int printSize);

private:
    int Scaled(int value) const;
    bool IsOnPicture(const CAnatomyPoint* point) const;
    // The window rectangle of the point's symbol, scrolled as DrawPoint scrolls in `fitMode`.
    QRect SymbolRect(const CAnatomyPoint* point, int fitMode) const;

    CBorrowedPointList m_pointList;
    const std::vector<QImage>& m_symbols;
    std::unique_ptr<QTimer> m_blinkTimer;
};
