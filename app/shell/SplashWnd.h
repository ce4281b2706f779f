// CMySplashWnd: the picture shown while the program starts. It closes itself when
// its display time is up, or earlier when start-up closes it; either way it is gone
// only once, and a second Close does nothing.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSplashScreen>

class CMySplashWnd : public QSplashScreen {
    Q_OBJECT
public:
    // Shows the splash at once, centred on the screen, for `displayMs`.
    explicit CMySplashWnd(int displayMs = 2500);
    ~CMySplashWnd() override;

    // Start-up's own close when the splash is still open.
    void Close();
    bool IsOpen() const { return isVisible(); }

    // The program's splash picture (bitmap 620), drawn here.
    static QPixmap SplashBitmap();

    QFont m_font;
};
