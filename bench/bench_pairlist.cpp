// Times the pair list page offscreen on a made-up list of every pair of VARIABLES variables (default 2000,
// which is 1,999,000 pairs) whose numbers are written out only when a cell is read:
//
//   rilo-bench-pairlist [VARIABLES] [--filter TEXT]
//       prints pairs=N set_ms=… sort_r_ms=… reverse_ms=… sort_p_ms=… sort_name_ms=… filter_ms=… refilter_ms=…
//       unfilter_ms=… copy_ms=… copy_chars=… rss_mib=…
//       set: a new list in view; sort_r / reverse / sort_p / sort_name: a click on a heading (r ascending,
//       then descending, then p, then 変数1) until the grid has painted; filter: the first filter text (the
//       names are read then); refilter: another text; unfilter: the empty text; copy: the text of the
//       whole list as shown.

#include "app/GridView.h"
#include "app/PairListView.h"
#include "bench/BenchSupport.h"
#include "bench/ViewData.h"
#include "table/TextGrid.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

using rilo::bench::msSince;

template <typename Step> double timed(rilo::PairListPage& page, Step step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    page.grid()->viewport()->repaint();
    return msSince(timer);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int variables = 2000;
    QString filter = QStringLiteral("v01");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--filter") && i + 1 < args.size())
            filter = args[++i];
        else
            variables = args[i].toInt();
    }
    const auto grid = rilo::bench::syntheticCorrelation(variables);
    const auto pairs = std::make_shared<const rilo::bench::SyntheticPairs>(*grid, 1000);

    rilo::PairListPage page;
    page.resize(1200, 820);
    rilo::bench::showAndSettle(page);
    const double setMs = timed(page, [&] { page.setPairs(pairs, rilo::bench::columnsOf(pairs)); });
    const double sortR = timed(page, [&] { page.sortByColumn(3, Qt::AscendingOrder); });
    const double reverse = timed(page, [&] { page.sortByColumn(3, Qt::DescendingOrder); });
    const double sortP = timed(page, [&] { page.sortByColumn(4, Qt::AscendingOrder); });
    const double sortName = timed(page, [&] { page.sortByColumn(0, Qt::AscendingOrder); });
    const double filterMs = timed(page, [&] { page.setFilterText(filter); });
    const double refilterMs = timed(page, [&] { page.setFilterText(filter + QLatin1Char('1')); });
    const double unfilterMs = timed(page, [&] { page.setFilterText(QString()); });
    QElapsedTimer timer;
    timer.start();
    const QString text = page.shownText();
    const double copyMs = msSince(timer);
    std::printf("pairs=%d set_ms=%.1f sort_r_ms=%.1f reverse_ms=%.1f sort_p_ms=%.1f sort_name_ms=%.1f filter_ms=%.1f "
                "refilter_ms=%.1f unfilter_ms=%.1f copy_ms=%.1f copy_chars=%lld rss_mib=%.0f\n",
                pairs->rowCount() - 1, setMs, sortR, reverse, sortP, sortName, filterMs, refilterMs, unfilterMs,
                copyMs, static_cast<long long>(text.size()), rilo::bench::statusMiB("VmHWM"));
    return 0;
}
