#include "app/PlotArea.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace rilo {

PlotArea::PlotArea(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("sbox"));
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Dragging a thumb moves the matrix at once, and steps are fine-grained.
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    horizontalScrollBar()->setSingleStep(32);
    verticalScrollBar()->setSingleStep(32);
}

// Wheel events over the viewport, the content widget or a chart reach here through the viewport.
// The event is accepted without scrolling: it then goes no further up (no parent scrolls either),
// and the application-wide event filter, which has already seen it on its way, did the scrolling.
// Wheel events over the scroll bars themselves stay with the scroll bars.
void PlotArea::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

} // namespace rilo
