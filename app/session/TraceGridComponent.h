// CTraceGridComponent: one cell of the trace history - a small chart of a stored
// trace over its time grid (TraceGridPart), with the archive and reference traces
// behind it, a bar of peak, hold and drop at its left (TraceBarPart), and a line of
// numbers above: Peak and Drop in tenths shown with two decimals and the trace's
// sensitivity, "(Voll)" for 1.0. Colours and switches come from the session model's
// history settings ([HistoryTrace]). The session model holds one component per
// stored trace, in the order of the stored traces; CTraceHistoryCells below makes
// and drops them as the model announces its traces. The component does not own
// its trace.
//
// Drawing (Draw, with the component's origin and size in the painter's units):
//  - nothing when the component is less than 2 wide or high;
//  - the chart at (w/8, h/16), w x 0.8333 by h x 0.75, in logical units x 0 to
//    GridX x 100 (hundredths of a second) and y 0 to GridY x 10 (trace values,
//    upwards); frame, grid every second and every y-step (YStepFor), the curves,
//    the item and point texts, and a red cross over a disabled trace;
//  - the bar at (w/12, h/16), w/24 by h x 0.75.
// A trace whose GridX or GridY is 0 or below draws nothing: the values are
// divisors. A grid denser than the pixels it would cover is left out.
// Pens are in device pixels whatever the painter's mapping.
#pragma once

#include "platform/mvc/MvcVisualPart.h"

#include <QFont>

#include <string>

class CMeasurementTrace;
class MvcCommand;
class CSessionModel;
class CTraceGridComponent;

class TraceGridPart : public MvcLogicalPart {
public:
    explicit TraceGridPart(CTraceGridComponent& owner) : m_owner(owner) {}
    void Draw(QPainter* painter) override;

    long long GetXExtent() const;   // GridX x 100
    long long GetYExtent() const;   // GridY x 10
    static constexpr int kXStep = 100;
    // The horizontal grid step for a y-extent: up to 250 every 50, 2000 every 100,
    // 3000 every 200, 6000 every 500, above every 1000.
    static int YStepFor(long long yExtent);

private:
    CTraceGridComponent& m_owner;
};

class TraceBarPart : public MvcLogicalPart {
public:
    explicit TraceBarPart(CTraceGridComponent& owner) : m_owner(owner) {}
    void Draw(QPainter* painter) override;

private:
    CTraceGridComponent& m_owner;
};

class CTraceGridComponent : public MvcVisualComponent {
public:
    CTraceGridComponent(CMeasurementTrace* trace, const CSessionModel* model);
    ~CTraceGridComponent() override;
    CTraceGridComponent(const CTraceGridComponent&) = delete;
    CTraceGridComponent& operator=(const CTraceGridComponent&) = delete;

    void Draw(QPainter* painter) override;
    // Printing draws the otherwise coloured texts in black.
    void SetPrinting(bool printing) { m_bPrinting = printing; }
    bool IsPrinting() const { return m_bPrinting; }

    // GridX and GridY divide the part's size: a cell with either at 0 or below draws
    // nothing.
    bool HasUsableGrid() const { return m_GridX > 0 && m_GridY > 0; }
    CMeasurementTrace* GetTrace() const { return m_pTrace; }
    const CSessionModel* GetModel() const { return m_pModel; }
    const QFont& GetMediumFont() const { return m_fontMedium; }
    const QFont& GetBoldFont() const { return m_fontBold; }
    TraceGridPart& GetGridPart() { return m_gridPart; }
    TraceBarPart& GetBarPart() { return m_barPart; }

    // The texts of the top line: "%.2f " of Peak x 0.1, "%.2f" of Drop x 0.1, and
    // "(s=%.2f)" of the sensitivity or "(Voll)" for exactly 1.0; always with a
    // decimal point, whatever the locale.
    static std::string PeakText(long peak);
    static std::string DropText(long drop);
    static std::string SensitivityText(float sensitivity);

    long m_GridX;   // copied from the trace at creation
    long m_GridY;

private:
    CMeasurementTrace* m_pTrace;
    const CSessionModel* m_pModel;
    TraceGridPart m_gridPart;
    TraceBarPart m_barPart;
    QFont m_fontMedium;
    QFont m_fontBold;
    bool m_bPrinting = false;
};

// The history's cells follow the session model's announcements: a trace added
// (0x3000) gets its cell at the same end of the model's cell list, and after a
// deletion (0x3001-0x3004) the cells of the traces no longer stored go. The model
// hands it every announcement before its observers hear it, so that every view
// that hears of a trace finds its cell.
class CTraceHistoryCells final {
public:
    explicit CTraceHistoryCells(CSessionModel& model) : m_model(model) {}
    void Follow(const MvcCommand* cmd);

private:
    CSessionModel& m_model;
};
