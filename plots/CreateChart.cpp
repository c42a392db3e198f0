#include "plots/CreateChart.h"

#include "plots/ScatterMatrix.h"
#include "plots/SmallChart.h"
#include "table/TextGrid.h"

#include <QLabel>
#include <QScrollArea>

#include <memory>

namespace rilo {

namespace {

// Labels show their text in one line, so a line or paragraph separator inside a heading becomes a space.
QString oneLine(QString text)
{
    for (QChar& ch : text)
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::LineSeparator ||
            ch == QChar::ParagraphSeparator || ch == QChar(0x85))
            ch = QLatin1Char(' ');
    return text;
}

QLabel* addLabel(QWidget* content, const QString& objectName, const QString& text, const QRect& rect,
                 Qt::Alignment alignment)
{
    auto* label = new QLabel(content);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setText(oneLine(text));
    label->setGeometry(rect);
    return label;
}

} // namespace

void CreateChart(const TextGrid& data, QScrollArea& sbox,
                 const std::function<void(SmallChart*)>& onChartClick, const GridSource* correlationGrid)
{
    delete sbox.takeWidget();
    const int cols = data.colCount();
    const int rows = data.rowCount();
    if (!matrixBuildable(cols, rows))
        return;

    const MatrixLayout layout(cols);
    const PlotColumns columns(data);
    const auto onClick = std::make_shared<const std::function<void(SmallChart*)>>(onChartClick);

    // Built while it is not yet in the scroll box, so that thousands of children cost no show or
    // layout work one by one; on a failure, what was built so far is shown all the same.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sboxContent"));
    content->resize(layout.extent());
    try {
        for (int pos = 1; pos <= layout.matrixRows(); ++pos) {
            addLabel(content, QStringLiteral("rowLabel"), data.cell(pos, 0), layout.rowLabelRect(pos),
                     Qt::AlignLeft);
            // Each row's charts share a transparent strip: Qt's repaint compares every widget it paints
            // with all its later siblings, so thousands of charts side by side in one parent would
            // make every paint of the plot area slow.
            const QRect first = layout.chartRect(pos, 0);
            auto* strip = new QWidget(content);
            strip->setObjectName(QStringLiteral("matrixRow"));
            strip->setGeometry(first.x(), first.y(), first.width() * pos, first.height());
            const QString yHeading = data.cell(pos, 0);
            for (int slot = 0; slot < pos; ++slot) {
                const int x = layout.slotColumn(slot);
                auto* chart = new SmallChart(x, pos, strip);
                chart->setGeometry(layout.chartRect(pos, slot).translated(-strip->pos()));
                chart->setHeadings(data.cell(x, 0), yHeading);
                chart->setCoefficientCell(correlationGrid, slot + 1, pos);
                const int failure = columns.firstFailureRow(x, pos);
                chart->setPoints(PairPoints(columns.column(x), columns.column(pos), failure));
                QObject::connect(chart, &SmallChart::clicked, chart, [onClick, chart] {
                    if (*onClick)
                        (*onClick)(chart);
                });
                if (failure < rows)
                    columns.throwFailure(x, pos, failure);
            }
        }
        for (int slot = 0; slot < layout.matrixRows(); ++slot)
            addLabel(content, QStringLiteral("bottomLabel"), data.cell(layout.slotColumn(slot), 0),
                     layout.bottomLabelRect(slot), Qt::AlignHCenter);
    } catch (...) {
        sbox.setWidget(content);
        throw;
    }
    sbox.setWidget(content);
}

} // namespace rilo
