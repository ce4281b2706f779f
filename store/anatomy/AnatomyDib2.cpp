// CAnatomyDib2: points, geometry, drawing and blinking. Loading and storing the
// picture are in AnatomyDib2Store.cpp.
#include "store/anatomy/AnatomyDib2.h"

#include "store/protocol/ProtocolDatabase.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// -1 means no override, and the processor count decides; 0 or 1 is a fixed answer. It is atomic,
// so it can be read from any thread.
std::atomic<int> g_slowMachine{-1};

// A product turned into pixels: the fraction dropped, and kept inside int.
int Truncate(double value) {
    // Converting NaN, or a double outside the int range, to int is undefined behaviour, so those
    // cases are mapped first. Otherwise the cast truncates toward zero: 3.9 gives 3, and -3.9
    // gives -3.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// A printer device, or a PDF paint engine, counts as printing.
bool IsPrinting(QPainter* dc) {
    if (dc->device() && dc->device()->devType() == QInternal::Printer)
        return true;
    const QPaintEngine* engine = dc->paintEngine();
    return engine && engine->type() == QPaintEngine::Pdf;
}

// A Qt rectangle from edges whose right and bottom lie outside it.
QRect FromEdges(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QSize(right - left, bottom - top)); }

}  // namespace

bool IsSlowMachine() {
    const int slow = g_slowMachine.load();
    if (slow >= 0)
        return slow != 0;
    // hardware_concurrency returns 0 when the count is unknown, and such a machine counts as not
    // slow.
    return std::thread::hardware_concurrency() == 1;
}

// Any negative value clears the override, and any positive value counts as 1: 5 stores 1.
void SetSlowMachineOverride(int slow) { g_slowMachine.store(slow < 0 ? -1 : (slow ? 1 : 0)); }

// m_symbols is a reference to the table returned by PointSymbolImages; nothing is copied.
CAnatomyDib2::CAnatomyDib2() : m_symbols(PointSymbolImages()) {}

CAnatomyDib2::~CAnatomyDib2() {
    // The timer is stopped before it is destroyed, so no tick reaches a picture that is being torn
    // down.
    KillRefreshTimer();
    m_blinkTimer.reset();
    m_pointList.ClearList();
}

// ---------------------------------------------------------------------------
// Points

int CAnatomyDib2::AddPoint(long pid) {
    // An unknown PID or a missing database adds nothing and still returns 0.
    if (m_pDatabase)
        if (CAnatomyPoint* point = m_pDatabase->GetPointFromId(pid))
            m_pointList.AddToEnd(point);
    return 0;
}

bool CAnatomyDib2::DeletePoint(long pid) {
    POSITION position = m_pointList.FindItemFromId(pid);
    if (!position)
        return false;
    m_pointList.RemoveAt(position);
    return true;
}

// Points are compared by address, not by PID, so only the exact object in the list matches.
bool CAnatomyDib2::IsOnPicture(const CAnatomyPoint* point) const {
    if (!point)
        return false;
    for (const CAnatomyPoint* p : m_pointList)
        if (p == point)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Geometry

int CAnatomyDib2::Scaled(int value) const { return Truncate(static_cast<float>(value) * m_fScale); }

void CAnatomyDib2::ScalePoint(QPoint& point) const { point = QPoint(Scaled(point.x()), Scaled(point.y())); }

// For a 400x300 picture in an 800x500 destination, kFitBest compares the excesses: height 200
// against width 400. It fits the height, so the scale is 500/300 ≈ 1.667 and `out` is 666x500.
// m_fScale is kept for every later conversion.
float CAnatomyDib2::SizeDibRectToWndRect(const QRect& dest, QRect& out, int fitMode) {
    const int width = GetWidth();
    const int height = GetHeight();
    if (width <= 0 || height <= 0 || fitMode < kFitWidth || fitMode > kFitBest) {
        out = QRect();
        return m_fScale;
    }
    const int w = dest.width();
    const int h = dest.height();
    if (fitMode == kFitBest)
        fitMode = h - height >= w - width ? kFitWidth : kFitHeight;
    if (fitMode == kFitWidth) {
        m_fScale = static_cast<float>(w) / static_cast<float>(width);
        out = QRect(0, 0, w, Truncate(static_cast<float>(height) * m_fScale));
    } else {
        m_fScale = static_cast<float>(h) / static_cast<float>(height);
        out = QRect(0, 0, Truncate(static_cast<float>(width) * m_fScale), h);
    }
    return m_fScale;
}

void CAnatomyDib2::GetPointRect(const CAnatomyPoint* point, QRect& rect) const {
    if (!IsOnPicture(point))
        return;
    QRect hit;
    point->GetHitRect(hit, m_bDetailImage);
    // Each edge is scaled and truncated separately, so the rectangle ends exactly where the scaled
    // edges fall.
    rect = FromEdges(Scaled(hit.x()) - m_nScrollX, Scaled(hit.y()) - m_nScrollY,
                     Scaled(hit.x() + hit.width()) - m_nScrollX, Scaled(hit.y() + hit.height()) - m_nScrollY);
}

bool CAnatomyDib2::HitTest(const CAnatomyPoint* point, const QPoint& windowPoint) const {
    // The form !(scale > 0) also rejects a NaN scale, which would fail a plain `<= 0` test.
    if (!point || !(m_fScale > 0.0f))
        return false;
    // This reverses the window mapping by adding the scroll offset and dividing by the scale:
    // scale 2, scroll 10 and window x 30 give picture x (30 + 10) / 2 = 20.
    const float inverse = 1.0f / m_fScale;
    const QPoint at(Truncate(static_cast<float>(windowPoint.x() + m_nScrollX) * inverse),
                    Truncate(static_cast<float>(windowPoint.y() + m_nScrollY) * inverse));
    QRect hit;
    point->GetHitRect(hit, m_bDetailImage);
    // The list is searched only for a hit: a view tries every point on each mouse move.
    return hit.contains(at) && IsOnPicture(point);
}

// ---------------------------------------------------------------------------
// Drawing

bool CAnatomyDib2::Render(QPainter* dc, const QRect& dest, const QRect& src, int fitMode) {
    RenderDirect(dc, dest, src, fitMode);
    // The fit mode is stored for the blink timer, whose SymbolRect scrolls in the same way Render
    // does.
    m_nFitMode = fitMode;
    return true;
}

bool CAnatomyDib2::RenderDirect(QPainter* dc, const QRect& dest, const QRect& src, int fitMode) {
    // The scale is set, and the fitted size computed, even when the checks below then draw
    // nothing.
    QRect fitted;
    SizeDibRectToWndRect(dest, fitted, fitMode);
    // An empty rectangle draws nothing (Draw would read zero as "the whole picture").
    if (!dc || dest.isEmpty() || src.isEmpty())
        return false;
    return Draw(dc, dest.x(), dest.y(), dest.width(), dest.height(), src.x(), src.y(), src.width(), src.height(),
                SRCCOPY);
}

void CAnatomyDib2::DrawPoints(QPainter* dc, bool scrollX, bool scrollY) {
    for (CAnatomyPoint* point : m_pointList)
        DrawOnePoint(dc, point, scrollX, scrollY);
}

void CAnatomyDib2::DrawPoint(QPainter* dc, CAnatomyPoint* point, int fitMode) {
    if (!point)
        return;
    // Width-fit scrolls only vertically and height-fit only horizontally; best-fit scrolls both
    // ways.
    DrawOnePoint(dc, point, fitMode != kFitWidth, fitMode != kFitHeight);
}

void CAnatomyDib2::DrawSymbol(QPainter* dc, int symbol, QPoint corner, int printSize) {
    // On paper the ellipse replaces every symbol; on screen an index outside the symbol table
    // draws nothing.
    if (printSize > 0) {
        dc->drawEllipse(QRect(corner, QSize(printSize, printSize)));
        return;
    }
    if (symbol >= 0 && symbol < static_cast<int>(m_symbols.size()))
        dc->drawImage(corner, m_symbols[static_cast<std::size_t>(symbol)]);
}

void CAnatomyDib2::DrawOnePoint(QPainter* dc, CAnatomyPoint* point, bool scrollX, bool scrollY) {
    if (!dc || !point || !dc->device())
        return;
    QPoint position;
    point->GetPosition(position, m_bDetailImage);
    const int x = Scaled(position.x()) - (scrollX ? m_nScrollX : 0);
    const int y = Scaled(position.y()) - (scrollY ? m_nScrollY : 0);
    const bool printing = IsPrinting(dc);
    const int width = dc->device()->width();
    // On screen, the symbol's corner is moved up and left by m_nSymbolOffset; on paper, the
    // ellipse's corner sits on the point itself.
    const QPoint corner = printing ? QPoint(x, y) : QPoint(x - m_nSymbolOffset, y - m_nSymbolOffset);
    // A device 2480 pixels wide gives 24-pixel ellipses; the size is at least 1 on narrow devices.
    const int printSize = printing ? std::max(1, width / 100) : 0;
    // Only points to the right of the device are skipped; those to the left are still drawn.
    if (x > width)
        return;

    // A special point adds kSymbolSpecial to the index of each symbol drawn for it.
    const int special = point->IsSpecialPoint() ? kSymbolSpecial : 0;
    const bool animated = point->m_bAnimated;
    if (animated) {
        if (printing) {
            DrawSymbol(dc, m_nFirstFrame, corner, printSize);
        } else {
            // The frame is forced back into range before use, for example after m_nFrameCount
            // changes.
            if (m_nFrame < 0 || m_nFrame >= m_nFrameCount)
                m_nFrame = 0;
            DrawSymbol(dc, m_nFirstFrame + m_nFrame, corner, 0);
            // Each drawing advances the frame, so with 4 frames successive drawings show first+0,
            // +1, +2, +3, then +0 again.
            if (++m_nFrame >= m_nFrameCount)
                m_nFrame = 0;
        }
    }
    // The category symbols are checked in order, so the meridian symbol wins over protocol, and
    // protocol over branch.
    if (!animated) {
        if (point->m_bMeridian)
            DrawSymbol(dc, kSymbolMeridian + special, corner, printSize);
        else if (point->m_bProtocol)
            DrawSymbol(dc, kSymbolProtocol + special, corner, printSize);
        else if (point->m_bBranch)
            DrawSymbol(dc, kSymbolBranch + special, corner, printSize);
    }
    if (point->m_bSelected) {
        if (!animated)
            DrawSymbol(dc, kSymbolSelected + special, corner, printSize);
        // The selected point's text is filled in only when both strings are empty, so it does not
        // replace a highlighted point's text.
        if (m_strCurrentDescription.empty() && m_strCurrentLabel.empty()) {
            m_strCurrentDescription = point->m_strDescription;
            m_strCurrentLabel = point->m_strAbbrev;
        }
    } else if (point->m_bHighlight) {
        DrawSymbol(dc, kSymbolMouseOver + special, corner, printSize);
        m_strCurrentDescription = point->m_strDescription;
        m_strCurrentLabel = point->m_strAbbrev;
    } else {
        // Each unselected, unhighlighted point that is drawn resets the strings to the selected
        // point's text, or to empty when no point is selected.
        if (!point->m_bProtocol && !animated && !point->m_bMeridian && !point->m_bBranch)
            DrawSymbol(dc, kSymbolNormal + special, corner, printSize);
        const CAnatomyPoint* selected = m_pointList.GetSelectedPoint();
        m_strCurrentDescription = selected ? selected->m_strDescription : std::string();
        m_strCurrentLabel = selected ? selected->m_strAbbrev : std::string();
    }
}

void CAnatomyDib2::ErasePoint(QPainter* dc, CAnatomyPoint* point, int fitMode) {
    if (!dc || !point)
        return;
    const bool scrollX = fitMode != kFitWidth;
    const bool scrollY = fitMode != kFitHeight;
    QRect hit;
    point->GetHitRect(hit, m_bDetailImage);
    const int left = hit.x(), top = hit.y(), right = hit.x() + hit.width(), bottom = hit.y() + hit.height();
    const int dx = scrollX ? m_nScrollX : 0;
    const int dy = scrollY ? m_nScrollY : 0;
    const QRect target = FromEdges(Scaled(left) - dx, Scaled(top) - dy, Scaled(right) - dx, Scaled(bottom) - dy);
    // The picture under the rectangle; bitmaps count source rows from the bottom.
    if (!target.isEmpty() && !hit.isEmpty())
        Draw(dc, target.x(), target.y(), target.width(), target.height(), left, GetHeight() - bottom, hit.width(),
             hit.height(), SRCCOPY);
    // Neighbours whose hit rectangle, grown by 1 pixel, meets the erased point's m_rectHit are
    // drawn again, so their symbols come back over the restored picture.
    for (CAnatomyPoint* other : m_pointList) {
        if (other == point)
            continue;
        QRect near;
        other->GetHitRect(near, m_bDetailImage);
        if (near.adjusted(-1, -1, 1, 1).intersects(point->m_rectHit))
            DrawOnePoint(dc, other, scrollX, scrollY);
    }
}

// ---------------------------------------------------------------------------
// Blinking

QRect CAnatomyDib2::SymbolRect(const CAnatomyPoint* point, int fitMode) const {
    QPoint position;
    point->GetPosition(position, m_bDetailImage);
    const int x = Scaled(position.x()) - (fitMode != kFitWidth ? m_nScrollX : 0);
    const int y = Scaled(position.y()) - (fitMode != kFitHeight ? m_nScrollY : 0);
    // These are the same offsets DrawOnePoint uses on screen, so the repaint covers exactly the
    // blinking symbol.
    return QRect(x - m_nSymbolOffset, y - m_nSymbolOffset, kPointSymbolSize, kPointSymbolSize);
}

void CAnatomyDib2::AnimatePoint(QWidget* window, CAnatomyPoint* point) {
    m_pAnimationWnd = window;
    // A null point passes PID 0 to clear the animated mark in the list.
    m_pointList.SetAnimatedPoint(point ? point->m_nPID : 0);
    if (point) {
        // The pointer is looked up in the list, so a point that is not on this picture gives null,
        // and ticks then repaint nothing.
        m_pAnimatedPoint = m_pointList.GetItemFromId(point->m_nPID);
        InitTimer();
    } else {
        m_pAnimatedPoint = nullptr;
        KillRefreshTimer();
    }
}

void CAnatomyDib2::AnimatePoint(QWidget* window, long pid) { AnimatePoint(window, m_pointList.GetItemFromId(pid)); }

bool CAnatomyDib2::InitTimer() {
    // While the timer runs, a second call only reports success and does not restart the period.
    if (m_nTimerID != 0)
        return true;
    if (!QCoreApplication::instance())
        return false;   // no event loop to tick on
    // The timer is created once. It is the connection's context object, so the connection ends
    // with the timer, and the lambda passes `this` as the `user` that HandleTimerMessage checks.
    if (!m_blinkTimer) {
        m_blinkTimer = std::make_unique<QTimer>();
        m_blinkTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_blinkTimer.get(), &QTimer::timeout, m_blinkTimer.get(),
                         [this] { HandleTimerMessage(static_cast<UINT>(m_nTimerID), this); });
    }
    // The period is chosen anew each time the timer starts, so an override set in between takes
    // effect on the next start.
    m_nTimerPeriod = IsSlowMachine() ? 400 : 200;
    m_blinkTimer->start(m_nTimerPeriod);
    // The Qt timer id doubles as the running flag; it is 0 when the timer failed to start.
    m_nTimerID = m_blinkTimer->isActive() ? m_blinkTimer->timerId() : 0;
    return m_nTimerID != 0;
}

void CAnatomyDib2::KillRefreshTimer() {
    if (m_blinkTimer)
        m_blinkTimer->stop();
    // The id is cleared even when no timer exists, so IsTimerRunning reports false afterwards.
    m_nTimerID = 0;
}

void CAnatomyDib2::HandleTimerMessage(UINT /*timerId*/, const void* user) {
    if (user != this)
        return;
    // m_pAnimationWnd is a QPointer, which becomes null once the widget is deleted, and the timer
    // then stops on the next tick.
    if (!m_pAnimationWnd) {
        KillRefreshTimer();
        return;
    }
    if (m_pAnimatedPoint)
        m_pAnimationWnd->update(SymbolRect(m_pAnimatedPoint, m_nFitMode));
}
