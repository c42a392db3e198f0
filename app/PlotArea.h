#pragma once

#include <QScrollArea>

namespace rilo {

// The scroll box of the scatter-plot matrix. The wheel is handled once, application-wide, by the
// plot area's wheel rule (ApplicationEvents1Message); this box itself never scrolls on the wheel,
// so one wheel step moves the matrix exactly once.
class PlotArea final : public QScrollArea
{
    Q_OBJECT

public:
    explicit PlotArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace rilo
