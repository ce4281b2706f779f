/*
 * Tags widgets with a numeric ID held in a dynamic property and finds them again by searching a
 * root's descendants. Text and check state are then read or written according to the kind of
 * widget found. Every helper goes through FindControl, so a null root, ID 0 or a missing control
 * makes the helpers return false or an empty text.
 */
#include "platform/ui/ControlId.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

namespace {

// GetControlId reads only this property, never the objectName.
constexpr const char* kIdProperty = "tovricControlId";

}  // namespace

void SetControlId(QWidget* control, int id) {
    if (control == nullptr)
        return;
    control->setProperty(kIdProperty, id);
    // The objectName is only a copy for display: ID 1000 becomes "id1000".
    control->setObjectName(QStringLiteral("id%1").arg(id));
}

int GetControlId(const QWidget* control) {
    if (control == nullptr)
        return 0;
    const QVariant v = control->property(kIdProperty);
    // A widget never given an ID has no such property and reads as 0, so FindControl refuses to
    // search for 0 rather than match every untagged widget.
    return v.isValid() ? v.toInt() : 0;
}

QWidget* FindControl(const QWidget* root, int id) {
    if (root == nullptr || id == 0)
        return nullptr;
    // findChildren searches recursively and the first widget with the ID wins, so when IDs repeat
    // under one root only the first found is reachable; the root itself is never tested.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (GetControlId(w) == id)
            return w;
    return nullptr;
}

bool SetDlgItemText(const QWidget* root, int id, const std::string& text) {
    QWidget* w = FindControl(root, id);
    const QString t = QString::fromStdString(text);
    // QString::fromStdString reads the text as UTF-8; a null or unmatched widget falls through
    // every cast to the false return.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(t);
    else if (auto* te = qobject_cast<QTextEdit*>(w))
        te->setPlainText(t);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        pe->setPlainText(t);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(t);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(t);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentText(t);
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
        // A spin box has no text setter of its own, so the text goes into its inner line edit, and
        // interpretText then turns it into the box's value.
        if (QLineEdit* inner = s->findChild<QLineEdit*>())
            inner->setText(t);
        s->interpretText();
    } else
        return false;
    return true;
}

std::string GetDlgItemText(const QWidget* root, int id) {
    QWidget* w = FindControl(root, id);
    QString t;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        t = e->text();
    else if (auto* te = qobject_cast<QTextEdit*>(w))
        t = te->toPlainText();
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        t = pe->toPlainText();
    else if (auto* l = qobject_cast<QLabel*>(w))
        t = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        t = b->text();
    else if (auto* c = qobject_cast<QComboBox*>(w))
        t = c->currentText();
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        t = s->text();
    // toStdString returns UTF-8; an unknown ID or kind leaves t empty.
    return t.toStdString();
}

bool CheckDlgButton(const QWidget* root, int id, bool checked) {
    auto* b = qobject_cast<QAbstractButton*>(FindControl(root, id));
    // A push button that is not checkable is refused, so the caller learns that its state did not
    // change.
    if (b == nullptr || !b->isCheckable())
        return false;
    b->setChecked(checked);
    return true;
}

bool IsDlgButtonChecked(const QWidget* root, int id) {
    auto* b = qobject_cast<QAbstractButton*>(FindControl(root, id));
    // A control that is not found reads the same as an unchecked one: false.
    return b != nullptr && b->isChecked();
}
