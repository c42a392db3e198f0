#pragma once

#include "plots/MatrixCanvas.h"

#include <QImage>
#include <QScrollArea>
#include <QString>

#include <vector>

namespace rilo::testing {

// A scroll box with the matrix canvas over its viewport that, like the main window's plot area, leaves
// the wheel to the application-wide rule (its scroll bars too).
class MatrixHost final : public QScrollArea
{
public:
    explicit MatrixHost(QWidget* parent = nullptr);

    MatrixCanvas& canvas() { return *m_canvas; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    MatrixCanvas* m_canvas;
};

QString rectText(const QRect& r);

// The pixels inside a box of a picture dark enough to be text.
int darkPixels(const QImage& image, const QRect& box);

// Items as one line: row labels "L'text'<@box", charts "C xX yY tagT@box", bottom labels "L'text'^@box".
QString describeItems(const std::vector<MatrixItem>& items);

} // namespace rilo::testing
