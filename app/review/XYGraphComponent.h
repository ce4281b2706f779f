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

#include "app/review/GraphComponent.h"

#include <QPoint>
#include <QSize>
#include <QWidget>

class QPainter;

// The viewer model, settings, trace and fonts are those of CGraphComponent; the
// graph view holds it in its component list like a bar graph.
class CXYGraphComponent : public CGraphComponent {
public:
    CXYGraphComponent(CSessionViewerModel* viewer, const CGraphDisplaySettings* settings, CMeasurementTrace* trace);
    ~CXYGraphComponent() override;

    // The component's operations for the graph view's painter.
    void Draw(QPainter* painter) override { Draw(*painter); }
    void DrawValueText(QPainter* painter) override { DrawValueText(*painter, IsPrinting(painter)); }
    void DrawLevelBar(QPainter* painter) override { DrawLevelBar(*painter, *m_pTrace, false); }

    virtual void Draw(QPainter& dc);
    // The level bar of the trace, or of the partner trace.
    virtual void DrawLevelBar(QPainter& dc, const CMeasurementTrace& trace, bool partner);
    virtual void DrawValueText(QPainter& dc, bool printing);

    using CGraphComponent::SetOrigin;
    using CGraphComponent::SetSize;
    void SetOrigin(QPoint origin) { SetOrigin(origin.x(), origin.y()); }
    void SetSize(QSize size) { SetSize(size.width(), size.height()); }
    void SetPartnerTrace(CMeasurementTrace* partner) { m_pPartnerTrace = partner; }
    CMeasurementTrace* GetPartnerTrace() const { return m_pPartnerTrace; }

    // The value step of the grid for a value span S.
    static int VerticalGridStep(int valueSpan);

private:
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
