#pragma once

#include <QSize>
#include <QString>

#include <functional>

class QIODevice;
class QPainter;

namespace rilo {

class GridSource;
class Progress;

// The kinds of picture a view can be saved as, by the file name's suffix.
enum class PictureFormat {
    Png,
    Svg,
};

// PNG for ".png", SVG for ".svg" (any case); PNG for every other name.
PictureFormat pictureFormatFor(const QString& path);

// Writes a file so that it is either there whole or not touched: into a temporary file beside it, renamed
// over the target when everything is written. Throws Failure with the write error when the folder cannot
// be written, the disk is full or the data cannot be made.
void saveFile(const QString& path, const std::function<void(QIODevice& out)>& write);

// A picture of the given size (in pixels), painted by paint, as PNG or SVG by the name's suffix.
void savePicture(const QString& path, QSize size, const std::function<void(QPainter& painter)>& paint);

// A grid as a spreadsheet opens it with its Japanese headings: UTF-8 with a byte-order mark, cells
// separated by commas and quoted where a comma, quotation mark or line break would end them, rows
// ending in CR LF; every row and column, headings included, as the copy commands give them. Safe on
// any thread; a cancel leaves nothing behind.
void saveCsv(const QString& path, const GridSource& grid, Progress* progress = nullptr);

// The error a failed save shows.
QString fileWriteError(const QString& path, const QString& reason);

} // namespace rilo
