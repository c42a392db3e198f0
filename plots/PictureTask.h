#pragma once

#include <QSize>

#include <functional>

class QPainter;

namespace rilo {

class Progress;

// A whole view as one picture, taken from the view once so that it can be painted on another thread
// while the view goes on: its size in pixels, and a painting that reads nothing of the view (only data
// that no one changes), from the painter's origin. The painting counts its steps on progress, which
// may be null, and throws Cancelled when the work is cancelled.
struct PictureTask
{
    QSize size;
    std::function<void(QPainter& painter, Progress* progress)> paint;
};

} // namespace rilo
