#pragma once

#include <QObject>
#include <QString>

class QElapsedTimer;
class QWidget;

namespace rilo {
class Workbook;
}

namespace rilo::bench {

// Milliseconds on a timer, to a tenth.
double msSince(const QElapsedTimer& timer);

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM"); negative when it cannot be read.
double statusMiB(const char* key);

// Shows the window and lets the platform expose it, so that the first paint is a real one.
void showAndSettle(QWidget& window);

// Lets the event loop run until the workbook's work has ended and its result is in place.
void waitForWork(const Workbook& book);

// A widget or action of a window, by its object name; aborts the benchmark when it is missing.
template <typename T> T& part(QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s in the window", name);
    return *found;
}

} // namespace rilo::bench
