// Times the heatmap offscreen on made-up correlation grids with group structure:
//
//   rilo-bench-heatmap [VARIABLES …] [--repeat N] [--png OUT]
//       for each count (default 30 300 2000) prints
//       variables=N square_ms=… cluster_ms=… image_ms=… paint_ms=… clustered_paint_ms=… zoom_paint_ms=…
//       picture_ms=… picture=W×H
//       square: reading the grid into the square (its coefficients parsed); cluster: the clustering
//       alone; image: the first paint (the coefficients parsed and the cell picture made then); paint: one more paint of the whole view, the median of N;
//       clustered_paint: switching to the clustered order until it has painted (clustering included);
//       zoom_paint: a paint at 16-pixel cells with names; picture: the whole heatmap for saving.
//
// The view is 1200 by 820 pixels, about what the tab gets in a full-screen window. --png saves the
// clustered view of the last count.

#include "analysis/Clustering.h"
#include "analysis/CorrelationSquare.h"
#include "bench/BenchSupport.h"
#include "bench/ViewData.h"
#include "plots/Heatmap.h"
#include "table/TextGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using rilo::bench::msSince;

double paintOnce(rilo::Heatmap& view)
{
    QElapsedTimer timer;
    timer.start();
    view.viewport()->repaint();
    return msSince(timer);
}

double medianPaint(rilo::Heatmap& view, int repeat)
{
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i)
        times.push_back(paintOnce(view));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<int> counts;
    int repeat = 15;
    QString png;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--repeat") && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else if (args[i] == QStringLiteral("--png") && i + 1 < args.size())
            png = args[++i];
        else
            counts.push_back(args[i].toInt());
    }
    if (counts.empty())
        counts = {30, 300, 2000};

    for (int count : counts) {
        const std::shared_ptr<const rilo::TextGrid> grid = rilo::bench::syntheticCorrelation(count);
        QElapsedTimer timer;
        timer.start();
        const rilo::CorrelationSquare square(grid);
        // The coefficients are parsed when the first is asked for.
        volatile double first = square.value(0, count > 1 ? 1 : 0);
        (void)first;
        const double squareMs = msSince(timer);
        timer.restart();
        const std::vector<int> order = rilo::correlationClusterOrder(square);
        const double clusterMs = msSince(timer);

        rilo::Heatmap view;
        view.resize(1200, 820);
        rilo::bench::showAndSettle(view);
        view.setCorrelation(grid);
        const double imageMs = paintOnce(view);
        const double paintMs = medianPaint(view, repeat);
        timer.restart();
        view.setClusterOrder(true);
        view.viewport()->repaint();
        const double clusteredMs = msSince(timer);
        view.setZoomedCellSize(16);
        paintOnce(view);
        const double zoomMs = medianPaint(view, repeat);
        view.setZoomedCellSize(0);

        timer.restart();
        const int cell = view.pictureCellSize();
        QImage picture(view.pictureSize(cell), QImage::Format_RGB32);
        {
            QPainter painter(&picture);
            view.paintHeatmap(painter, cell);
        }
        const double pictureMs = msSince(timer);
        std::printf("variables=%d square_ms=%.1f cluster_ms=%.1f image_ms=%.1f paint_ms=%.2f clustered_paint_ms=%.1f "
                    "zoom_paint_ms=%.2f picture_ms=%.1f picture=%dx%d\n",
                    count, squareMs, clusterMs, imageMs, paintMs, clusteredMs, zoomMs, pictureMs, picture.width(),
                    picture.height());
        std::fflush(stdout);
        if (!png.isEmpty() && count == counts.back())
            view.grab().save(png);
    }
    return 0;
}
