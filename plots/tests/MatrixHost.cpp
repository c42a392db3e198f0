/*
 * Sets up a scroll box with a matrix canvas that does not scroll on the wheel by itself, and turns
 * boxes, pictures and canvas items into text or counts the tests can compare.
 */
#include "plots/tests/MatrixHost.h"

#include "plots/ScatterMatrix.h"
#include "plots/WheelScroll.h"

#include <QStringList>
#include <QWheelEvent>

namespace rilo::testing {

MatrixHost::MatrixHost(QWidget* parent) : QScrollArea(parent), m_canvas(new MatrixCanvas(*this))
{
    setObjectName(QStringLiteral("sbox"));
    setFrameShape(QFrame::NoFrame);
    leaveScrollBarsToTheRule(*this);
}

void MatrixHost::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2,%3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

int darkPixels(const QImage& image, const QRect& box)
{
    int dark = 0;
    // bottom() and right() name the last pixel inside, hence <=; the box must lie within the
    // picture.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

QString describeItems(const std::vector<MatrixItem>& items)
{
    QStringList parts;
    for (const MatrixItem& item : items) {
        switch (item.kind) {
        case MatrixItem::Kind::RowLabel:
            // Text and box go in with one arg call, so a %2 in a label is not taken for a place to
            // fill.
            parts << QStringLiteral("L'%1'<@%2").arg(item.text, rectText(item.rect));
            break;
        case MatrixItem::Kind::BottomLabel:
            parts << QStringLiteral("L'%1'^@%2").arg(item.text, rectText(item.rect));
            break;
        case MatrixItem::Kind::Chart:
            // For x 3 and y 1 the tag is 3 × 65536 + 1 = 196609.
            parts << QStringLiteral("C x%1 y%2 tag%3@%4")
                         .arg(item.xColumn)
                         .arg(item.yColumn)
                         .arg(pairTag(item.xColumn, item.yColumn))
                         .arg(rectText(item.rect));
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace rilo::testing
