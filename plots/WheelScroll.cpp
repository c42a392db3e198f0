#include "plots/WheelScroll.h"

#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace rilo {

namespace {

constexpr int kWheelStep = 32;

// sbox itself, its viewport, and everything on it (the matrix canvas). The scroll bars keep their own
// wheel handling, since they scroll whatever this rule does.
bool isPlotArea(const QScrollArea& sbox, const QWidget& widget)
{
    for (const QScrollBar* bar : {sbox.verticalScrollBar(), sbox.horizontalScrollBar()}) {
        if (&widget == bar || bar->isAncestorOf(&widget))
            return false;
        if (&widget == bar->parentWidget() && &widget != &sbox)
            return false;
    }
    return &widget == &sbox || sbox.isAncestorOf(&widget);
}

} // namespace

// Qt hands a wheel event from the widget under the cursor up through its parents until one accepts it,
// and the application filter sees every one of those deliveries: the first is marked spontaneous, the
// copies handed on are not. So the event last seen spontaneous is remembered, and its copies are not
// scrolled for a second time. A wheel event sent by code is not spontaneous and is never handed on.
bool WheelScroll::isHandedOnCopy(const QWheelEvent& wheel)
{
    if (wheel.spontaneous()) {
        m_lastEvent = &wheel;
        m_lastTimestamp = wheel.timestamp();
        return false;
    }
    return &wheel == m_lastEvent && wheel.timestamp() == m_lastTimestamp;
}

bool WheelScroll::ApplicationEvents1Message(QScrollArea& sbox, const QWidget* mainWindow, QObject* target,
                                            QEvent* event)
{
    if (event == nullptr || event->type() != QEvent::Wheel)
        return false;
    const auto& wheel = static_cast<const QWheelEvent&>(*event);
    if (isHandedOnCopy(wheel))
        return false;
    if (target == nullptr || target == mainWindow || !target->isWidgetType())
        return false;
    if (!isPlotArea(sbox, static_cast<const QWidget&>(*target)))
        return false;

    const bool horizontal =
        ((wheel.modifiers() | QGuiApplication::keyboardModifiers()) & Qt::ShiftModifier) != 0;
    const QPoint angle = wheel.angleDelta();
    // A tilt wheel is a message of its own kind, not the wheel this rule is about; with Shift held,
    // some systems report the turn of the ordinary wheel as horizontal, so that is taken as it comes.
    if (!horizontal && angle.y() == 0 && angle.x() != 0)
        return false;
    const int distance = (horizontal && angle.y() == 0) ? angle.x() : angle.y();

    QScrollBar* bar = horizontal ? sbox.horizontalScrollBar() : sbox.verticalScrollBar();
    const int before = bar->value();
    bar->setValue(distance > 0 ? before - kWheelStep : before + kWheelStep);
    sbox.update();
    return bar->value() != before;
}

} // namespace rilo
