/*
 * Draws a chart from a picture that is rendered at the first paint and kept until the points, size
 * or pixel ratio change, or until it is dropped to save memory. A list shared by the charts orders
 * them by last paint: painting reports a chart there, and the one unseen longest gives up its
 * picture once the total passes the budget. The list holds bare pointers, so a chart must leave it
 * whenever its picture goes and before it is destroyed.
 */
#include "plots/SmallChart.h"

#include "table/TextGrid.h"

#include "plots/ChartDrawing.h"
#include "analysis/NumberText.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <list>
#include <unordered_map>
#include <utility>

namespace rilo {

namespace {

// The pictures of the charts painted last, within a memory budget: once the user has scrolled through
// a matrix of thousands of charts, only the few hundred seen most recently keep theirs.
class ImageBudget final
{
public:
    static ImageBudget& instance()
    {
        static ImageBudget budget;
        return budget;
    }

    // A chart already listed only moves to the front and keeps its recorded size, so a caller
    // whose picture changed size must call forget first.
    void used(SmallChart* chart, qsizetype bytes)
    {
        if (const auto it = m_where.find(chart); it != m_where.end()) {
            m_order.splice(m_order.begin(), m_order, it->second);
            return;
        }
        m_order.emplace_front(chart, bytes);
        m_where.emplace(chart, m_order.begin());
        m_bytes += bytes;
        // releaseImage calls forget, which takes the last entry off, so the loop advances; the
        // chart being painted is not evicted, even if its picture alone is over the budget.
        while (m_bytes > kBudgetBytes && m_order.back().first != chart)
            m_order.back().first->releaseImage();
    }

    void forget(SmallChart* chart)
    {
        const auto it = m_where.find(chart);
        if (it == m_where.end())
            return;
        m_bytes -= it->second->second;
        m_order.erase(it->second);
        m_where.erase(it);
    }

private:
    // 64 × 2^20 = 67108864 bytes; at 4 bytes a pixel a 200 × 200 picture takes 160000, so about
    // 419 fit.
    static constexpr qsizetype kBudgetBytes = qsizetype{64} << 20;
    using Order = std::list<std::pair<SmallChart*, qsizetype>>;
    Order m_order;
    std::unordered_map<SmallChart*, Order::iterator> m_where;
    qsizetype m_bytes = 0;
};

} // namespace

SmallChart::SmallChart(int xColumn, int yColumn, QWidget* parent)
    : QWidget(parent), m_xColumn(xColumn), m_yColumn(yColumn)
{}

SmallChart::~SmallChart()
{
    ImageBudget::instance().forget(this);
}

int SmallChart::tag() const
{
    return pairTag(m_xColumn, m_yColumn);
}

void SmallChart::setPoints(PairPoints points)
{
    m_points = std::move(points);
    releaseImage();
    update();
}

void SmallChart::setHeadings(const QString& xHeading, const QString& yHeading)
{
    m_xHeading = xHeading;
    m_yHeading = yHeading;
}

void SmallChart::setCoefficientCell(const GridSource* correlationGrid, int col, int row)
{
    // Only the pointer is kept, so the grid must outlive its use here.
    m_coefficientGrid = correlationGrid;
    m_coefficientCol = col;
    m_coefficientRow = row;
}

QString SmallChart::toolTipText() const
{
    if (m_coefficientGrid && m_coefficientCol < m_coefficientGrid->colCount() &&
        m_coefficientRow < m_coefficientGrid->rowCount()) {
        std::string scratch;
        const QString written =
            fromGridText(m_coefficientGrid->cellText(m_coefficientCol, m_coefficientRow, scratch));
        if (!written.isEmpty())
            return QStringLiteral("%1 × %2\n点の数: %3\n相関係数: %4")
                .arg(m_yHeading, m_xHeading, QString::number(m_points.count()), written);
    }
    // Reached when no grid is set, the cell lies past the grid's edge or its text is empty.
    const std::optional<long double> r = m_points.correlation();
    const QString coefficient =
        r ? QString::fromStdString(formatNumber(*r)) : QStringLiteral("計算できません");
    // One arg call fills all the places at once, so a heading that contains %1 is not filled in
    // again.
    return QStringLiteral("%1 × %2\n点の数: %3\n相関係数（この図の点から）: %4")
        .arg(m_yHeading, m_xHeading, QString::number(m_points.count()), coefficient);
}

void SmallChart::releaseImage()
{
    m_image = QImage();
    ImageBudget::instance().forget(this);
}

bool SmallChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // As rich text, so that a variable name that looks like markup is shown as it is.
        const QString html =
            QStringLiteral("<p style='white-space:pre'>%1</p>")
                .arg(toolTipText().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
        QToolTip::showText(help->globalPos(), html, this, rect());
        return true;
    }
    return QWidget::event(event);
}

void SmallChart::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    if (m_image.isNull() || m_image.devicePixelRatio() != dpr) {
        m_image = renderSmallChart(m_points, width(), height(), dpr, font());
        // The new picture may differ in size, and used ignores the size given for a chart it
        // already lists.
        ImageBudget::instance().forget(this);
    }
    ImageBudget::instance().used(this, m_image.sizeInBytes());
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

void SmallChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    event->accept();
}

void SmallChart::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before m_pressed is cleared; the signal goes out last, so no member is touched
    // after a slot has run.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void SmallChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is not a new click.
    event->accept();
}

void SmallChart::resizeEvent(QResizeEvent*)
{
    releaseImage();
}

} // namespace rilo
