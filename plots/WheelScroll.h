#pragma once

#include <QtGlobal>

class QEvent;
class QObject;
class QScrollArea;
class QWheelEvent;
class QWidget;

namespace rilo {

// The application-wide wheel rule of the plot area: a wheel event aimed at sbox or anything on it (its
// viewport, the matrix canvas, its scroll bars) scrolls sbox by 32 pixels, Shift for horizontal; the
// main window and every other widget are left alone. One object per plot area, fed every event the
// application filter sees; it remembers the wheel event it saw last, so that each wheel turn scrolls
// once however far Qt hands it up.
class WheelScroll final
{
public:
    // Returns whether the position moved; the event itself is never consumed here.
    bool ApplicationEvents1Message(QScrollArea& sbox, const QWidget* mainWindow, QObject* target,
                                   QEvent* event);

private:
    bool isHandedOnCopy(const QWheelEvent& wheel);

    const QEvent* m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
};

// Keeps box's two scroll bars from scrolling on the wheel by themselves, so that over them too the rule
// above is the only thing a wheel turn does.
void leaveScrollBarsToTheRule(QScrollArea& box);

} // namespace rilo
