#include "app/PlotArea.h"

#include "plots/CreateChart.h"
#include "plots/MatrixCanvas.h"
#include "table/GridSource.h"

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
    leaveScrollBarsToTheRule(*this);
    m_matrix = new MatrixCanvas(*this);
    connect(m_matrix, &MatrixCanvas::chartActivated, this, &PlotArea::chartActivated);
}

PlotArea::~PlotArea() = default;

void PlotArea::installMatrix(MatrixData data)
{
    m_matrix->install(std::move(data));
}

void PlotArea::setCorrelation(std::shared_ptr<const GridSource> correlationGrid)
{
    m_matrix->setCorrelation(std::move(correlationGrid));
}

void PlotArea::setCoefficientShown(bool shown)
{
    m_matrix->setCoefficientShown(shown);
}

PictureTask PlotArea::picture() const
{
    return m_matrix->picture();
}

bool PlotArea::ApplicationEvents1Message(const QWidget* mainWindow, QObject* target, QEvent* event)
{
    return m_wheel.ApplicationEvents1Message(*this, mainWindow, target, event);
}

// Wheel events over the viewport or the matrix canvas reach here through the viewport. The event is
// accepted without scrolling: it then goes no further up (no parent scrolls either), and the
// application-wide event filter, which has already seen it on its way, did the scrolling; the scroll
// bars swallow theirs for the same reason.
void PlotArea::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

} // namespace rilo
