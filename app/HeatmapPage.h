#pragma once

#include "analysis/PairRows.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QToolBar;

namespace rilo {

class GridSource;
class Heatmap;

// The page of the heatmap: a tool bar with the choice of order above the heatmap itself.
class HeatmapPage final : public QWidget
{
    Q_OBJECT

public:
    explicit HeatmapPage(QWidget* parent = nullptr);

    // What the heatmap shows; see Heatmap.
    void setCorrelation(std::shared_ptr<const GridSource> correlation);
    void setPairList(std::shared_ptr<const GridSource> pairs, PairColumns columns);

    Heatmap* heatmap() const { return m_heatmap; }
    // "クラスタ順に並べる": checked shows the variables in the order of their clustering.
    QCheckBox* clusterToggle() const { return m_cluster; }
    QToolBar* toolBar() const { return m_toolBar; }

    // Shows the clustered order made elsewhere (after clusterOrderWanted), or, with nothing, takes the
    // request back: the toggle is cleared and the order stays as it was.
    void showClusteredOrder(std::optional<std::vector<int>> order);

signals:
    // A click on a cell off the diagonal (see Heatmap::pairClicked).
    void pairClicked(int xColumn, int yColumn);
    // The toggle was checked for a heatmap of many variables whose clustered order is not known yet: its
    // owner makes it off the window's thread and hands it to showClusteredOrder.
    void clusterOrderWanted();

private:
    // The clustered order is not known yet and is long work to make: it is then asked for.
    bool clusteringIsLongWork() const;

    QToolBar* m_toolBar = nullptr;
    QCheckBox* m_cluster = nullptr;
    Heatmap* m_heatmap = nullptr;
};

} // namespace rilo
