// CElidedLabel: a one-line label for a text of any length in a place of fixed share
// (a window's header). The text is drawn whole when it fits; else cut at its end
// with an ellipsis, and the whole text is the label's tool tip. The label asks its
// layout for no width of its own, so a long text never pushes its neighbours nor
// runs under them. text() is always the whole text.
#pragma once

#include <QLabel>

class CElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit CElidedLabel(QWidget* parent = nullptr);

    // The text as drawn at the label's present width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
