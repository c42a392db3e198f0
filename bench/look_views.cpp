// A window with the pair list and the heatmap over a made-up correlation grid, for looking at both views
// as a user would (under Xvfb, driven with xdotool):
//
//   rilo-look-views [VARIABLES] [--tab pairs|heatmap] [--cluster] [--sort COLUMN] [--desc] [--filter TEXT]
//                   [--png OUT] [--picture OUT.png|OUT.svg]
//
// VARIABLES defaults to 30; the first few get real-looking names, one of them too long for its strip.
// --png grabs the window once it is shown and quits; --picture saves the whole heatmap through
// savePicture, as the window saves it (SVG for a name ending in .svg). A click on a pair prints its data
// columns.

#include "app/HeatmapPage.h"
#include "app/Look.h"
#include "app/PairListView.h"
#include "bench/ViewData.h"
#include "plots/Heatmap.h"
#include "table/TextGrid.h"

#include "app/SaveFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    rilo::initResources();
    rilo::applyStyle(QStringLiteral("Sky"));
    QApplication::setFont(rilo::mainWindowFont());

    int variables = 30;
    QString tab = QStringLiteral("heatmap");
    bool cluster = false;
    int sort = -1;
    bool descending = false;
    QString filter;
    QString png;
    QString picture;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QStringLiteral("--tab") && hasValue)
            tab = args[++i];
        else if (arg == QStringLiteral("--cluster"))
            cluster = true;
        else if (arg == QStringLiteral("--sort") && hasValue)
            sort = args[++i].toInt();
        else if (arg == QStringLiteral("--desc"))
            descending = true;
        else if (arg == QStringLiteral("--filter") && hasValue)
            filter = args[++i];
        else if (arg == QStringLiteral("--png") && hasValue)
            png = args[++i];
        else if (arg == QStringLiteral("--picture") && hasValue)
            picture = args[++i];
        else
            variables = arg.toInt();
    }

    const std::vector<QString> names = {QStringLiteral("売上高"), QStringLiteral("気温"), QStringLiteral("降水量"),
                                        QStringLiteral("来店者数"), QStringLiteral("広告費"),
                                        QStringLiteral("月間平均湿度（観測所の平均値）"), QStringLiteral("Price"),
                                        QStringLiteral("price_index_2024")};
    const std::shared_ptr<const rilo::TextGrid> grid = rilo::bench::syntheticCorrelation(variables, 7, names);
    const auto pairs = std::make_shared<const rilo::bench::SyntheticPairs>(*grid, 120);

    QTabWidget window;
    window.setWindowTitle(QStringLiteral("Rilo相関分析 — ペアとヒートマップ"));
    auto* pairPage = new rilo::PairListPage;
    auto* heatmapPage = new rilo::HeatmapPage;
    window.addTab(pairPage, QStringLiteral("ペア"));
    window.addTab(heatmapPage, QStringLiteral("ヒートマップ"));
    pairPage->setPairs(pairs, rilo::bench::columnsOf(pairs));
    heatmapPage->setCorrelation(grid);
    heatmapPage->setPairList(pairs, rilo::bench::columnsOf(pairs));
    heatmapPage->clusterToggle()->setChecked(cluster);
    if (sort >= 0)
        pairPage->sortByColumn(sort, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    pairPage->setFilterText(filter);
    window.setCurrentIndex(tab == QStringLiteral("pairs") ? 0 : 1);

    const auto report = [](const char* what, int x, int y) { std::printf("%s x=%d y=%d\n", what, x, y), std::fflush(stdout); };
    QObject::connect(pairPage, &rilo::PairListPage::pairActivated, [&](int x, int y) { report("pair", x, y); });
    QObject::connect(heatmapPage, &rilo::HeatmapPage::pairClicked, [&](int x, int y) { report("heatmap", x, y); });

    if (!picture.isEmpty()) {
        // As the window saves it.
        const rilo::Heatmap& map = *heatmapPage->heatmap();
        const rilo::PictureTask task = map.picture();
        rilo::savePicture(picture, rilo::pictureFormatFor(picture), task);
        std::printf("picture %dx%d cell=%d\n", task.size.width(), task.size.height(), map.pictureCellSize());
        return 0;
    }

    window.resize(1000, 720);
    window.show();
    if (!png.isEmpty()) {
        QTimer::singleShot(300, [&] {
            window.grab().save(png);
            app.quit();
        });
    }
    return app.exec();
}
