#pragma once

#include <QObject>
#include <QString>

class QAction;

namespace rilo {
class TF_Main;
}

namespace rilo::testing {

// A widget or action of a window, found by its object name as a user's tool would find it; the test
// program stops when it is missing.
template <typename T> T* part(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s in the window", name);
    return found;
}

QAction* action(const QObject& window, const char* name);

// Lets the window's work run to its end, the boxes it shows on the way included; false when it is
// still running after two minutes.
bool waitForWork(const TF_Main& window);

} // namespace rilo::testing
