#pragma once

#include "plots/PictureTask.h"

#include <QSize>
#include <QString>

#include <functional>

class QIODevice;
class QPainter;

namespace rilo {

class GridSource;
class Progress;

// The kinds of picture a view can be saved as.
enum class PictureFormat {
    Png,
    Svg,
};

// SVG for a name ending in ".svg", PNG for ".png" (any case); for every other name the kind chosen in
// the file dialog.
PictureFormat pictureFormatFor(const QString& path, PictureFormat chosen = PictureFormat::Png);

// Writes a file so that it is either there whole or not touched: into a temporary file beside it, renamed
// over the target when everything is written. Throws Failure with the write error when the folder cannot
// be written, the disk is full or the data cannot be made; Cancelled when progress was cancelled before
// the rename, after which a cancel is too late.
void saveFile(const QString& path, const std::function<void(QIODevice& out)>& write,
              Progress* progress = nullptr);

// A picture of the given size (in pixels), painted by paint, as PNG or SVG.
void savePicture(const QString& path, PictureFormat format, QSize size,
                 const std::function<void(QPainter& painter)>& paint);
// The same for a picture taken from a view, on any thread: the painting's steps, then the writing, are
// counted on progress, and a cancel during either leaves nothing behind.
void savePicture(const QString& path, PictureFormat format, const PictureTask& picture,
                 Progress* progress = nullptr);

// A grid as a spreadsheet opens it with its Japanese headings: UTF-8 with a byte-order mark, cells
// separated by commas and quoted where a comma, quotation mark or line break would end them, rows
// ending in CR LF; every row and column, headings included, as the copy commands give them. Safe on
// any thread; a cancel leaves nothing behind.
void saveCsv(const QString& path, const GridSource& grid, Progress* progress = nullptr);

// The error a failed save shows.
QString fileWriteError(const QString& path, const QString& reason);

} // namespace rilo
