// CGraphView: the scrolling column of graph components of one viewer - one per
// trace (the session in progress for viewer 0, the viewer model's chosen session
// otherwise), with the archive session's bar graphs beside them in viewer 0. It
// builds, sorts, lays out and draws the components and follows the viewer model's
// sort and grouping switches and the session model's trace changes.
//
// CGraphForm: the view with its sort order, sort parameter, grouping and archive
// controls and the "&Print..." button; every control change goes to the viewer
// model with the form as the sender.
//
// Contract:
//  - The view owns its components and deletes them on every rebuild and when it
//    goes; it observes the viewer model (SetModel) and the session model (from
//    creation) and detaches from both when destroyed.
//  - Graph type 0 builds bar graphs, type 1 (the "XY Graphs" tab) X/Y graphs; an
//    X/Y left/right pair is drawn as one graph, the right trace as the left one's
//    partner, the partner cleared again after drawing.
//  - Under R/L grouping only left/right pairs are drawn, left first; a trace
//    without its other side is not drawn.
#pragma once

#include "app/review/GraphComponent.h"
#include "platform/mvc/MvcViewport.h"
#include "store/item/SortableObList.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QWidget>

#include <string>

class CSessionModel;
class QButtonGroup;
class QCheckBox;
class QPushButton;

class CGraphComponentList : public CTypedSortableObList<CGraphComponent*> {
public:
    ~CGraphComponentList() override { DeleteAll(); }
    void DeleteAll();
};

class CGraphView : public QAbstractScrollArea, public MvcViewport {
    Q_OBJECT
public:
    explicit CGraphView(QWidget* parent = nullptr);
    ~CGraphView() override;

    void SetGraphType(int type);
    int GetGraphType() const { return m_nGraphType; }
    QSize GetComponentSize() const { return QSize(m_nComponentWidth, m_nComponentHeight); }
    void SetModel(MvcModel* model) override;
    CSessionViewerModel* GetViewerModel() const { return m_pViewerModel; }

    // 1, or 0 without a model or for a graph type that has no component.
    int BuildComponents();
    void BuildArchiveComponents();
    void SortComponents();
    void LayoutComponents();
    // The header line over the graphs.
    std::string HeaderText() const;
    // Draws the header and the components, scrolled by `scroll`.
    void OnDraw(QPainter* painter, QPoint scroll);

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    // The protocol database's points, for the labels and the R/L pairing; the
    // program's protocol database unless a test gives its own.
    void SetPointLookup(PointLookup points) { m_points = std::move(points); }

    const CGraphComponentList& GetComponents() const { return m_Components; }
    const CGraphComponentList& GetArchiveComponents() const { return m_ArchiveComponents; }
    const GraphLayout& GetLayout() const { return m_layout; }
    // The archive component beside `component`: the same point identifier, item
    // text and point text; null when there is none.
    CGraphComponent* FindArchiveComponent(const CGraphComponent* component) const;
    QSize GetScrollSize() const { return m_scrollSize; }

    int m_nSortIndex = 0;
    int m_nSortOrder = 0;
    int m_bGroupRLSymmetry = 0;
    int m_bShowArchive = 0;
    int m_bShowReference = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void OnModelDestroyed(MvcModel* model) override;

private:
    void Refresh();
    void DrawLabel(QPainter* painter, QPoint position, CMeasurementTrace& trace);
    void DrawCaption(QPainter* painter, QPoint position, const std::string& text);
    bool WithArchive() const;
    void UpdateScrollBars();

    CGraphComponentList m_Components;
    CGraphComponentList m_ArchiveComponents;
    GraphLayout m_layout;
    int m_nGraphType = 0;
    int m_nComponentWidth = CBarGraphComponent::kWidth;
    int m_nComponentHeight = CBarGraphComponent::kHeight;
    int m_nLabelLineHeight = 18;
    CSessionViewerModel* m_pViewerModel = nullptr;
    CSessionModel* m_pSessionModel = nullptr;
    PointLookup m_points;
    QFont m_fontLabel;
    QSize m_scrollSize;
};

class CGraphForm : public QWidget, public MvcDefObserver {
    Q_OBJECT
public:
    enum : int {
        IDD = 1050,
        IDC_SORT_ORDER_GROUP = 3262,
        IDC_ASCENDING = 3160,
        IDC_DESCENDING = 3163,
        IDC_SORT_PARAMETER_GROUP = 3261,
        IDC_NO_SORTING = 3256,   // to 3260: peak, drop, item, point
        IDC_PRINT = 3102,
        IDC_GROUP_RL = 3100,
        IDC_SHOW_ARCHIVE = 3168,
    };

    explicit CGraphForm(int graphType, QWidget* parent = nullptr);
    ~CGraphForm() override;

    void SetModel(CSessionViewerModel* model);
    CGraphView* GetView() const { return m_pView; }
    // Copies show archive, grouping, sort index and order from the model.
    void OnInitialUpdate();
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    void OnSortOrder();
    void OnSortParameter();
    void OnGroupRL();
    void OnShowArchive();
    void OnPrint();

private:
    CSessionViewerModel* m_pModel = nullptr;
    CGraphView* m_pView = nullptr;
    QButtonGroup* m_pOrder = nullptr;
    QButtonGroup* m_pParameter = nullptr;
    QCheckBox* m_pGroupRL = nullptr;
    QCheckBox* m_pShowArchive = nullptr;
    QPushButton* m_pPrint = nullptr;
};
