/*
 * Runs a splash screen around a painted 420×240 picture: a dark gradient, a green trace curve and
 * right-aligned titles. The constructor shows it and schedules Close after displayMs. Close checks
 * visibility, so the timer and start-up can both call it without closing twice.
 */
#include "app/shell/SplashWnd.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

CMySplashWnd::CMySplashWnd(int displayMs) : QSplashScreen(SplashBitmap()) {
    // Not top-most: the splash may go behind a window the user brings up.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Light);
    setFont(m_font);
    show();
    // With this as context the timer is dropped if the splash is destroyed first.
    QTimer::singleShot(displayMs, this, [this] { Close(); });
}

CMySplashWnd::~CMySplashWnd() = default;

void CMySplashWnd::Close() {
    if (isVisible())
        close();
}

QPixmap CMySplashWnd::SplashBitmap() {
    // A new pixmap is uninitialised; the gradient below fills every pixel.
    QPixmap pixmap(420, 240);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, pixmap.height());
    sky.setColorAt(0, QColor(24, 62, 104));
    sky.setColorAt(1, QColor(8, 24, 46));
    painter.fillRect(pixmap.rect(), sky);
    // A trace rising to its peak and falling back, the program's picture of a reading.
    QPainterPath trace;
    trace.moveTo(30, 190);
    trace.cubicTo(90, 190, 110, 70, 170, 70);
    trace.cubicTo(230, 70, 260, 150, 390, 160);
    painter.setPen(QPen(QColor(120, 220, 140), 3));
    painter.drawPath(trace);
    painter.setPen(QColor(240, 240, 240));
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(44);
    title.setBold(true);
    painter.setFont(title);
    // Right-aligned, 24 pixels in from the edge; the maker line below sits 26 in.
    painter.drawText(QRect(0, 96, pixmap.width() - 24, 56), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Tovric"));
    QFont maker(QStringLiteral("Arial"));
    maker.setPixelSize(14);
    painter.setFont(maker);
    painter.drawText(QRect(0, 150, pixmap.width() - 26, 24), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Quillmar"));
    return pixmap;
}
