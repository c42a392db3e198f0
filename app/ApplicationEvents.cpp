/*
 * Shows events to a callback on their way to their receivers, through an event filter on the
 * application object.
 */
#include "app/ApplicationEvents.h"

#include <QCoreApplication>

namespace rilo {

ApplicationEvents::ApplicationEvents(Handler onMessage, QObject* parent)
    : QObject(parent), m_onMessage(std::move(onMessage))
{
    setObjectName(QStringLiteral("ApplicationEvents1"));
}

void ApplicationEvents::install()
{
    // Without an application object nothing is installed and m_installed stays false, so a later
    // call can still succeed.
    if (!m_installed && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_installed = true;
    }
}

void ApplicationEvents::uninstall()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

bool ApplicationEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (m_onMessage)
        m_onMessage(watched, event);
    // False lets Qt go on delivering the event.
    return false;
}

} // namespace rilo
