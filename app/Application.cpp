#include "app/Application.h"

#include "app/ErrorBox.h"
#include "core/Failure.h"

#include <QTimer>

#include <new>
#include <stdexcept>

namespace rilo {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Failure& failure) {
        report(failure.message());
    } catch (const std::bad_alloc&) {
        report(outOfMemoryMessage());
    } catch (const std::length_error&) {
        report(outOfMemoryMessage());
    } catch (const std::exception& other) {
        report(QString::fromLocal8Bit(other.what()));
    }
    return true;
}

void Application::report(const QString& message)
{
    // One box for a burst of failures (a paint that keeps failing would otherwise stack boxes), shown
    // from the event loop itself rather than from inside the handler that failed.
    if (m_reportPending)
        return;
    m_reportPending = true;
    QTimer::singleShot(0, this, [this, message] {
        showErrorBox(activeWindow(), message);
        m_reportPending = false;
    });
}

} // namespace rilo
