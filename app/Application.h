#pragma once

#include <QApplication>

namespace rilo {

// The program's application object: every event is delivered inside a guard, so that nothing an event
// handler throws can leave through the event loop. What is caught there is reported in the error box once
// the handler has unwound (and whatever it had half built is gone).
class Application final : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& message);

    bool m_reportPending = false;
};

} // namespace rilo
