/*
 * Sizes the panes of a one-row or one-column QSplitter by shares of its length instead of fixed
 * pixels. Each pane but the last has a share, either a fraction from 0 to 1 or the kUserSized
 * marker; RecalcLayout turns shares into sizes on every resize, and the last pane takes what is
 * left. Dragging a bar marks the pane before it as user sized, and the next layout turns its pixel
 * size back into a fraction, so it keeps its share as the window changes. Serialize writes both
 * share lists and replaces them on load only when the whole read succeeds.
 */
#include "app/live/ProportionalSplitter.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// Indices outside the list read as 0.0.
double ShareAt(const std::vector<double>& shares, int index) {
    return index >= 0 && index < static_cast<int>(shares.size()) ? shares[static_cast<std::size_t>(index)] : 0.0;
}

// Indices outside the list are ignored, so setting a share the splitter lacks does nothing.
void SetShareAt(std::vector<double>& shares, int index, double value) {
    if (index >= 0 && index < static_cast<int>(shares.size()))
        shares[static_cast<std::size_t>(index)] = value;
}

// Accepts the user-sized marker and finite fractions from 0 to 1; NaN and infinities fail
// isfinite.
bool IsValidShare(double value) {
    return value == CProportionalSplitterWnd::kUserSized || (std::isfinite(value) && value >= 0.0 && value <= 1.0);
}

// A flat bar: the button face, no grip or bevel.
class CFlatSplitterHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
    }
};

}  // namespace

CProportionalSplitterWnd::CProportionalSplitterWnd(QWidget* parent) : QSplitter(parent) {
    connect(this, &QSplitter::splitterMoved, this, [this](int /*pos*/, int index) { OnSplitterMoved(index); });
}

// Only one direction may have more than one cell, and rows > 1 makes the splitter vertical. Each
// list holds one share fewer than its cells, all 0.5 at first: CreateStatic(1, 4) gives no row
// shares and three column shares.
void CProportionalSplitterWnd::CreateStatic(int rows, int columns) {
    Q_ASSERT(rows == 1 || columns == 1);
    setOrientation(rows > 1 ? Qt::Vertical : Qt::Horizontal);
    m_rowProportions.assign(static_cast<std::size_t>(std::max(rows, 1) - 1), 0.5);
    m_columnProportions.assign(static_cast<std::size_t>(std::max(columns, 1) - 1), 0.5);
}

void CProportionalSplitterWnd::SetColumnProportion(int index, double value) {
    SetShareAt(m_columnProportions, index, value);
}

void CProportionalSplitterWnd::SetRowProportion(int index, double value) { SetShareAt(m_rowProportions, index, value); }

double CProportionalSplitterWnd::GetColumnProportion(int index) const { return ShareAt(m_columnProportions, index); }

double CProportionalSplitterWnd::GetRowProportion(int index) const { return ShareAt(m_rowProportions, index); }

// QSplitter's first bar is hidden, so a moved bar has index 1 or more; index 0 would map to -1 and
// be ignored.
void CProportionalSplitterWnd::OnSplitterMoved(int handleIndex) {
    // The bar with index i lies before pane i: the pane before it was sized.
    std::vector<double>& shares = Shares();
    SetShareAt(shares, handleIndex - 1, kUserSized);
    RecalcLayout();
}

void CProportionalSplitterWnd::RecalcLayout() {
    const int panes = count();
    if (m_bSuspended || panes == 0)
        return;
    std::vector<double>& shares = Shares();
    const int client = orientation() == Qt::Horizontal ? width() : height();
    QList<int> ideal = sizes();
    // Panes past the end of the share list keep the sizes QSplitter gave them.
    const int sized = std::min(panes - 1, static_cast<int>(shares.size()));
    for (int i = sized - 1; i >= 0; --i) {
        double& share = shares[static_cast<std::size_t>(i)];
        if (share != kUserSized) {
            // A 1000-pixel client and a share of 0.15 give 150 pixels, truncated toward zero.
            ideal[i] = static_cast<int>(client * share);
        } else {
            // The share becomes the pane's size over the larger of that size and the client: 300
            // of 1200 pixels gives 0.25, so a later width of 800 makes it 200; a zero size in a
            // zero client gives 1.0.
            const int larger = std::max(ideal[i], client);
            share = larger == 0 ? 1.0 : static_cast<double>(ideal[i]) / larger;
        }
    }
    // The last pane gets the client minus the bars and the other panes, never below zero: shares
    // 0.15 and 0.7, a 1000-pixel client and 5-pixel bars leave it 1000 - 10 - 850 = 140.
    int used = handleWidth() * (panes - 1);
    for (int i = 0; i < panes - 1; ++i)
        used += ideal[i];
    ideal[panes - 1] = std::max(0, client - used);
    setSizes(ideal);
}

void CProportionalSplitterWnd::resizeEvent(QResizeEvent* event) {
    // The base class resizes first, then the shares are applied to the new length.
    QSplitter::resizeEvent(event);
    RecalcLayout();
}

// Written as the schema, the row count and its shares, then the column count and its shares.
void CProportionalSplitterWnd::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive << static_cast<std::int32_t>(kSchema) << static_cast<std::int32_t>(GetRowCount());
        for (double share : m_rowProportions)
            archive << share;
        archive << static_cast<std::int32_t>(GetColumnCount());
        for (double share : m_columnProportions)
            archive << share;
        return;
    }
    std::int32_t version = 0;
    if (!(archive >> version).Ok())
        return;
    // An archive of another schema is flagged badSchema and nothing more is read.
    if (version != kSchema) {
        archive.SetError(CArchive::badSchema);
        return;
    }
    const auto readShares = [&archive](int expectedCount, std::vector<double>& shares) {
        std::int32_t count = 0;
        if (!(archive >> count).Ok())
            return;
        // Counts must match this splitter's current shape, or the archive is flagged.
        if (count != expectedCount) {
            archive.SetError(CArchive::genericException);
            return;
        }
        shares.resize(static_cast<std::size_t>(count - 1));
        // A share outside the valid range flags the archive, though reading continues.
        for (double& share : shares)
            if ((archive >> share).Ok() && !IsValidShare(share))
                archive.SetError(CArchive::genericException);
    };
    std::vector<double> rows, columns;
    readShares(GetRowCount(), rows);
    readShares(GetColumnCount(), columns);
    // Both lists are replaced together only when every read succeeded, so a failed load keeps the
    // current shares.
    if (!archive.Ok())
        return;
    m_rowProportions = std::move(rows);
    m_columnProportions = std::move(columns);
}

// Every trace splitter uses bars kBarWidth pixels wide.
CTraceSplitter::CTraceSplitter(QWidget* parent) : CProportionalSplitterWnd(parent) { setHandleWidth(kBarWidth); }

// QSplitter calls this for each bar it creates, so every bar is painted flat.
QSplitterHandle* CTraceSplitter::createHandle() { return new CFlatSplitterHandle(orientation(), this); }
