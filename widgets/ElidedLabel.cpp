/*
 * Draws the label text cut with an ellipsis to fit the present width and, when it is cut, offers
 * the whole text as a tool tip.
 */
#include "widgets/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

CElidedLabel::CElidedLabel(QWidget* parent) : QLabel(parent) {
    // The Ignored horizontal policy lets the layout give the label any width, whatever its text's
    // size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString CElidedLabel::ShownText() const {
    // For example, a 100-pixel contents rect with margin 2 and indent 0 leaves 96 pixels. A
    // negative room is clamped to 0.
    const int room = contentsRect().width() - 2 * margin() - 2 * indent();
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 0));
}

QSize CElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void CElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin() + indent(), margin(), -margin() - indent(), -margin());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

bool CElidedLabel::event(QEvent* event) {
    // A tool tip set by the owner wins. Otherwise the event is consumed either way, so QLabel adds
    // no tip of its own.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString shown = ShownText();
        if (shown != text())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}
