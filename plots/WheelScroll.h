#pragma once

class QEvent;
class QObject;
class QScrollArea;
class QWidget;

namespace rilo {

// The application-wide wheel rule of the plot area: a wheel event aimed at sbox, its viewport or anything
// on it (the small charts, the labels) scrolls sbox by 32 pixels, Shift for horizontal; sbox's scroll
// bars, the main window and every other widget are left alone. Call it for every event the application
// filter sees; each wheel turn scrolls once however far Qt hands it up. Returns whether the position
// moved; the event itself is never consumed here.
bool ApplicationEvents1Message(QScrollArea& sbox, const QWidget* mainWindow, QObject* target, QEvent* event);

} // namespace rilo
