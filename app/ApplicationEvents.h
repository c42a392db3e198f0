#pragma once

#include <QObject>

#include <functional>

namespace rilo {

// Watches every event the application delivers, before its receiver sees it, and hands each one to a
// callback; it never consumes an event, so every event is still delivered as usual.
class ApplicationEvents final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(QObject* target, QEvent* event)>;

    explicit ApplicationEvents(Handler onMessage, QObject* parent = nullptr);

    // Starts and stops watching the whole application.
    void install();
    void uninstall();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_onMessage;
    bool m_installed = false;
};

} // namespace rilo
