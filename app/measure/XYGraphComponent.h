// CXYGraphComponent: one stored trace of a session viewer as a time/value graph -
// background, grid, the session's reference trace, the matching archive trace, the
// trace, and while the view draws a left/right pair the partner trace dotted - with
// a narrow level bar of peak, hold and current value left of the graph ("R" at
// X - 10, "L" at X - 20). The graph view places it (origin, size 180 by 100) and sets
// the partner while it draws a pair; CXYGraphWidget shows one component on its own.
//
// Contract:
//  - Time span T = GridX x 100 and value span S = GridY x 10 are taken from the trace
//    at construction. With T or S of 0 nothing is drawn.
//  - A sample i stands at (X + trunc(5i x W / T), Y + H - trunc(value x H / S));
//    drawing after the grid is clipped to the rectangle.
//  - Draw does not write the value texts; DrawValueText does (black when printing).
//  - The component never changes the trace, the viewer model or the settings.
#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QWidget>

class CGraphDisplaySettings;
class CMeasurementTrace;
class CSessionViewerModel;
class QPainter;

class CXYGraphComponent {
public:
    CXYGraphComponent(CSessionViewerModel* viewer, const CGraphDisplaySettings* settings, CMeasurementTrace* trace);
    virtual ~CXYGraphComponent();
    CXYGraphComponent(const CXYGraphComponent&) = delete;
    CXYGraphComponent& operator=(const CXYGraphComponent&) = delete;

    virtual void Draw(QPainter& dc);
    // The level bar of the trace, or of the partner trace.
    virtual void DrawLevelBar(QPainter& dc, const CMeasurementTrace& trace, bool partner);
    virtual void DrawValueText(QPainter& dc, bool printing);

    void SetOrigin(QPoint origin) { m_origin = origin; }
    void SetSize(QSize size) { m_size = size; }
    QPoint GetOrigin() const { return m_origin; }
    QSize GetSize() const { return m_size; }
    void SetPartnerTrace(CMeasurementTrace* partner) { m_pPartnerTrace = partner; }
    CMeasurementTrace* GetTrace() const { return m_pTrace; }

    // The value step of the grid for a value span S.
    static int VerticalGridStep(int valueSpan);

private:
    CSessionViewerModel* m_pViewer;             // not owned
    const CGraphDisplaySettings* m_pSettings;   // not owned
    CMeasurementTrace* m_pTrace;                // not owned
    QFont m_valueFont;
    QFont m_semiboldFont;
    QPoint m_origin;
    QSize m_size{180, 100};
    int m_nTimeSpan;
    int m_nValueSpan;
    float m_fPenScale = 1.0f;
    int m_nHorzGridStep = 100;
    int m_nVertGridStep = 100;
    CMeasurementTrace* m_pPartnerTrace = nullptr;   // not owned
};

// A widget that shows one X/Y graph with room for its level bars, for the viewer's
// "XY Graphs" tab or anywhere a single graph is wanted.
class CXYGraphWidget : public QWidget {
public:
    CXYGraphWidget(CSessionViewerModel* viewer, const CGraphDisplaySettings* settings, CMeasurementTrace* trace,
                   QWidget* parent = nullptr);
    ~CXYGraphWidget() override;

    CXYGraphComponent& Component() { return m_component; }
    QSize sizeHint() const override;

    static constexpr int kLeftMargin = 40;
    static constexpr int kTopMargin = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CXYGraphComponent m_component;
};
