/*
 * Keeps the order toggle and the heatmap in step when clustering may be too slow to do at once. A
 * small or already clustered heatmap is switched directly; otherwise clusterOrderWanted goes out,
 * and the answer comes back through showClusteredOrder. Until then the box can be checked while
 * the heatmap still shows another order.
 */
#include "app/HeatmapPage.h"

#include "app/Look.h"
#include "plots/Heatmap.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

namespace rilo {

HeatmapPage::HeatmapPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HeatmapPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar = createResultToolBar(this, QStringLiteral("HeatmapToolBar"));
    m_cluster = new QCheckBox(QStringLiteral("クラスタ順に並べる(&C)"), m_toolBar);
    m_cluster->setObjectName(QStringLiteral("HeatmapClusterOrder"));
    m_cluster->setFont(toolBarFont());
    m_cluster->setToolTip(
        QStringLiteral("1 − |r| を距離とする平均連結法で階層クラスタリングし、その順に変数を並べます"));
    m_toolBar->addWidget(m_cluster);
    auto* hint = new QLabel(QStringLiteral("Ctrl+ホイールで拡大・縮小、Ctrl+0 で全体表示"), m_toolBar);
    hint->setObjectName(QStringLiteral("HeatmapHint"));
    hint->setFont(toolBarFont());
    hint->setContentsMargins(16, 0, 4, 0);
    hint->setEnabled(false);
    m_toolBar->addWidget(hint);
    layout->addWidget(m_toolBar);

    m_heatmap = new Heatmap(this);
    layout->addWidget(m_heatmap);

    connect(m_cluster, &QCheckBox::toggled, this, [this](bool checked) {
        // Only checking can ask for work; clearing the box goes straight to
        // setClusterOrder(false).
        if (checked && clusteringIsLongWork()) {
            emit clusterOrderWanted();
            return;
        }
        m_heatmap->setClusterOrder(checked);
    });
    connect(m_heatmap, &Heatmap::pairClicked, this, &HeatmapPage::pairClicked);
}

void HeatmapPage::setCorrelation(std::shared_ptr<const GridSource> correlation)
{
    m_heatmap->setCorrelation(std::move(correlation));
    // New coefficients of many variables, with the clustered order asked for: table order until their
    // own clustering is made, which is asked for once the work that brought them has ended.
    if (m_cluster->isChecked() && clusteringIsLongWork()) {
        m_heatmap->setClusterOrder(false);
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Tested again because the call is queued: by now the box may have been cleared or
                // the order supplied.
                if (m_cluster->isChecked() && clusteringIsLongWork())
                    emit clusterOrderWanted();
            },
            Qt::QueuedConnection);
    }
}

bool HeatmapPage::clusteringIsLongWork() const
{
    // The bound is inclusive: a heatmap of exactly kClusterElsewhereFrom variables already counts
    // as long work.
    return !m_heatmap->hasClusteredOrder() && m_heatmap->variableCount() >= Heatmap::kClusterElsewhereFrom;
}

void HeatmapPage::showClusteredOrder(std::optional<std::vector<int>> order)
{
    if (order)
        m_heatmap->setClusteredOrder(std::move(*order));
    // An optional stays engaged after its value is moved from, so this still tells whether an
    // order was handed in.
    if (order && m_heatmap->hasClusteredOrder()) {
        // Reads the box as it is now, since the user may have cleared it in the meantime.
        m_heatmap->setClusterOrder(m_cluster->isChecked());
        return;
    }
    // Without the blocker, setChecked would run the toggled handler, which could change the order
    // or ask for it again.
    const QSignalBlocker quiet(m_cluster);
    m_cluster->setChecked(m_heatmap->clusterOrder());
}

void HeatmapPage::setPairList(std::shared_ptr<const GridSource> pairs, PairColumns columns)
{
    m_heatmap->setPairList(std::move(pairs), std::move(columns));
}

} // namespace rilo
