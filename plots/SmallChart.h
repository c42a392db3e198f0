#pragma once

#include "plots/ScatterMatrix.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace rilo {

class GridSource;

// One small scatter chart of the matrix: paints its points from a cached image and reports clicks.
class SmallChart final : public QWidget
{
    Q_OBJECT

public:
    SmallChart(int xColumn, int yColumn, QWidget* parent = nullptr);
    ~SmallChart() override;

    int xColumn() const { return m_xColumn; }
    int yColumn() const { return m_yColumn; }
    // x column × 65536 + y column, as long as that fits in an int; -1 otherwise.
    int tag() const;

    // The points are only kept here; the picture is drawn at the first paint, so that charts scrolled
    // out of sight cost nothing but their arrays.
    void setPoints(PairPoints points);
    const PairPoints& points() const { return m_points; }

    // The variable names the tool tip shows.
    void setHeadings(const QString& xHeading, const QString& yHeading);
    // The cell of the correlation grid that holds this pair's coefficient; the tool tip shows that
    // text as it stands when asked, so it always agrees with the Correlation tab.
    void setCoefficientCell(const GridSource* correlationGrid, int col, int row);
    // The pair ("Y × X"), the number of points and their correlation coefficient: the grid's text
    // when the grid holds one, else the coefficient of the chart's own points.
    QString toolTipText() const;

    bool hasCachedImage() const { return !m_image.isNull(); }
    // Frees the cached picture; the next paint draws it again.
    void releaseImage();

signals:
    void clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_xColumn;
    int m_yColumn;
    PairPoints m_points;
    QString m_xHeading;
    QString m_yHeading;
    const GridSource* m_coefficientGrid = nullptr;
    int m_coefficientCol = 0;
    int m_coefficientRow = 0;
    QImage m_image;
    bool m_pressed = false;
};

} // namespace rilo
