// CDataControl: the record navigator of the list dialogs - first, previous, next
// and last row buttons and the position "Row n of m" - over a record grid. It
// moves the grid's current row, so a changed row is written as leaving it does.
#pragma once

#include <QWidget>

class CRecordGrid;
class QLabel;
class QToolButton;

class CDataControl : public QWidget {
    Q_OBJECT
public:
    explicit CDataControl(QWidget* parent = nullptr);

    void SetGrid(CRecordGrid* grid);
    CRecordGrid* GetGrid() const { return m_grid; }

    void MoveFirst();
    void MovePrevious();
    void MoveNext();
    void MoveLast();
    // "Row n of m", or "No rows".
    QString PositionText() const;

private:
    void Refresh();

    CRecordGrid* m_grid = nullptr;
    QToolButton* m_first;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_last;
    QLabel* m_position;
};
