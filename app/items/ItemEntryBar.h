// CItemEntryDialogBar: a one-line field in which the tester types the name of an
// item the database does not hold yet. The name goes to the item display model
// (SetManualItemText), which makes it an item when the next trace is stored, once
// the tester has ended the entry: Return, or the focus leaving the field. A trace
// that ends while the name is still being typed takes no part of it. While the
// field takes the focus the test keys are off, so the letters go into the field.
#pragma once

#include <QWidget>

#include <string>

class CItemDisplayModel;
class QLineEdit;

class CItemEntryDialogBar : public QWidget {
    Q_OBJECT
public:
    enum : int { IDD = 1015, IDC_ITEM_TEXT = 3009 };

    explicit CItemEntryDialogBar(CItemDisplayModel* model, QWidget* parent = nullptr);
    QLineEdit* GetEdit() const { return m_pEdit; }
    // Ends the entry: the field's text goes to the model unless it went already.
    void TakeEntry();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CItemDisplayModel* m_pModel;
    QLineEdit* m_pEdit;
    std::string m_strTaken;   // the text the model was given last
};
