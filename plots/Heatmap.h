#pragma once

#include "analysis/CorrelationSquare.h"
#include "analysis/PairRows.h"
#include "plots/PictureTask.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace rilo {

class GridSource;
class Progress;

// The colour of a coefficient: a diverging blue–white–red scale that readers with any of the common
// colour vision deficiencies can still read (ColorBrewer's RdBu, dark blue at −1, near white at 0, dark
// red at 1), interpolated between its eleven steps; values beyond ±1 take the end colours.
QColor heatmapColour(double r);
// The colour of a pair whose coefficient is no number.
QColor heatmapMissingColour();

// The correlation matrix as a square of coloured cells, every pair shown both ways round, with the
// variable names along the left and top edges and a legend of the scale. The cells are one picture of
// one pixel per cell, stretched to the cell size, so a few thousand variables cost no more than their
// pixels; names are drawn only where they can be read. The variables come in table order or in the
// order of their clustering. Ctrl + wheel (or Ctrl + plus / minus) makes cells larger or smaller,
// Ctrl + 0 fits the whole square again.
class Heatmap final : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit Heatmap(QWidget* parent = nullptr);
    ~Heatmap() override;

    // Shows the coefficients of a triangular correlation grid; null shows nothing.
    void setCorrelation(std::shared_ptr<const GridSource> correlation);
    // The pair list whose n and p the tool tips quote; columns tells the data columns of each list row.
    // Without columns, rows are matched by their names where a name heads one variable only.
    void setPairList(std::shared_ptr<const GridSource> pairs, PairColumns columns);

    // From this many variables on, clustering takes long enough to be worth doing off the window's thread
    // (setClusteredOrder); below it, setClusterOrder clusters at once.
    static constexpr int kClusterElsewhereFrom = 800;

    // Table order (false) or the order of average-linkage clustering on 1 − |r| (true).
    void setClusterOrder(bool clustered);
    bool clusterOrder() const { return m_clustered; }
    // Whether the clustered order of the present coefficients is known already.
    bool hasClusteredOrder() const { return m_clusteredOrder.has_value(); }
    // Takes the clustered order (correlationClusterOrder of square()) made elsewhere; an order of another
    // number of variables is ignored.
    void setClusteredOrder(std::vector<int> order);

    const CorrelationSquare& square() const { return m_square; }
    int variableCount() const { return m_square.variableCount(); }
    // The data columns (1 …) in the order shown, top to bottom and left to right.
    std::vector<int> shownColumns() const;

    // The cell size on screen in pixels: the largest that fits the whole square, or the zoomed one.
    int cellSize() const;
    // Sets the cell size on screen; 0 fits the whole square again.
    void setZoomedCellSize(int pixels);
    // Whether the names are drawn along the edges at the present cell size.
    bool namesShown() const;
    // The name along the edges at a place of the order, shortened with "…" to its strip; empty when names
    // are hidden.
    QString edgeName(int position) const;

    // Where the cell of shown row and column is, in viewport coordinates.
    QRect cellRect(int row, int col) const;
    // The shown row and column of the cell at a viewport point; nothing outside the square.
    std::optional<QPoint> cellAt(const QPoint& viewportPos) const;
    // What the tool tip shows at a viewport point: a cell's pair, r, n and p, or a full name over the
    // edges; empty elsewhere.
    QString toolTipAt(const QPoint& viewportPos) const;
    // The tool tip of the cell of shown row and column: "row name × column name", then the coefficient as
    // the correlation grid writes it, and n, p and Holm's p from the pair list when it has the pair.
    QString cellToolTip(int row, int col) const;

    // The whole heatmap as a picture, names and legend included: the cell size at which it is saved
    // (names readable, the square at most a few thousand pixels), its size at a cell size, and its drawing
    // from (0, 0) on a white ground. Any painter will do: an image, an SVG generator, a printer.
    int pictureCellSize() const;
    QSize pictureSize(int cellSize) const;
    // Where the square's top left corner is in the picture.
    QPoint pictureOrigin(int cellSize) const;
    void paintHeatmap(QPainter& painter, int cellSize) const;
    // The same at pictureCellSize(), as the scatter-plot matrix offers its whole picture: its size
    // (throwing Failure for a single variable), and the picture to be painted on another thread while
    // this heatmap goes on.
    QSize pictureSize() const;
    PictureTask picture() const;

signals:
    // A click on a cell off the diagonal: x is the variable of the cell's column, y that of its row.
    void pairClicked(int xColumn, int yColumn);

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout;
    struct Colours;

    Layout layoutFor(int cellSize) const;
    int fittedCellSize() const;
    // The part of the viewport the cells scroll in.
    QRect matrixView() const;
    QPoint scrollOffset() const;
    void relayout();
    const std::vector<int>& order() const;
    const QImage& cells() const;
    int listRowOf(int a, int b) const;
    void zoomBy(int steps, const QPoint& anchor);
    // The cells, one pixel each, of the variables in the order shown.
    static QImage cellsOf(const CorrelationSquare& square, const std::vector<int>& shown, Progress* progress);
    // The whole picture from (0, 0), and the part of it in view; neither reads anything of a heatmap, so
    // a picture can be painted on another thread.
    static void paintWhole(QPainter& painter, const Layout& layout, const CorrelationSquare& square,
                           const std::vector<int>& shown, const QImage& cells);
    static void paintContent(QPainter& painter, const Layout& layout, const CorrelationSquare& square,
                             const std::vector<int>& shown, const QRect& view, const QPoint& scroll,
                             const QImage& cells, bool stretch, const Colours& colours);

    CorrelationSquare m_square;
    std::shared_ptr<const GridSource> m_pairs;
    PairColumns m_pairColumns;
    bool m_clustered = false;
    int m_zoomedCell = 0;
    std::unique_ptr<Layout> m_layout;
    // Made when first needed and dropped when what they depend on changes.
    mutable std::optional<std::vector<int>> m_tableOrder;
    mutable std::optional<std::vector<int>> m_clusteredOrder;
    mutable QImage m_cells;
    mutable std::optional<PairLookup> m_lookup;
    std::optional<QPoint> m_pressed;
    std::optional<QPoint> m_hover;
};

} // namespace rilo
