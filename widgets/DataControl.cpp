/*
 * Builds a navigator row of four flat tool buttons around a stretching position label and ties it
 * to a record grid. Each button calls its Move method, which moves the grid when one is set and
 * then refreshes. SetGrid connects Refresh to the grid's row-change, insert, delete and
 * model-reset signals, so the label and the buttons follow changes made elsewhere too. A grid that
 * is destroyed is dropped, and the control goes back to unbound.
 */
#include "widgets/DataControl.h"

#include "widgets/RecordGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

QToolButton* NavButton(QWidget* parent, const char* text, const char* tip) {
    auto* button = new QToolButton(parent);
    button->setText(QString::fromUtf8(text));
    button->setToolTip(QString::fromUtf8(tip));
    button->setAutoRaise(true);
    return button;
}

}  // namespace

CDataControl::CDataControl(QWidget* parent)
    : QWidget(parent),
      m_first(NavButton(this, "|<", "First Record")),
      m_previous(NavButton(this, "<", "Previous Record")),
      m_next(NavButton(this, ">", "Next Record")),
      m_last(NavButton(this, ">|", "Last Record")),
      m_position(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_first);
    layout->addWidget(m_previous);
    // Stretch factor 1 gives the label all spare width, so the buttons keep their size at both
    // ends.
    layout->addWidget(m_position, 1);
    layout->addWidget(m_next);
    layout->addWidget(m_last);
    m_position->setAlignment(Qt::AlignCenter);
    connect(m_first, &QToolButton::clicked, this, &CDataControl::MoveFirst);
    connect(m_previous, &QToolButton::clicked, this, &CDataControl::MovePrevious);
    connect(m_next, &QToolButton::clicked, this, &CDataControl::MoveNext);
    connect(m_last, &QToolButton::clicked, this, &CDataControl::MoveLast);
    // With no grid yet, this shows "No rows" and disables all four buttons.
    Refresh();
}

void CDataControl::SetGrid(CRecordGrid* grid) {
    // Removes every connection from the old grid to this control before rebinding, so the old grid
    // no longer refreshes it.
    if (m_grid)
        disconnect(m_grid, nullptr, this, nullptr);
    m_grid = grid;
    if (m_grid) {
        connect(m_grid, &CRecordGrid::RowColChange, this, &CDataControl::Refresh);
        connect(m_grid, &CRecordGrid::AfterInsert, this, &CDataControl::Refresh);
        connect(m_grid, &CRecordGrid::AfterDelete, this, &CDataControl::Refresh);
        connect(m_grid->Model(), &QAbstractItemModel::modelReset, this, &CDataControl::Refresh);
        // Clears the pointer when the grid dies, so Refresh and the Move methods never reach a
        // destroyed grid.
        connect(m_grid, &QObject::destroyed, this, [this] {
            m_grid = nullptr;
            Refresh();
        });
    }
    Refresh();
}

void CDataControl::MoveFirst() {
    if (m_grid)
        m_grid->MoveFirst();
    Refresh();
}

void CDataControl::MovePrevious() {
    if (m_grid)
        m_grid->MovePrevious();
    Refresh();
}

void CDataControl::MoveNext() {
    if (m_grid)
        m_grid->MoveNext();
    Refresh();
}

void CDataControl::MoveLast() {
    if (m_grid)
        m_grid->MoveLast();
    Refresh();
}

QString CDataControl::PositionText() const {
    const auto& rs = m_grid ? m_grid->GetRecordset() : nullptr;
    const long count = rs ? rs->GetRecordCount() : 0;
    if (count <= 0)
        return QStringLiteral("No rows");
    const int row = m_grid->Row();
    // A row outside 0..count-1 counts as a new row. With 5 records, row 5 gives "New row of 5" and
    // row 0 gives "Row 1 of 5".
    if (row < 0 || row >= count)
        return QStringLiteral("New row of %1").arg(count);
    return QStringLiteral("Row %1 of %2").arg(row + 1).arg(count);
}

void CDataControl::Refresh() {
    m_position->setText(PositionText());
    // The buttons are enabled only while a grid with a recordset is bound; an empty recordset
    // still enables them while the label says "No rows".
    const bool bound = m_grid && m_grid->GetRecordset();
    for (QToolButton* b : {m_first, m_previous, m_next, m_last})
        b->setEnabled(bound);
}
