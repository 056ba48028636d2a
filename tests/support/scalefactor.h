#pragma once

#include <QGuiApplication>
#include <QScreen>

// Whether the QT_SCALE_FACTOR that the test was started with is in force on the screen.
inline bool scaleFactorInForce()
{
    const QByteArray wanted = qgetenv("QT_SCALE_FACTOR");
    const double factor = wanted.isEmpty() ? 1.0 : wanted.toDouble();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen && qFuzzyCompare(screen->devicePixelRatio(), factor);
}
