/*
 * Checks pairMoments and the two results derived from it, pearson and linearFit, on short lists of
 * values. values() turns the written lists into doubles, pairMoments sums them up, and both
 * results are taken from those same moments. Numbers are compared as formatNumber writes them, so
 * a difference beyond the digits it prints goes unseen.
 */
#include "analysis/NumberText.h"
#include "analysis/Regression.h"

#include <QStringList>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

using namespace rilo;

namespace {

// Values written as text: "nan" for a missing cell, "inf" for a value beyond the range of double.
std::vector<double> values(const QString& text)
{
    std::vector<double> out;
    for (const QString& v : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (v == QStringLiteral("nan"))
            out.push_back(std::numeric_limits<double>::quiet_NaN());
        else if (v == QStringLiteral("inf"))
            out.push_back(std::numeric_limits<double>::infinity());
        else
            out.push_back(v.toDouble());
    }
    return out;
}

QString number(long double v)
{
    return QString::fromStdString(formatNumber(v));
}

QString optionalNumber(const std::optional<long double>& v)
{
    // The dash keeps an absent result apart from a computed 0.
    return v ? number(*v) : QStringLiteral("-");
}

} // namespace

class TestRegression final : public QObject
{
    Q_OBJECT

private slots:
    void sums_data();
    void sums();
};

void TestRegression::sums_data()
{
    QTest::addColumn<QString>("xs");
    QTest::addColumn<QString>("ys");
    QTest::addColumn<QString>("moments"); // count meanX meanY sxx syy sxy
    QTest::addColumn<QString>("pearson");
    QTest::addColumn<QString>("fit"); // intercept slope r²

    QTest::newRow("exact line") << "1 2 3" << "3 5 7" << "3 2 5 2 8 4" << "1" << "1 2 1";
    // Both means are 1, sxx = 2, syy = 2 and sxy = 1, so the slope is 1 / 2, the intercept 1 - 0.5
    // * 1 = 0.5 and r = 1 / sqrt(2 * 2) = 0.5.
    QTest::newRow("least squares") << "0 1 2" << "0 2 1" << "3 1 1 2 2 1" << "0.5" << "0.5 0.5 0.25";
    QTest::newRow("falling") << "0 1 2 3" << "10 7 5 1" << "4 1.5 5.75 5 42.75 -14.5"
                             << "-0.991779073682316" << "10.1 -2.9 0.983625730994152";
    // A pair counts when both its values are present, which leaves the three pairs of the least
    // squares case.
    QTest::newRow("missing values left out") << "0 nan 1 2 5" << "0 9 2 1 nan" << "3 1 1 2 2 1" << "0.5"
                                             << "0.5 0.5 0.25";
    QTest::newRow("no spread in y: a flat line without R²") << "0 1 2" << "4 4 4" << "3 1 4 2 0 0" << "-"
                                                             << "4 0 -";
    // The slope is sxy / sxx, so sxx = 0 leaves no line at all, whereas syy = 0 takes away just r
    // and R².
    QTest::newRow("no spread across: no line") << "1 1" << "1 2" << "2 1 1.5 0 0.5 0" << "-" << "-";
    QTest::newRow("one pair") << "1" << "2" << "1 1 2 0 0 0" << "-" << "-";
    QTest::newRow("none") << "" << "" << "0 0 0 0 0 0" << "-" << "-";
    QTest::newRow("an infinite value spoils the sums") << "0 1 inf" << "0 1 2" << "infinite" << "-" << "-";
}

void TestRegression::sums()
{
    QFETCH(QString, xs);
    QFETCH(QString, ys);
    QFETCH(QString, moments);
    QFETCH(QString, pearson);
    QFETCH(QString, fit);

    const std::vector<double> x = values(xs);
    const std::vector<double> y = values(ys);
    const PairMoments m = pairMoments(x, y);
    const QString sums = m.finite ? QStringList{QString::number(m.count), number(m.meanX), number(m.meanY),
                                                number(m.sxx), number(m.syy), number(m.sxy)}
                                        .join(QLatin1Char(' '))
                                  : QStringLiteral("infinite");
    QCOMPARE(sums, moments);
    // The qualified name is needed because QFETCH has declared a local variable pearson, which
    // hides the function.
    QCOMPARE(optionalNumber(rilo::pearson(m)), pearson);
    const std::optional<LinearFit> line = linearFit(m);
    QCOMPARE(line ? QStringLiteral("%1 %2 %3")
                        .arg(number(line->intercept), number(line->slope), optionalNumber(line->rSquared))
                  : QStringLiteral("-"),
             fit);
}

QTEST_GUILESS_MAIN(TestRegression)
#include "tst_regression.moc"
