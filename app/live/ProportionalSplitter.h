// CProportionalSplitterWnd: a splitter that keeps its panes at fixed shares of its
// size while it is resized. Panes lie in one row of columns or one column of rows
// (a Qt splitter splits one way); every column but the last has a share of the
// width, every row but the last a share of the height, and the last pane takes the
// rest. CTraceSplitter is the splitter of the active trace view: 7-pixel flat bars
// in the button-face colour.
//
// Contract:
//  - CreateStatic fixes the shape (rows or columns must be 1) and sets every share to
//    0.5; panes are then added with addWidget, first to last.
//  - RecalcLayout (also after every resize), unless suspended: from the last-but-one
//    pane down to the first, a pane with a share gets the truncated size x share; a
//    pane whose share is -1 keeps its size and its share becomes that size divided by
//    the larger of that size and the splitter's size (1.0 when both are 0). The bars
//    count in the splitter's size; the last pane takes what is left.
//  - The user dragging a bar sets the share of the pane before it to -1 and lays the
//    splitter out, so the dragged share is kept on later resizes.
//  - Serialize stores version 1 (int), row count (int), the row shares (row count -
//    1 doubles), column count (int), the column shares (column count - 1 doubles),
//    and loads that back: another version is the archive's badSchema, a short
//    stream its endOfFile, another shape or a share that is neither -1 nor within
//    0..1 its genericException; whatever is refused changes nothing.
#pragma once

#include "platform/base/Archive.h"

#include <QSplitter>

#include <vector>

class CProportionalSplitterWnd : public QSplitter {
    Q_OBJECT
public:
    static constexpr double kUserSized = -1.0;
    static constexpr int kSchema = 1;

    explicit CProportionalSplitterWnd(QWidget* parent = nullptr);

    void CreateStatic(int rows, int columns);
    int GetRowCount() const { return static_cast<int>(m_rowProportions.size()) + 1; }
    int GetColumnCount() const { return static_cast<int>(m_columnProportions.size()) + 1; }

    // Out-of-range indexes are ignored (the last pane has no share).
    void SetColumnProportion(int index, double value);
    void SetRowProportion(int index, double value);
    double GetColumnProportion(int index) const;
    double GetRowProportion(int index) const;

    void SuspendLayout(bool suspend) { m_bSuspended = suspend; }
    void RecalcLayout();

    void Serialize(CArchive& archive);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<double>& Shares() {
        return orientation() == Qt::Horizontal ? m_columnProportions : m_rowProportions;
    }
    void OnSplitterMoved(int handleIndex);

    std::vector<double> m_columnProportions;
    std::vector<double> m_rowProportions;
    bool m_bSuspended = false;
};

class CTraceSplitter : public CProportionalSplitterWnd {
    Q_OBJECT
public:
    static constexpr int kBarWidth = 7;
    explicit CTraceSplitter(QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};
