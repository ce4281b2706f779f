// CItemEntryDialogBar: a one-line field in which the tester types the name of an
// item the database does not hold yet. Every change of the field goes to the item
// display model (SetManualItemText), which makes the name an item when the next
// trace is stored. While the field takes the focus the test keys are off, so the
// letters go into the field.
#pragma once

#include <QWidget>

class CItemDisplayModel;
class QLineEdit;

class CItemEntryDialogBar : public QWidget {
    Q_OBJECT
public:
    enum : int { IDD = 1015, IDC_ITEM_TEXT = 3009 };

    explicit CItemEntryDialogBar(CItemDisplayModel* model, QWidget* parent = nullptr);
    QLineEdit* GetEdit() const { return m_pEdit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CItemDisplayModel* m_pModel;
    QLineEdit* m_pEdit;
};
