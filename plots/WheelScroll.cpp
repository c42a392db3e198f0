#include "plots/WheelScroll.h"

#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace rilo {

namespace {

constexpr int kWheelStep = 32;

// sbox itself and everything on it: its viewport, the matrix canvas and its two scroll bars, which are
// part of the box as a user sees it (the box keeps them from scrolling on their own).
bool isPlotArea(const QScrollArea& sbox, const QWidget& widget)
{
    return &widget == &sbox || sbox.isAncestorOf(&widget);
}

// Swallows the wheel events of the widgets it watches (the rule has already seen them).
class WheelSwallower final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        event->accept();
        return true;
    }
};

} // namespace

void leaveScrollBarsToTheRule(QScrollArea& box)
{
    auto* swallower = new WheelSwallower(&box);
    box.verticalScrollBar()->installEventFilter(swallower);
    box.horizontalScrollBar()->installEventFilter(swallower);
}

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
