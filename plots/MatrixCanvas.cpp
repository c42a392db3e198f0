/*
 * Shows a triangle of small scatter charts, one per pair of variables, in a scroll area with the
 * names kept along its edges, and hands out the same matrix as one whole picture. The layout works
 * in matrix coordinates; painting, tool tips and clicks work in widget coordinates, which are the
 * matrix ones minus scrollOffset(). install() brings in new data and resets what was derived from
 * the old. Charts of many rows are drawn on the threads of m_drawers and come back through the
 * event loop to pictureDrawn(), so the cache and the map of running drawings need no lock.
 * m_generation rises whenever data or look changes, and a picture begun under an older number is
 * thrown away.
 */
#include "plots/MatrixCanvas.h"

#include "analysis/NumberText.h"
#include "analysis/PairPoints.h"
#include "core/Failure.h"
#include "core/Parallel.h"
#include "core/Progress.h"
#include "plots/ChartDrawing.h"
#include "table/GridSource.h"
#include "table/TextGrid.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <new>
#include <string>

namespace rilo {

namespace {

constexpr int kScrollStep = 32;
constexpr int kFocusFrameWidth = 2;

QScrollBar& horizontalBar(const QScrollArea& host)
{
    return *host.horizontalScrollBar();
}

QScrollBar& verticalBar(const QScrollArea& host)
{
    return *host.verticalScrollBar();
}

// The text is escaped before the line breaks go in; the other way round the <br> tags would be
// escaped too and appear as text. The pre style keeps long names from being wrapped.
QString richToolTip(const QString& text)
{
    // As rich text, so that a variable name that looks like markup is shown as it is.
    return QStringLiteral("<p style='white-space:pre'>%1</p>")
        .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

// The rows a chart's points come from: all of them, but for the chart a failed build stopped at.
int chartEndRow(const MatrixData& data, int chart)
{
    return chart == data.chartsLaidOut - 1 ? data.lastChartEndRow : data.rowCount;
}

// A chart outside those laid out, or data without columns, gives an empty set of points instead of
// reading past the layout.
PairPoints chartPoints(const MatrixData& data, const MatrixLayout& layout, int chart)
{
    if (chart < 0 || chart >= data.chartsLaidOut || !data.columns)
        return {};
    const MatrixLayout::ChartPlace at = layout.place(chart);
    return PairPoints(data.columns->column(at.xColumn), data.columns->column(at.yColumn),
                      chartEndRow(data, chart));
}

// Lists the labels and charts touching an area, in matrix coordinates. They come row by row, a
// row's label before its charts from left to right, then the bottom labels. firstChartIn() relies
// on the charts coming in this order.
std::vector<MatrixItem> matrixItemsIn(const MatrixData& data, const MatrixLayout& layout,
                                      const QRect& matrixArea)
{
    std::vector<MatrixItem> items;
    // Has to come before the layout is asked for the place of chart laidOut - 1, which would be -1
    // with no charts.
    if (data.isEmpty())
        return items;
    const int laidOut = data.chartsLaidOut;
    const int lastPos = layout.place(laidOut - 1).pos;
    // The row labels sit inside the rows' own band, so the rows to look at are those of the cells.
    MatrixLayout::CellSpan span = layout.cellsIn(matrixArea);
    span.lastPos = std::min(span.lastPos, lastPos);
    for (int pos = span.firstPos; pos <= span.lastPos; ++pos) {
        const QRect label = layout.rowLabelRect(pos);
        if (label.intersects(matrixArea))
            items.push_back({MatrixItem::Kind::RowLabel, -1, 0, pos, label, data.headings.value(pos)});
        // The matrix is a triangle: row pos has charts in slots 0 to pos - 1, so row 3 has slots
        // 0, 1 and 2, and row 0 has none.
        for (int slot = span.firstSlot; slot <= std::min(span.lastSlot, pos - 1); ++slot) {
            const int index = MatrixLayout::chartIndex(pos, slot);
            // The last row may be laid out in part; once one index is past the end, so are the
            // ones to its right.
            if (index >= laidOut)
                break;
            items.push_back({MatrixItem::Kind::Chart, index, layout.slotColumn(slot), pos,
                             layout.chartRect(pos, slot), QString()});
        }
    }
    // Column names go below the last row, so they are listed only when the matrix has all its
    // rows.
    if (data.isComplete()) {
        for (int slot = std::max(0, span.firstSlot); slot <= span.lastSlot; ++slot) {
            const QRect label = layout.bottomLabelRect(slot);
            if (label.intersects(matrixArea))
                items.push_back({MatrixItem::Kind::BottomLabel, -1, layout.slotColumn(slot), 0, label,
                                 data.headings.value(layout.slotColumn(slot))});
        }
    }
    return items;
}

// A null image stands for a chart still being drawn: the cell is white for now, but its
// coefficient is shown already.
void paintChartPicture(QPainter& painter, const QImage& image, const QRect& target, const QString& corner,
                       const QFont& font)
{
    if (image.isNull())
        painter.fillRect(target, Qt::white);
    else
        painter.drawImage(target.topLeft(), image);
    drawCoefficientCorner(painter, target, corner, font);
}

void paintLabelItem(QPainter& painter, const MatrixItem& item, const QRect& target, const QColor& colour)
{
    // One line at the top of the box, cut off at its edges.
    const Qt::Alignment alignment =
        (item.kind == MatrixItem::Kind::RowLabel ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop;
    painter.save();
    // Intersecting keeps a clip set by the caller in force, and the save and restore around it
    // stop this clip from reaching the next label.
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setPen(colour);
    painter.drawText(target, static_cast<int>(alignment) | Qt::TextSingleLine, item.text);
    painter.restore();
}

} // namespace

// The canvas is laid over the viewport and never moves with the scroll bars; it reads their values
// and shifts what it paints. It therefore has to set their ranges itself.
MatrixCanvas::MatrixCanvas(QScrollArea& host)
    : QWidget(host.viewport()), m_host(host), m_viewport(host.viewport())
{
    setObjectName(QStringLiteral("matrixCanvas"));
    // Qt no longer clears the widget before painting, so paintEvent() must fill the whole dirty
    // area, also when there is no data.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the scroll area goes to the canvas, where the keys are handled.
    host.setFocusProxy(this);
    setGeometry(host.viewport()->rect());
    host.viewport()->installEventFilter(this);
    m_drawers.setMaxThreadCount(static_cast<int>(workerCount()));
    for (QScrollBar* bar : {&horizontalBar(host), &verticalBar(host)}) {
        bar->setSingleStep(kScrollStep);
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            // A tool tip shown for a chart would now name whatever scrolled under the cursor.
            if (QToolTip::isVisible())
                QToolTip::hideText();
            update();
        });
    }
    updateScrollRanges();
}

// Drawings hold a plain pointer to this canvas. Those not begun are removed, and those running are
// waited for, so destruction can take as long as the slowest of them.
MatrixCanvas::~MatrixCanvas()
{
    // No drawing may report to a canvas that is gone.
    m_drawers.clear();
    m_drawers.waitForDone();
}

// Replaces all data and starts again at the top left with no chart pressed. The order matters: the
// layout is made from the new data, the scroll ranges from the new layout, and the chart to focus
// from the scroll position after its reset.
void MatrixCanvas::install(MatrixData data)
{
    ++m_generation;
    dropWaitingDrawings();
    // Running drawings can't be stopped, but forgetting them lets the same chart numbers be asked
    // for again with the new data. Their late reports carry the old generation and are ignored.
    m_drawing.clear();
    // The columns of a tall table take a while to give back; that is not the window's business.
    m_releaser.release(std::move(m_data.columns));
    m_releaser.release(std::move(m_data.table));
    // The old columns and table must have been handed to the releaser by now, or this assignment
    // could free them on the window's thread.
    m_data = std::move(data);
    m_layout = MatrixLayout(m_data.isEmpty() ? 0 : m_data.colCount);
    m_cache.clear();
    m_focused = -1;
    m_pressed = -1;
    updateScrollRanges();
    horizontalBar(m_host).setValue(0);
    verticalBar(m_host).setValue(0);
    // With the focus kept across a new Analyze, no focus-in comes to choose the chart Tab and Enter
    // start from.
    if (hasFocus() && !m_data.isEmpty()) {
        const int chart = firstChartIn(chartArea().translated(scrollOffset()), false);
        m_focused = chart >= 0 ? chart : 0;
    }
    update();
}

// Installing empty data takes the same path as new data, so drawings, cache, focus and scroll
// ranges are reset as well.
void MatrixCanvas::clear()
{
    install(MatrixData{});
}

// The coefficient is painted over the cached chart pictures and is not part of them, so a new grid
// needs a repaint but no redrawing of charts.
void MatrixCanvas::setCorrelation(std::shared_ptr<const GridSource> correlationGrid)
{
    m_correlation = std::move(correlationGrid);
    update();
}

void MatrixCanvas::setCoefficientShown(bool shown)
{
    if (m_coefficientShown == shown)
        return;
    m_coefficientShown = shown;
    update();
}

// The matrix point shown at the widget's top left corner. Add it to go from widget to matrix
// coordinates, subtract it to go back.
QPoint MatrixCanvas::scrollOffset() const
{
    return {horizontalBar(m_host).value(), verticalBar(m_host).value()};
}

// Must run after each change of the layout or of the viewport's size. A matrix 1000 pixels wide in
// a view of 600 scrolls from 0 to 400; one that fits gets the range 0 to 0.
void MatrixCanvas::updateScrollRanges()
{
    const QSize extent = m_layout.extent();
    const QSize view = m_viewport->size();
    QScrollBar& h = horizontalBar(m_host);
    QScrollBar& v = verticalBar(m_host);
    h.setRange(0, std::max(0, extent.width() - view.width()));
    v.setRange(0, std::max(0, extent.height() - view.height()));
    h.setPageStep(std::max(1, view.width()));
    v.setPageStep(std::max(1, view.height()));
}

bool MatrixCanvas::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the viewport as it was given: while the scroll box is being destroyed it is no
    // longer one, yet its viewport still sees events.
    if (watched == m_viewport && event->type() == QEvent::Resize) {
        setGeometry(m_viewport->rect());
        updateScrollRanges();
    }
    return QWidget::eventFilter(watched, event);
}

std::vector<MatrixItem> MatrixCanvas::itemsIn(const QRect& matrixArea) const
{
    return matrixItemsIn(m_data, m_layout, matrixArea);
}

// At horizontal offset 0 the row names are at their own place and cover no chart; from the first
// pixel scrolled they need a strip of their own.
bool MatrixCanvas::leftBandFrozen() const
{
    return !m_data.isEmpty() && scrollOffset().x() > 0;
}

// The top of the column names in widget coordinates, or -1 while the matrix is incomplete and has
// none. They follow the last row if that is in view and otherwise stick to the lower edge: with an
// extent of 1000, a view of 400 and no scrolling, the band starts kLabelHeight above 400. Scrolled
// to the end, both places are the same.
int MatrixCanvas::bottomBandTop() const
{
    if (!m_data.isComplete())
        return -1;
    const int natural = m_layout.extent().height() - MatrixLayout::kLabelHeight - scrollOffset().y();
    return std::min(natural, height() - MatrixLayout::kLabelHeight);
}

// The part of this widget where charts show: right of the row names and above the column names.
QRect MatrixCanvas::chartArea() const
{
    const int band = bottomBandTop();
    // A QRect made from two points includes both corners, hence the - 1 on the right and bottom
    // edges below.
    const int bottom = band >= 0 ? band : height();
    return QRect(QPoint(leftBandFrozen() ? MatrixLayout::kRowLabelWidth : 0, 0),
                 QPoint(width() - 1, bottom - 1));
}

// Unlike itemsIn(), this gives rectangles in widget coordinates, with labels moved to the edges
// and everything cut to the part in sight. Painting the names and finding the name under the
// cursor both use it, so the two agree.
std::vector<MatrixItem> MatrixCanvas::visibleItems() const
{
    std::vector<MatrixItem> shown;
    const QPoint offset = scrollOffset();
    const QRect area = chartArea();
    const int band = bottomBandTop();
    // The names of the rows and of the columns in view wherever the charts are scrolled to, and the
    // charts in view.
    const auto take = [this](std::vector<MatrixItem>& into, const QRect& matrixArea, MatrixItem::Kind kind) {
        for (MatrixItem& item : itemsIn(matrixArea))
            if (item.kind == kind)
                into.push_back(std::move(item));
    };
    std::vector<MatrixItem> items;
    const int labelsTop = m_layout.extent().height() - MatrixLayout::kLabelHeight;
    // Three areas are asked for, because labels belong to fixed strips of the matrix: row names at
    // its left edge whatever the horizontal offset, column names at its foot whatever the vertical
    // one. The view's own rectangle would miss them once scrolled away.
    take(items, QRect(0, offset.y(), MatrixLayout::kRowLabelWidth, height()), MatrixItem::Kind::RowLabel);
    take(items, QRect(offset, size()), MatrixItem::Kind::Chart);
    take(items, QRect(offset.x(), labelsTop, width(), MatrixLayout::kLabelHeight),
         MatrixItem::Kind::BottomLabel);
    for (MatrixItem item : items) {
        QRect r = item.rect.translated(-offset);
        switch (item.kind) {
        case MatrixItem::Kind::Chart:
            r = r.intersected(area);
            break;
        case MatrixItem::Kind::RowLabel:
            r.moveLeft(0);
            // The bottom row of a QRect belongs to it, so a name that ends on the band's first
            // line is already one pixel too tall.
            if (band >= 0 && r.bottom() >= band)
                r.setBottom(band - 1);
            break;
        case MatrixItem::Kind::BottomLabel:
            // Bottom labels are listed only for complete data, and then band is not -1.
            r.moveTop(band);
            r = r.intersected(QRect(QPoint(leftBandFrozen() ? MatrixLayout::kRowLabelWidth : 0, 0),
                                    QPoint(width() - 1, height() - 1)));
            break;
        }
        if (r.isEmpty() || !r.intersects(rect()))
            continue;
        item.rect = r;
        shown.push_back(std::move(item));
    }
    return shown;
}

// Points over the frozen names are turned away first; otherwise a click on a name would hit the
// chart scrolled beneath it. Returns -1 where there is no chart.
int MatrixCanvas::chartAt(QPoint point) const
{
    if (!chartArea().contains(point))
        return -1;
    return m_layout.chartAt(point + scrollOffset(), m_data.chartsLaidOut);
}

int MatrixCanvas::endRowOf(int chart) const
{
    return chartEndRow(m_data, chart);
}

PairPoints MatrixCanvas::pointsOf(int chart) const
{
    return chartPoints(m_data, m_layout, chart);
}

// The chart in slot 0 of row 2 reads column 1, row 2 of the grid: columns are one further on than
// slots, rows are not. Empty when there is no grid or it does not reach that far.
QString MatrixCanvas::coefficientText(int chart) const
{
    if (!m_correlation)
        return {};
    const MatrixLayout::ChartPlace at = m_layout.place(chart);
    const int col = at.slot + 1;
    if (col >= m_correlation->colCount() || at.pos >= m_correlation->rowCount())
        return {};
    std::string scratch;
    return fromGridText(m_correlation->cellText(col, at.pos, scratch));
}

// The coefficient is quoted from the correlation grid when it has one. Otherwise it is computed
// from the points of this chart, and the text says so, since those may be fewer rows than the
// whole table has. The row's variable is named first.
QString MatrixCanvas::toolTipText(int chart) const
{
    if (chart < 0 || chart >= m_data.chartsLaidOut)
        return {};
    const MatrixLayout::ChartPlace at = m_layout.place(chart);
    const PairPoints points = pointsOf(chart);
    const QString& xHeading = m_data.headings.at(at.xColumn);
    const QString& yHeading = m_data.headings.at(at.yColumn);
    const QString count = QString::number(points.count());
    const QString written = coefficientText(chart);
    if (!written.isEmpty())
        return QStringLiteral("%1 × %2\n点の数: %3\n相関係数: %4").arg(yHeading, xHeading, count, written);
    const std::optional<long double> r = points.correlation();
    const QString coefficient =
        r ? QString::fromStdString(formatNumber(*r)) : QStringLiteral("計算できません");
    return QStringLiteral("%1 × %2\n点の数: %3\n相関係数（この図の点から）: %4")
        .arg(yHeading, xHeading, count, coefficient);
}

// Names are cut off at their box when painted, so the tip over a label gives the full heading.
QString MatrixCanvas::toolTipAt(QPoint point) const
{
    if (const int chart = chartAt(point); chart >= 0)
        return toolTipText(chart);
    for (const MatrixItem& item : visibleItems())
        if (item.kind != MatrixItem::Kind::Chart && item.rect.contains(point))
            return item.text;
    return {};
}

// Scrolls no further than needed, and not at all if the chart is already clear of the names. With
// a width of 600 and a chart from 500 to 699, right is 700 - 600 = 100, so an offset of 0 becomes
// 100. A negative target is held at 0 by the scroll bar.
void MatrixCanvas::scrollIntoView(const QRect& matrixRect)
{
    // Charts start right of the row names and end above the column names, which stay over them.
    QScrollBar& h = horizontalBar(m_host);
    QScrollBar& v = verticalBar(m_host);
    const int left = matrixRect.left() - MatrixLayout::kRowLabelWidth;
    const int right = matrixRect.right() + 1 - width();
    if (h.value() > left)
        h.setValue(left);
    else if (h.value() < right)
        h.setValue(right);
    const int bottomBand = m_data.isComplete() ? MatrixLayout::kLabelHeight : 0;
    const int top = matrixRect.top();
    const int bottom = matrixRect.bottom() + 1 + bottomBand - height();
    if (v.value() > top)
        v.setValue(top);
    else if (v.value() < bottom)
        v.setValue(bottom);
}

// -1 takes the focus frame away; other numbers outside the charts laid out are ignored. The
// repaint is asked for even without scrolling, as the frame moves anyway.
void MatrixCanvas::setFocusedChart(int chart)
{
    if (chart < -1 || chart >= m_data.chartsLaidOut)
        return;
    m_focused = chart;
    if (chart >= 0)
        scrollIntoView(m_layout.place(chart).rect);
    update();
}

void MatrixCanvas::activateChart(int chart)
{
    if (chart < 0 || chart >= m_data.chartsLaidOut)
        return;
    const MatrixLayout::ChartPlace at = m_layout.place(chart);
    emit chartActivated(at.xColumn, at.yColumn);
}

// The first (or last) chart in pair order with a part in the area; -1 when none.
int MatrixCanvas::firstChartIn(const QRect& matrixArea, bool last) const
{
    int found = -1;
    for (const MatrixItem& item : itemsIn(matrixArea)) {
        if (item.kind != MatrixItem::Kind::Chart)
            continue;
        found = item.chart;
        if (!last)
            break;
    }
    return found;
}

// Tab walks through the charts and leaves the canvas only past either end. With 10 charts and
// number 9 focused, Tab gives 10, which is no chart, so the base class moves the focus to another
// widget; going back from chart 0 gives -1 with the same result.
bool MatrixCanvas::focusNextPrevChild(bool next)
{
    // From the focused chart on; when it was scrolled out of sight, from what is in view instead.
    const QRect inView = chartArea().translated(scrollOffset());
    int target = m_focused < 0 ? -1 : m_focused + (next ? 1 : -1);
    if (m_focused >= 0 && !m_layout.place(m_focused).rect.intersects(inView)) {
        // Going forwards starts at the first chart in view, going backwards at the last.
        const int shown = firstChartIn(inView, !next);
        target = shown >= 0 ? shown : target;
    }
    if (target >= 0 && target < m_data.chartsLaidOut) {
        setFocusedChart(target);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

// A chart focused earlier is kept. Otherwise Tab starts at the first chart in view and Shift + Tab
// at the last, so that going on in the same direction passes through the visible ones.
void MatrixCanvas::focusInEvent(QFocusEvent* event)
{
    if (m_focused < 0 && !m_data.isEmpty()) {
        const int chart =
            firstChartIn(chartArea().translated(scrollOffset()), event->reason() == Qt::BacktabFocusReason);
        m_focused = chart >= 0 ? chart : 0;
    }
    update();
    QWidget::focusInEvent(event);
}

// The frame is painted only while the canvas has focus, so it has to be repainted away.
void MatrixCanvas::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void MatrixCanvas::keyPressEvent(QKeyEvent* event)
{
    // Keys of the number pad carry a modifier of their own; without removing it, its Enter and
    // arrows would be taken for window shortcuts below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers & ~Qt::ShiftModifier) {
        // Ctrl, Alt and Meta combinations belong to the window's own keys.
        event->ignore();
        return;
    }
    const bool shift = modifiers & Qt::ShiftModifier;
    QScrollBar& h = horizontalBar(m_host);
    QScrollBar& v = verticalBar(m_host);
    switch (event->key()) {
    case Qt::Key_Left:
        h.triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        h.triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Up:
        v.triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        v.triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        (shift ? h : v).triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        (shift ? h : v).triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        h.triggerAction(QAbstractSlider::SliderToMinimum);
        v.triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        h.triggerAction(QAbstractSlider::SliderToMaximum);
        v.triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_focused < 0) {
            event->ignore();
            return;
        }
        activateChart(m_focused);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void MatrixCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = chartAt(pixelAt(event->position()));
        if (m_pressed >= 0) {
            // Set directly, not through setFocusedChart(), which could scroll a partly hidden
            // chart away from under the cursor before the button is released.
            m_focused = m_pressed;
            update();
        }
    }
    event->accept();
}

void MatrixCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const int pressed = m_pressed;
    // Forgotten before the signal goes out, so whatever the receiver does finds no click half
    // done. If install() ran between press and release, m_pressed is -1 already and nothing is
    // activated.
    m_pressed = -1;
    event->accept();
    // A click is a press and a release on the same chart; a small chart never moves its own axes.
    if (pressed >= 0 && chartAt(pixelAt(event->position())) == pressed)
        activateChart(pressed);
}

// The base class would treat this as another press. Taking it here leaves m_pressed at -1, so the
// release that follows activates nothing and a double click counts once.
void MatrixCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is not a new click.
    event->accept();
}

void MatrixCanvas::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        // Pictures drawn in the old look, here or under way, are not shown.
        ++m_generation;
        dropWaitingDrawings();
        m_drawing.clear();
        m_cache.clear();
    }
    QWidget::changeEvent(event);
}

bool MatrixCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QPoint at = help->pos();
        if (const int chart = chartAt(at); chart >= 0) {
            // Given this box, Qt hides the tip as soon as the cursor leaves the visible part of
            // the chart, so it can't stay over a neighbour.
            const QRect box = m_layout.place(chart).rect.translated(-scrollOffset()).intersected(chartArea());
            QToolTip::showText(help->globalPos(), richToolTip(toolTipText(chart)), this, box);
        } else if (const QString text = toolTipAt(at); !text.isEmpty()) {
            QToolTip::showText(help->globalPos(), richToolTip(text), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// Returns the picture of a chart, or a null image if it is being drawn elsewhere and will cause a
// repaint when done. A chart of up to kBackgroundRows rows is drawn here and now.
QImage MatrixCanvas::chartImage(int chart, qreal dpr) const
{
    QImage cached = m_cache.find(chart);
    // A picture made for another pixel ratio, as after a move to a different screen, would have
    // the wrong sharpness and is drawn anew.
    if (!cached.isNull() && cached.devicePixelRatio() == dpr)
        return cached;
    if (endRowOf(chart) > kBackgroundRows) {
        drawInBackground(chart, dpr);
        return QImage();
    }
    QImage image =
        renderSmallChart(pointsOf(chart), MatrixLayout::kCellSize, MatrixLayout::kCellSize, dpr, font());
    m_cache.insert(chart, image);
    return image;
}

// Keeps at most one entry per chart in m_drawing, so repeated painting does not queue the same
// chart twice. The flag is shared with the worker and tells dropWaitingDrawings() whether the
// drawing has begun.
void MatrixCanvas::drawInBackground(int chart, qreal dpr) const
{
    if (m_drawing.count(chart))
        return;
    auto started = std::make_shared<std::atomic<bool>>(false);
    m_drawing.emplace(chart, started);
    auto* self = const_cast<MatrixCanvas*>(this);
    // The worker gets copies of all it needs and reads no member of the canvas. The queued call
    // brings the finished image back to the canvas's own thread.
    m_drawers.start(
        [self, started, chart, dpr, generation = m_generation, points = pointsOf(chart), font = font()] {
            *started = true;
            const QImage image =
                renderSmallChart(points, MatrixLayout::kCellSize, MatrixLayout::kCellSize, dpr, font);
            QMetaObject::invokeMethod(
                self, [self, generation, chart, image] { self->pictureDrawn(generation, chart, image); },
                Qt::QueuedConnection);
        });
}

void MatrixCanvas::pictureDrawn(int generation, int chart, const QImage& image)
{
    // Must come before the erase: m_drawing may by now hold a new request under the same chart
    // number, made for the present data.
    if (generation != m_generation)
        return;
    m_drawing.erase(chart);
    // A chart the worker had no memory for stays blank until its place is painted again, rather than
    // being asked for again at once.
    if (image.isNull())
        return;
    m_cache.insert(chart, image);
    update(m_layout.place(chart).rect.translated(-scrollOffset()));
}

// The pool's queue is emptied first, then the entries not yet begun are forgotten. If they stayed
// in the map, drawInBackground() would take those charts as under way and never draw them.
// Drawings already begun keep their entries.
void MatrixCanvas::dropWaitingDrawings()
{
    m_drawers.clear();
    for (auto it = m_drawing.begin(); it != m_drawing.end();)
        it = it->second->load() ? std::next(it) : m_drawing.erase(it);
}

void MatrixCanvas::paintChart(QPainter& painter, const MatrixItem& item, const QRect& target, qreal dpr) const
{
    paintChartPicture(painter, chartImage(item.chart, dpr), target, cornerText(item.chart), font());
}

QString MatrixCanvas::cornerText(int chart) const
{
    return m_coefficientShown ? shortCoefficientText(coefficientText(chart).toStdString()) : QString();
}

void MatrixCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QColor background = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    painter.fillRect(event->rect(), background);
    if (m_data.isEmpty())
        return;
    painter.setFont(font());

    const QPoint offset = scrollOffset();
    const qreal dpr = devicePixelRatioF();
    const QRect area = chartArea();
    const QRect dirty = event->rect();
    const std::vector<MatrixItem> items = itemsIn(QRect(offset, size()));
    // Only the charts in view now are worth drawing, all of them, whatever part of the view is painted.
    dropWaitingDrawings();
    // Goes through all charts in view and not just the dirty ones, because the call above has also
    // removed the waiting drawings of the others.
    for (const MatrixItem& item : items)
        if (item.kind == MatrixItem::Kind::Chart && endRowOf(item.chart) > kBackgroundRows &&
            !m_cache.contains(item.chart))
            drawInBackground(item.chart, dpr);

    painter.save();
    // Keeps partly scrolled charts from painting over the frozen names; the restore after the loop
    // lifts the clip for the names themselves.
    painter.setClipRect(area.intersected(dirty));
    for (const MatrixItem& item : items) {
        if (item.kind != MatrixItem::Kind::Chart)
            continue;
        const QRect target = item.rect.translated(-offset);
        if (!target.intersects(dirty))
            continue;
        paintChart(painter, item, target, dpr);
        if (item.chart == m_focused && hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusFrameWidth));
            painter.setBrush(Qt::NoBrush);
            // The outline is moved in by half the pen's width. On a cell from 0 to 100 it runs at
            // 1 and 99, so the pen of 2 covers 0 to 2 and 98 to 100 and does not spill into the
            // neighbours.
            painter.drawRect(target.adjusted(1, 1, -1, -1));
        }
    }
    painter.restore();

    // The names stay along the edges, over the charts that scroll under them.
    const QColor line = palette().color(QPalette::Mid);
    const int band = bottomBandTop();
    const std::vector<MatrixItem> shown = visibleItems();
    if (band >= 0) {
        const QRect strip(0, band, width(), height() - band);
        painter.fillRect(strip, background);
        // The line is drawn only when the band is held above its natural place, that is, when more
        // of the matrix lies hidden beneath it.
        if (band < m_layout.extent().height() - MatrixLayout::kLabelHeight - offset.y()) {
            painter.setPen(line);
            painter.drawLine(strip.topLeft(), strip.topRight());
        }
    }
    if (leftBandFrozen()) {
        // Stops at the column names' band, which already fills the corner where the two strips
        // would meet.
        const QRect strip(0, 0, MatrixLayout::kRowLabelWidth, band >= 0 ? band : height());
        painter.fillRect(strip, background);
        painter.setPen(line);
        painter.drawLine(strip.topRight(), strip.bottomRight());
    }
    for (const MatrixItem& item : shown)
        if (item.kind != MatrixItem::Kind::Chart)
            paintLabelItem(painter, item, item.rect, text);
}

// Throws Failure when there is nothing to save or a side is above kMaxPictureSide, so picture()
// fails before it gathers anything.
QSize MatrixCanvas::pictureSize() const
{
    if (m_data.isEmpty())
        throw Failure(QStringLiteral("保存する散布図行列がありません"));
    const QSize size = m_layout.extent();
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        throw Failure(
            QStringLiteral(
                "散布図行列が大きすぎて1枚の画像にできません (%1 × %2 ピクセル、上限は縦横 %3 ピクセル)")
                .arg(size.width())
                .arg(size.height())
                .arg(kMaxPictureSide));
    return size;
}

// Returns a task that holds copies and no reference to the canvas, so it may run on another thread
// while the canvas takes new data or goes away.
PictureTask MatrixCanvas::picture() const
{
    const QSize size = pictureSize();
    // Everything the painting reads is taken now: the columns and the correlation grid are never changed
    // once made, and the corner texts are read here from the grid as it stands.
    std::vector<QString> corners(static_cast<std::size_t>(m_data.chartsLaidOut));
    for (int chart = 0; chart < m_data.chartsLaidOut; ++chart)
        corners[static_cast<std::size_t>(chart)] = cornerText(chart);
    auto paint = [data = m_data, layout = m_layout, corners = std::move(corners), font = font(),
                  size](QPainter& painter, Progress* progress) {
        const std::vector<MatrixItem> items = matrixItemsIn(data, layout, QRect(QPoint(0, 0), size));
        beginStage(progress, WorkStage::Drawing, static_cast<std::uint64_t>(data.chartsLaidOut));
        painter.save();
        // Drawing can throw, for one when memory runs out; the guard gives the caller its painter
        // back as it was in that case too.
        const auto restore = qScopeGuard([&painter] { painter.restore(); });
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        painter.setFont(font);
        std::vector<const MatrixItem*> charts;
        for (const MatrixItem& item : items) {
            if (item.kind == MatrixItem::Kind::Chart)
                charts.push_back(&item);
            else
                paintLabelItem(painter, item, item.rect, Qt::black);
        }
        // The charts are drawn a few at a time on every worker (a chart of a million points takes tens of
        // milliseconds), then painted into the picture in order; a few each keeps the pictures in waiting
        // small.
        const std::size_t batch = std::size_t{workerCount()} * 4;
        // With 8 workers a batch is 32, so 100 charts go in rounds of 32, 32, 32 and 4. At most
        // one batch of images is held at a time, whatever the size of the matrix.
        std::vector<QImage> images(std::min(batch, charts.size()));
        for (std::size_t first = 0; first < charts.size(); first += batch) {
            const std::size_t count = std::min(batch, charts.size() - first);
            // Each worker writes only the images of its own range, so they need no lock. The
            // painter is used after the round, by the calling thread alone.
            parallelFor(count, std::size_t{1} << 16, [&](std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k) {
                    // The pixel ratio is 1 here, not the screen's, so the saved picture has the
                    // same size on every display.
                    images[k] = renderSmallChart(chartPoints(data, layout, charts[first + k]->chart),
                                                 MatrixLayout::kCellSize, MatrixLayout::kCellSize, 1.0, font);
                    // On the screen a chart without memory for its pixels stays blank for a while; a
                    // picture with a blank chart would be saved as if whole.
                    if (images[k].isNull())
                        throw std::bad_alloc();
                    advance(progress, 1);
                }
            });
            for (std::size_t k = 0; k < count; ++k) {
                const MatrixItem& item = *charts[first + k];
                paintChartPicture(painter, images[k], item.rect, corners[static_cast<std::size_t>(item.chart)],
                                  font);
                // Frees the pixels as soon as they are painted, not when the next round replaces
                // them.
                images[k] = QImage();
            }
        }
    };
    return {size, std::move(paint)};
}

// Paints the whole matrix at once on the calling thread, without progress, and throws as
// pictureSize() does.
void MatrixCanvas::paintPicture(QPainter& painter) const
{
    picture().paint(painter, nullptr);
}

} // namespace rilo
