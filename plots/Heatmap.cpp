/*
 * Draws a table of correlations as a square of coloured cells with name strips and a legend, both
 * in a scroll area and into saved pictures. A change of table, order, zoom, size or font runs
 * relayout, whose Layout is then shared by painting, hit tests and scroll bars. The colours are
 * kept as an image with one pixel per cell in the order shown, made on first use and dropped when
 * the table or the order changes. Mouse positions go back through cellAt to shown positions, and
 * from there through order() to variables.
 */
#include "plots/Heatmap.h"

#include "analysis/Clustering.h"
#include "core/Failure.h"
#include "core/Progress.h"
#include "plots/ChartDrawing.h"
#include "table/GridSource.h"
#include "table/TextGrid.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numeric>

namespace rilo {

namespace {

// ColorBrewer RdBu with 11 classes, from −1 to 1.
constexpr std::array<QRgb, 11> kScale = {0x053061, 0x2166ac, 0x4393c3, 0x92c5de, 0xd1e5f0, 0xf7f7f7,
                                         0xfddbc7, 0xf4a582, 0xd6604d, 0xb2182b, 0x67001f};

constexpr int kPad = 4;
// Between a name and the square.
constexpr int kNameGap = 4;
// Names longer than this are shortened, so a long heading cannot push the square aside.
constexpr int kMaxNameExtent = 160;
// Smaller cells cannot carry a name's height.
constexpr int kReadableCell = 10;
// In pixels. The font follows the cell at two pixels less, so a cell of 10 gets 8, and cells from
// 14 on get this size.
constexpr int kLargestNameFont = 12;
// Fitting never makes cells larger than this, so three variables do not fill the screen.
constexpr int kLargestFittedCell = 40;
// Only zooming reaches this size; fitting stops at kLargestFittedCell.
constexpr int kLargestZoomedCell = 64;
// From this size on, thin white lines keep neighbouring cells of the same colour apart.
constexpr int kLinesFrom = 8;
constexpr int kLegendGap = 16;
constexpr int kLegendBar = 14;
constexpr int kLegendTick = 4;
constexpr int kLegendLabelGap = 3;
constexpr int kShortestLegend = 120;
constexpr int kTallestLegend = 240;
constexpr int kLegendFont = 11;
// A saved square stays below this many pixels a side.
constexpr int kLargestPictureSquare = 5000;
// Up to 312 variables get this size in a picture; 313 already need 15 pixels to keep to
// kLargestPictureSquare.
constexpr int kPictureCell = 16;

// These are values of r from the top of the legend down. layoutFor measures their texts too, so a
// longer text widens the legend.
constexpr std::array<double, 5> kLegendTicks = {1.0, 0.5, 0.0, -0.5, -1.0};

QString tickText(double value)
{
    return QString::number(value, 'g', 2);
}

// The channels are taken as signed numbers because b - a is often negative. From 0xf7 to 0xfd at a
// fraction of 0.5, 247 and 253 give 250.
int channelBetween(QRgb from, QRgb to, int shift, double fraction)
{
    const int a = static_cast<int>((from >> shift) & 0xff);
    const int b = static_cast<int>((to >> shift) & 0xff);
    return static_cast<int>(std::lround(a + (b - a) * fraction));
}

// The scale as a bare pixel value, for filling a picture of millions of cells.
QRgb scaleRgb(double r)
{
    // NaN has to leave here: it would pass through clamp and floor, and its conversion to an index
    // is undefined.
    if (std::isnan(r))
        return heatmapMissingColour().rgb();
    // Maps −1 to 1 onto 0 to 10, the indices of kScale. For r = 0.5 the position is 7.5, halfway
    // between the colours 7 and 8.
    const double position = (std::clamp(r, -1.0, 1.0) + 1.0) * 5.0;
    // The cap at 9 is for r = 1: its position is 10, and step + 1 would read past the end. It
    // becomes step 9 with a fraction of 1, which is the last colour.
    const auto step = static_cast<std::size_t>(std::min(9.0, std::floor(position)));
    const double fraction = position - static_cast<double>(step);
    const QRgb from = kScale[step];
    const QRgb to = kScale[step + 1];
    return qRgb(channelBetween(from, to, 16, fraction), channelBetween(from, to, 8, fraction),
                channelBetween(from, to, 0, fraction));
}

QFont sizedFont(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

QString escapedToolTip(const QString& text)
{
    // As rich text, so that a variable name that looks like markup is shown as it is.
    return QStringLiteral("<p style='white-space:pre'>%1</p>")
        .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

} // namespace

QColor heatmapColour(double r)
{
    return QColor::fromRgb(scaleRgb(r));
}

QColor heatmapMissingColour()
{
    // Clearly darker than the near-white the scale has at 0, so a missing value does not look like
    // no correlation.
    return QColor(0xb4, 0xb4, 0xb4);
}

// Where everything goes at one cell size, in picture coordinates: the name strips, the square right of
// and below them, the legend right of the square.
struct Heatmap::Layout
{
    int count = 0;
    int cell = 1;
    bool names = false;
    QFont nameFont;
    QFont legendFont;
    // The width of the strip of row names, which is also the height of the strip of column names.
    int nameExtent = 0;
    int legendWidth = 0;

    // One number serves for x and y, as both name strips have the same extent.
    int origin() const { return kPad + nameExtent; }
    int square() const { return count * cell; }
    int legendHeight(int viewHeight) const { return std::clamp(viewHeight, kShortestLegend, kTallestLegend); }
    // The bar starts this far below the square's top, so that the label of its top tick fits above it.
    int legendInset() const { return QFontMetrics(legendFont).height() / 2 + 1; }
    // For a few variables the legend decides the height: three cells of 16 make a square of 48,
    // while the legend takes at least 120 and its insets.
    QSize picture() const
    {
        const int height = std::max(square(), legendHeight(square()) + 2 * legendInset());
        // Only the bottom needs kPad added here; the right margin is already part of legendWidth.
        return {origin() + square() + legendWidth, origin() + height + kPad};
    }
};

// What differs between the two targets of paintContent: the screen passes palette colours, a
// picture has white ground and lines with black text.
struct Heatmap::Colours
{
    QColor ground;
    QColor text;
    QColor lines;
};

Heatmap::Heatmap(QWidget* parent) : QAbstractScrollArea(parent), m_layout(std::make_unique<Layout>())
{
    setObjectName(QStringLiteral("heatmap"));
    setMouseTracking(true);
    // Without tracking, moves would arrive only while a button is held, and the hover frame would
    // not follow the mouse.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    relayout();
}

// Defined here because unique_ptr needs the complete Layout to delete it.
Heatmap::~Heatmap() = default;

// Everything derived from the old table goes: both orders, the image, and the lookup, which was
// built from the old names. The pressed and hovered cells go too, since they may lie outside the
// new square. The pair list stays until setPairList replaces it.
void Heatmap::setCorrelation(std::shared_ptr<const GridSource> correlation)
{
    m_square = CorrelationSquare(std::move(correlation));
    // Another table may have a different number of variables: it starts fitted again.
    m_zoomedCell = 0;
    m_tableOrder.reset();
    m_clusteredOrder.reset();
    m_cells = QImage();
    m_lookup.reset();
    m_pressed.reset();
    m_hover.reset();
    relayout();
}

void Heatmap::setPairList(std::shared_ptr<const GridSource> pairs, PairColumns columns)
{
    m_pairs = std::move(pairs);
    m_pairColumns = std::move(columns);
    // Built anew when a tool tip next asks for a pair. Nothing is repainted, as the list feeds
    // only the tool tips.
    m_lookup.reset();
}

void Heatmap::setClusterOrder(bool clustered)
{
    if (clustered == m_clustered)
        return;
    m_clustered = clustered;
    // A few thousand variables take a moment to cluster; the order is kept for the grid once made.
    if (clustered && !m_clusteredOrder && variableCount() >= kClusterElsewhereFrom) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Called for its side effect: it fills m_clusteredOrder while the wait cursor shows, so
        // that the next paint finds it ready.
        order();
        QGuiApplication::restoreOverrideCursor();
    }
    // The image holds the cells in the order shown, so it is of no use after a switch.
    m_cells = QImage();
    relayout();
}

// Takes an order worked out elsewhere. One of another length belongs to a different table and is
// ignored. Only the length is compared, so the caller must pass each index from 0 to n - 1 once:
// the entries are used as indices later.
void Heatmap::setClusteredOrder(std::vector<int> order)
{
    if (static_cast<int>(order.size()) != variableCount())
        return;
    m_clusteredOrder = std::move(order);
    if (m_clustered) {
        m_cells = QImage();
        relayout();
    }
}

// Maps a shown position to a variable: with {2, 0, 1} the first row and the first column show
// variable 2. Both orders are made on first use and kept, and the reference returned is valid only
// until the setters reset or replace them.
const std::vector<int>& Heatmap::order() const
{
    if (m_clustered) {
        if (!m_clusteredOrder)
            m_clusteredOrder = correlationClusterOrder(m_square);
        return *m_clusteredOrder;
    }
    if (!m_tableOrder) {
        m_tableOrder.emplace(static_cast<std::size_t>(variableCount()));
        std::iota(m_tableOrder->begin(), m_tableOrder->end(), 0);
    }
    return *m_tableOrder;
}

// Counts the variables from 1, as pairClicked does: the order {2, 0, 1} becomes {3, 1, 2}.
std::vector<int> Heatmap::shownColumns() const
{
    std::vector<int> columns = order();
    for (int& column : columns)
        ++column;
    return columns;
}

// Returns one pixel per cell. It works only on its arguments and no member, which lets the task
// made by picture() run it on another thread.
QImage Heatmap::cellsOf(const CorrelationSquare& square, const std::vector<int>& shown, Progress* progress)
{
    const int n = square.variableCount();
    if (n == 0)
        return {};
    beginStage(progress, WorkStage::Drawing, static_cast<std::uint64_t>(n));
    // In table order first, row by row along the stored pairs, the lower half copied over in tiles so
    // that both halves are walked in memory order; then rows and columns are put in the order shown.
    QImage table = allocatedImage(n, n, QImage::Format_RGB32);
    const QRgb one = scaleRgb(1.0);
    for (int a = 0; a < n; ++a) {
        auto* line = reinterpret_cast<QRgb*>(table.scanLine(a));
        line[a] = one;
        for (int b = a + 1; b < n; ++b)
            line[b] = scaleRgb(square.value(a, b));
        advance(progress, 1);
    }
    // A tile of 64 by 64 pixels of four bytes is 16 KB, so the rows read and the rows written can
    // stay in the processor's cache together.
    constexpr int kTile = 64;
    for (int top = 0; top < n; top += kTile)
        for (int left = 0; left <= top; left += kTile)
            for (int a = top; a < std::min(n, top + kTile); ++a) {
                auto* line = reinterpret_cast<QRgb*>(table.scanLine(a));
                // Stopping at a keeps to the part below the diagonal. Each pixel read is then in
                // row b, column a with b < a, which the first pass has filled and this one never
                // writes.
                for (int b = left; b < std::min(a, left + kTile); ++b)
                    line[b] = reinterpret_cast<const QRgb*>(table.constScanLine(b))[a];
            }
    // An order without repeats that is sorted is the table's own, so the second image and the
    // copying can be left out.
    if (std::is_sorted(shown.begin(), shown.end()))
        return table;
    QImage cells = allocatedImage(n, n, QImage::Format_RGB32);
    for (int row = 0; row < n; ++row) {
        const auto* from = reinterpret_cast<const QRgb*>(table.constScanLine(shown[static_cast<std::size_t>(row)]));
        auto* line = reinterpret_cast<QRgb*>(cells.scanLine(row));
        for (int col = 0; col < n; ++col)
            line[col] = from[shown[static_cast<std::size_t>(col)]];
    }
    return cells;
}

// A null image means not made yet, or no variables at all; the setters bring it back to null to
// have it redrawn in the new order.
const QImage& Heatmap::cells() const
{
    if (m_cells.isNull() && variableCount() > 0)
        m_cells = cellsOf(m_square, order(), nullptr);
    return m_cells;
}

// Measures only and changes no member, so fitting and pictures can try a cell size without
// disturbing the layout on the screen.
Heatmap::Layout Heatmap::layoutFor(int cellSize) const
{
    Layout layout;
    layout.count = variableCount();
    // Hit tests and painting divide by the cell size, so it must never be 0.
    layout.cell = std::max(1, cellSize);
    layout.names = layout.cell >= kReadableCell && layout.count > 0;
    layout.nameFont = layout.names ? sizedFont(font(), std::min(kLargestNameFont, layout.cell - 2)) : font();
    layout.legendFont = sizedFont(font(), kLegendFont);
    if (layout.names) {
        const QFontMetrics metrics(layout.nameFont);
        int widest = 0;
        // Stops once a name reaches the limit, because further names can no longer change the
        // strip.
        for (int v = 0; v < layout.count && widest < kMaxNameExtent; ++v)
            widest = std::max(widest, metrics.horizontalAdvance(m_square.name(v)));
        // A widest name of 50 pixels gives a strip of 56: painting keeps 4 as the gap to the
        // square, and the other 2 are slack against shortening a name that just fits.
        layout.nameExtent = std::min(kMaxNameExtent, widest + kNameGap + 2);
    }
    const QFontMetrics legend(layout.legendFont);
    int label = 0;
    for (double tick : kLegendTicks)
        label = std::max(label, legend.horizontalAdvance(tickText(tick)));
    layout.legendWidth = kLegendGap + kLegendBar + kLegendTick + kLegendLabelGap + label + kPad;
    return layout;
}

// Tries with names first, measured at the largest name font. If that leaves less than
// kReadableCell per cell, the names go and their strip's room is given to the cells: 400 pixels
// for 50 variables are 8 each, too few for names.
int Heatmap::fittedCellSize() const
{
    const int n = variableCount();
    if (n <= 0)
        return 1;
    const QSize room = viewport()->size();
    const Layout named = layoutFor(kLargestFittedCell);
    const int withNames = std::min(room.width() - named.origin() - named.legendWidth,
                                   room.height() - named.origin() - kPad) / n;
    if (withNames >= kReadableCell)
        return std::min(kLargestFittedCell, withNames);
    const Layout bare = layoutFor(1);
    const int without = std::min(room.width() - bare.origin() - bare.legendWidth, room.height() - bare.origin() - kPad) / n;
    // Kept below kReadableCell, or layoutFor would bring back the names for which there was no
    // room. At the lower end of 1 the square may exceed the view and is scrolled.
    return std::clamp(without, 1, kReadableCell - 1);
}

int Heatmap::cellSize() const
{
    return m_layout->cell;
}

// Zero or less returns to fitting, which then follows every resize; a size above 0 stays until it
// is changed.
void Heatmap::setZoomedCellSize(int pixels)
{
    m_zoomedCell = pixels <= 0 ? 0 : std::min(pixels, kLargestZoomedCell);
    relayout();
}

bool Heatmap::namesShown() const
{
    return m_layout->names;
}

void Heatmap::relayout()
{
    *m_layout = layoutFor(m_zoomedCell > 0 ? m_zoomedCell : fittedCellSize());
    // Has to come after the new layout is stored, because matrixView reads it.
    const QRect view = matrixView();
    const int square = m_layout->square();
    // The bars count pixels of the square: 1000 pixels in a view of 600 scroll from 0 to 400, and
    // a square that fits gets an empty range.
    horizontalScrollBar()->setRange(0, std::max(0, square - view.width()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, m_layout->cell));
    verticalScrollBar()->setRange(0, std::max(0, square - view.height()));
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    verticalScrollBar()->setSingleStep(std::max(1, m_layout->cell));
    viewport()->update();
}

// The part of the viewport that shows cells, empty when strips and legend leave no room. With 800
// pixels across, an origin of 60, a legend of 70 and a square of 500, 170 are spare, so the view
// starts at 60 + 85 = 145.
QRect Heatmap::matrixView() const
{
    const Layout& layout = *m_layout;
    const QSize room = viewport()->size();
    const int origin = layout.origin();
    const int width = std::clamp(room.width() - origin - layout.legendWidth, 0, layout.square());
    const int height = std::clamp(room.height() - origin - kPad, 0, layout.square());
    // What the whole picture leaves free is shared on both sides.
    const int spare = std::max(0, room.width() - origin - layout.square() - layout.legendWidth);
    return {origin + spare / 2, origin, width, height};
}

QPoint Heatmap::scrollOffset() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// The rectangle may lie partly or wholly outside matrixView when scrolled, so painting with it
// needs a clip.
QRect Heatmap::cellRect(int row, int col) const
{
    const QRect view = matrixView();
    const QPoint scroll = scrollOffset();
    const int cell = m_layout->cell;
    return {view.left() + col * cell - scroll.x(), view.top() + row * cell - scroll.y(), cell, cell};
}

// The reverse of cellRect, with the column in x and the row in y. At a cell size of 10 and a
// scroll of 25, a point 12 pixels into the view is in column 37 / 10 = 3.
std::optional<QPoint> Heatmap::cellAt(const QPoint& viewportPos) const
{
    const QRect view = matrixView();
    if (!view.contains(viewportPos))
        return std::nullopt;
    const QPoint scroll = scrollOffset();
    const int col = (viewportPos.x() - view.left() + scroll.x()) / m_layout->cell;
    const int row = (viewportPos.y() - view.top() + scroll.y()) / m_layout->cell;
    if (col >= variableCount() || row >= variableCount())
        return std::nullopt;
    return QPoint(col, row);
}

QString Heatmap::edgeName(int position) const
{
    if (!m_layout->names || position < 0 || position >= variableCount())
        return {};
    const int variable = order()[static_cast<std::size_t>(position)];
    return QFontMetrics(m_layout->nameFont)
        .elidedText(m_square.name(variable), Qt::ElideRight, m_layout->nameExtent - kNameGap);
}

// Returns 0 without a list, which cellToolTip takes as no row. The lookup is built at the first
// question and kept, so that moving over the cells does not collect all names each time.
int Heatmap::listRowOf(int a, int b) const
{
    if (!m_pairs)
        return 0;
    if (!m_lookup) {
        std::vector<QString> names(static_cast<std::size_t>(variableCount()));
        for (int v = 0; v < variableCount(); ++v)
            names[static_cast<std::size_t>(v)] = m_square.name(v);
        m_lookup.emplace(*m_pairs, m_pairColumns, names);
    }
    return m_lookup->listRow(a, b);
}

QString Heatmap::cellToolTip(int row, int col) const
{
    const int n = variableCount();
    if (row < 0 || col < 0 || row >= n || col >= n)
        return {};
    // Row and column are shown positions; the square and the list know only variables, so both go
    // through the order first.
    const int a = order()[static_cast<std::size_t>(row)];
    const int b = order()[static_cast<std::size_t>(col)];
    if (a == b)
        return m_square.name(a);
    QString text = QStringLiteral("%1 × %2\n相関係数: %3").arg(m_square.name(a), m_square.name(b), m_square.text(a, b));
    const int listRow = listRowOf(a, b);
    if (listRow > 0 && listRow < m_pairs->rowCount()) {
        std::string scratch;
        // The list is read at fixed columns: 2 for n, 4 for the p value and 5 for the corrected
        // one. An empty cell and a column the list does not have give the same text.
        const auto cell = [&](int listCol) {
            const QString value = listCol < m_pairs->colCount()
                                      ? fromGridText(m_pairs->cellText(listCol, listRow, scratch))
                                      : QString();
            return value.isEmpty() ? QStringLiteral("計算できません") : value;
        };
        text += QStringLiteral("\nn: %1\np値: %2\n補正p値: %3").arg(cell(2), cell(4), cell(5));
    }
    return text;
}

QString Heatmap::toolTipAt(const QPoint& viewportPos) const
{
    if (const std::optional<QPoint> cell = cellAt(viewportPos))
        return cellToolTip(cell->y(), cell->x());
    const QRect view = matrixView();
    const QPoint scroll = scrollOffset();
    const int cell = m_layout->cell;
    // Gives the whole name, not the shortened one that is painted, and does so even when the cells
    // are too small for names to be drawn.
    const auto nameAt = [this](int position) {
        return position >= 0 && position < variableCount()
                   ? m_square.name(order()[static_cast<std::size_t>(position)])
                   : QString();
    };
    if (viewportPos.x() < view.left() && viewportPos.y() >= view.top() && viewportPos.y() <= view.bottom())
        return nameAt((viewportPos.y() - view.top() + scroll.y()) / cell);
    if (viewportPos.y() < view.top() && viewportPos.x() >= view.left() && viewportPos.x() <= view.right())
        return nameAt((viewportPos.x() - view.left() + scroll.x()) / cell);
    return {};
}

int Heatmap::pictureCellSize() const
{
    const int n = std::max(1, variableCount());
    // 100 variables get 16 pixels, 1000 get 5. Above 5000 the division gives 0, which is raised to
    // 1.
    return std::clamp(kLargestPictureSquare / n, 1, kPictureCell);
}

QSize Heatmap::pictureSize(int cellSize) const
{
    return layoutFor(cellSize).picture();
}

QSize Heatmap::pictureSize() const
{
    // As on the screen, a single variable has no pair to show.
    if (variableCount() < 2)
        throw Failure(QStringLiteral("保存するヒートマップがありません"));
    return pictureSize(pictureCellSize());
}

// The task owns copies of the layout, the square, the order and the image and holds no pointer to
// the widget, so later changes here do not reach it. pictureSize comes first because it throws
// when there is nothing to save.
PictureTask Heatmap::picture() const
{
    const QSize size = pictureSize();
    // The cells are made on the painting's thread unless the screen has made them already.
    auto paint = [layout = layoutFor(pictureCellSize()), square = m_square, shown = order(),
                  made = m_cells](QPainter& painter, Progress* progress) {
        const QImage cells = made.isNull() ? cellsOf(square, shown, progress) : made;
        paintWhole(painter, layout, square, shown, cells);
    };
    return {size, std::move(paint)};
}

QPoint Heatmap::pictureOrigin(int cellSize) const
{
    const int origin = layoutFor(cellSize).origin();
    return {origin, origin};
}

void Heatmap::paintHeatmap(QPainter& painter, int cellSize) const
{
    paintWhole(painter, layoutFor(cellSize), m_square, order(), cells());
}

void Heatmap::paintWhole(QPainter& painter, const Layout& layout, const CorrelationSquare& square,
                         const std::vector<int>& shown, const QImage& cells)
{
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), layout.picture()), Qt::white);
    if (layout.count > 0) {
        // Stretched in advance, so that every kind of painter gets sharp cells (an SVG viewer would
        // smooth a small picture it has to enlarge).
        const QImage stretched =
            cells.scaled(layout.square(), layout.square(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Without memory for it the picture would be saved without its cells, as if whole.
        if (stretched.isNull())
            throw std::bad_alloc();
        // The view is the whole square and the scroll is zero, so paintContent finds every cell in
        // view.
        const QRect view(layout.origin(), layout.origin(), layout.square(), layout.square());
        paintContent(painter, layout, square, shown, view, QPoint(0, 0), stretched, false,
                     {Qt::white, Qt::black, Qt::white});
    }
    painter.restore();
}

// Paints for the screen and for pictures alike. With stretch set, the image has one pixel per cell
// and is enlarged while drawing; otherwise it already has the size of the square.
void Heatmap::paintContent(QPainter& painter, const Layout& layout, const CorrelationSquare& square,
                           const std::vector<int>& shown, const QRect& view, const QPoint& scroll,
                           const QImage& image, bool stretch, const Colours& colours)
{
    const int n = layout.count;
    const int cell = layout.cell;
    // Where the square's first cell would be, which is outside the view once it is scrolled.
    const QPoint corner = view.topLeft() - scroll;
    // The cells in view: [first, last] of each direction.
    const int firstCol = std::clamp(scroll.x() / cell, 0, n - 1);
    // The last pixel in view counts, hence the −1: a scroll of 25 and a width of 100 at a cell
    // size of 10 end at 124 / 10 = 12.
    const int lastCol = std::clamp((scroll.x() + view.width() - 1) / cell, 0, n - 1);
    const int firstRow = std::clamp(scroll.y() / cell, 0, n - 1);
    const int lastRow = std::clamp((scroll.y() + view.height() - 1) / cell, 0, n - 1);

    painter.save();
    painter.setClipRect(view);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (stretch)
        painter.drawImage(QRect(corner, QSize(layout.square(), layout.square())), image);
    else
        painter.drawImage(corner, image);
    if (cell >= kLinesFrom) {
        // Each line takes the first pixel of its cell. Starting at 1 leaves the outer edge of the
        // square without one.
        for (int col = std::max(1, firstCol); col <= lastCol; ++col)
            painter.fillRect(corner.x() + col * cell, view.top(), 1, view.height(), colours.lines);
        for (int row = std::max(1, firstRow); row <= lastRow; ++row)
            painter.fillRect(view.left(), corner.y() + row * cell, view.width(), 1, colours.lines);
    }
    // Lifts the clip to the view, as names and legend lie outside it.
    painter.restore();

    if (layout.names) {
        const QFontMetrics metrics(layout.nameFont);
        const int room = layout.nameExtent - kNameGap;
        painter.save();
        painter.setFont(layout.nameFont);
        painter.setPen(colours.text);
        const int namesLeft = view.left() - layout.nameExtent;
        const int namesTop = view.top() - layout.nameExtent;
        // Cuts off the names of rows scrolled halfway out, which would otherwise run into the
        // space above the strip.
        painter.setClipRect(QRect(namesLeft, view.top(), room, view.height()));
        for (int row = firstRow; row <= lastRow; ++row)
            painter.drawText(
                QRect(namesLeft, corner.y() + row * cell, room, cell), Qt::AlignRight | Qt::AlignVCenter,
                metrics.elidedText(square.name(shown[static_cast<std::size_t>(row)]), Qt::ElideRight, room));
        painter.setClipRect(QRect(view.left(), namesTop, view.width(), room));
        for (int col = firstCol; col <= lastCol; ++col) {
            painter.save();
            // Turned a quarter to the left: the name starts next to the square and reads upwards.
            painter.translate(corner.x() + col * cell, namesTop + room);
            // After the turn x runs up the picture and y to the right, so a rectangle of room by
            // cell covers the strip above this column.
            painter.rotate(-90);
            painter.drawText(
                QRect(0, 0, room, cell), Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(square.name(shown[static_cast<std::size_t>(col)]), Qt::ElideRight, room));
            painter.restore();
        }
        painter.restore();
    }

    // The legend: the scale's eleven steps as the stops of a gradient, which blends between them just as
    // the cells' colours do (and stays one smooth shape in an SVG), with its ticks.
    const int left = view.right() + 1 + kLegendGap;
    const int top = view.top() + layout.legendInset();
    const int height = layout.legendHeight(view.height());
    painter.save();
    // Runs downwards while kScale runs from −1 up, so the stops are set in reverse: step 0 at 1.0,
    // the bottom, and step 10 at 0.0, the top.
    QLinearGradient scale(0, top, 0, top + height - 1);
    for (std::size_t step = 0; step < kScale.size(); ++step)
        scale.setColorAt(1.0 - static_cast<double>(step) / static_cast<double>(kScale.size() - 1),
                         QColor::fromRgb(kScale[step]));
    painter.fillRect(QRect(left, top, kLegendBar, height), scale);
    painter.setPen(colours.text);
    painter.setFont(layout.legendFont);
    painter.drawRect(left, top, kLegendBar - 1, height - 1);
    const QFontMetrics legend(layout.legendFont);
    for (double tick : kLegendTicks) {
        // With a height of 240, the tick 1 is at the top, 0.5 at 59.75, rounded to 60, and −1 at
        // 239, the bar's last pixel.
        const int y = top + static_cast<int>(std::lround((1.0 - tick) / 2.0 * (height - 1)));
        painter.drawLine(left + kLegendBar, y, left + kLegendBar + kLegendTick - 1, y);
        painter.drawText(QRect(left + kLegendBar + kLegendTick + kLegendLabelGap, y - legend.height() / 2,
                               layout.legendWidth, legend.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, tickText(tick));
    }
    painter.restore();
}

void Heatmap::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const Colours colours{palette().color(QPalette::Base), palette().color(QPalette::Text),
                          palette().color(QPalette::Base)};
    painter.fillRect(viewport()->rect(), colours.ground);
    // A single variable has no pair to show.
    if (variableCount() < 2)
        return;
    const QRect view = matrixView();
    paintContent(painter, *m_layout, m_square, order(), view, scrollOffset(), cells(), true, colours);
    if (m_hover) {
        const QRect cell = cellRect(m_hover->y(), m_hover->x());
        // In a smaller cell the frame would cover the colour it is meant to mark.
        if (cell.width() >= 4) {
            painter.setClipRect(view);
            painter.setPen(QPen(colours.text, 1));
            // A one-pixel outline reaches one pixel past the rectangle's size, so it is drawn one
            // smaller to stay inside the cell.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
}

void Heatmap::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The fitted cell size depends on the room; a zoomed one stays, but the scroll ranges change
    // with the view.
    relayout();
}

void Heatmap::scrollContentsBy(int, int)
{
    // Everything is painted again instead of being shifted, because the legend stays in place
    // while cells and names move.
    viewport()->update();
}

bool Heatmap::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            const std::optional<QPoint> cell = cellAt(help->pos());
            // The tip stays while the mouse is inside this area: over the whole cell, but for only
            // one pixel on a name, so the next name gets its own tip.
            const QRect area = cell ? cellRect(cell->y(), cell->x()) : QRect(help->pos(), QSize(1, 1));
            QToolTip::showText(help->globalPos(), escapedToolTip(text), viewport(), area);
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void Heatmap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = cellAt(pixelAt(event->position()));
    event->accept();
}

void Heatmap::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<QPoint> cell = cellAt(pixelAt(event->position()));
    // Pressing in one cell and releasing in another is no click, nor is a press or release outside
    // the square.
    const bool click = cell && m_pressed && *cell == *m_pressed;
    m_pressed.reset();
    event->accept();
    // On the diagonal a variable meets itself, which is no pair.
    if (!click || cell->x() == cell->y())
        return;
    const std::vector<int>& shown = order();
    // The column's variable comes first, then the row's, both counted from 1.
    emit pairClicked(shown[static_cast<std::size_t>(cell->x())] + 1, shown[static_cast<std::size_t>(cell->y())] + 1);
}

void Heatmap::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<QPoint> cell = cellAt(pixelAt(event->position()));
    // Compares cells, not positions, so moving within a cell costs no repaint.
    if (cell != m_hover) {
        m_hover = cell;
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void Heatmap::leaveEvent(QEvent* event)
{
    // No further move arrives once the mouse has left, so the frame would stay behind.
    if (m_hover) {
        m_hover.reset();
        viewport()->update();
    }
    QAbstractScrollArea::leaveEvent(event);
}

void Heatmap::zoomBy(int steps, const QPoint& anchor)
{
    // The point of the square under the anchor stays under it.
    const QRect before = matrixView();
    // Measured in cells, not pixels, so it holds at any size. A point 100 pixels into the view
    // with a scroll of 60 at size 16 is at 10 cells; at size 20 that is pixel 200, so the scroll
    // becomes 100.
    const QPointF spot = QPointF(anchor - before.topLeft() + scrollOffset()) / cellSize();
    int cell = cellSize();
    // A quarter more here and a fifth less below let a step out undo a step in: 16 becomes 20 and
    // then 16 again. The minimum of 1 keeps small cells moving, where the division gives 0.
    for (; steps > 0; --steps)
        cell += std::max(1, cell / 4);
    for (; steps < 0; ++steps)
        cell -= std::max(1, cell / 5);
    // Back at the fitted size or below it, the square simply fits again.
    setZoomedCellSize(cell <= fittedCellSize() ? 0 : cell);
    // Needs the new cell size, view and scroll ranges, so it must follow setZoomedCellSize. The
    // bars limit the values, so near the edges the point can shift.
    const QPoint after = (spot * cellSize()).toPoint() - (anchor - matrixView().topLeft());
    horizontalScrollBar()->setValue(after.x());
    verticalScrollBar()->setValue(after.y());
}

void Heatmap::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Each event is one step, however large its delta. A purely sideways turn does nothing,
        // but is still accepted.
        const int delta = event->angleDelta().y();
        if (delta != 0)
            zoomBy(delta > 0 ? 1 : -1, event->position().toPoint());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void Heatmap::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        // Taken as well because plus shares its key with the equals sign on many keyboards and
        // would need Shift.
        case Qt::Key_Equal:
            zoomBy(1, matrixView().center());
            return;
        case Qt::Key_Minus:
            zoomBy(-1, matrixView().center());
            return;
        case Qt::Key_0:
            setZoomedCellSize(0);
            return;
        default:
            break;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void Heatmap::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The names and the legend's labels are measured in the widget's font, so their strips have to
    // be measured again.
    if (event->type() == QEvent::FontChange)
        relayout();
}

} // namespace rilo
