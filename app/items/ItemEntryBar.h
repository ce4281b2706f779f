// CItemEntryDialogBar: a one-line field in which the tester types the name of an
// item the database does not hold yet. The name goes to the item display model
// (SetManualItemText), which makes it an item when the next trace is stored, once
// the tester has ended the entry: Return, or the focus leaving the field. A trace
// that ends while the name is still being typed takes no part of it. An item
// selected after the entry ended (a click, a step, the probe's button) takes the
// name's place in the model, and the field empties with it, so that it never shows
// a name the next trace will not get; a name still being typed stays. While the
// field takes the focus the test keys are off, so the letters go into the field.
#pragma once

#include "platform/mvc/MvcDefObserver.h"

#include <QWidget>

#include <string>

class CItemDisplayModel;
class QLineEdit;

class CItemEntryDialogBar : public QWidget, public MvcDefObserver {
    Q_OBJECT
public:
    enum : int { IDD = 1015, IDC_ITEM_TEXT = 3009 };

    explicit CItemEntryDialogBar(CItemDisplayModel* model, QWidget* parent = nullptr);
    QLineEdit* GetEdit() const { return m_pEdit; }
    // Ends the entry: the field's text goes to the model unless it went already.
    void TakeEntry();
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnModelDestroyed(MvcModel* model) override;

private:
    CItemDisplayModel* m_pModel;
    QLineEdit* m_pEdit;
    std::string m_strTaken;   // the text the model was given last
};
