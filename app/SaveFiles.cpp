#include "app/SaveFiles.h"

#include "core/Failure.h"
#include "core/Progress.h"
#include "table/GridSource.h"
#include "table/TextGrid.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <string>

namespace rilo {

namespace {

// Rows of the CSV text are handed to the file in pieces of about this size.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

void appendCsvCell(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        out.push_back(c);
        if (c == '"')
            out.push_back('"');
    }
    out.push_back('"');
}

void writeAll(QIODevice& out, const std::string& bytes)
{
    if (out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        throw Failure(out.errorString());
}

} // namespace

QString fileWriteError(const QString& path, const QString& reason)
{
    return QStringLiteral("ファイル %1 に保存できません。 %2 ")
        .arg(QFileInfo(path).absoluteFilePath(), reason);
}

PictureFormat pictureFormatFor(const QString& path, PictureFormat chosen)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0)
        return PictureFormat::Svg;
    if (suffix.compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0)
        return PictureFormat::Png;
    return chosen;
}

void saveFile(const QString& path, const std::function<void(QIODevice& out)>& write, Progress* progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(fileWriteError(path, file.errorString()));
    try {
        write(file);
    } catch (const Failure& failure) {
        // Nothing half written stays behind: the temporary file goes with the save object.
        file.cancelWriting();
        throw Failure(fileWriteError(path, failure.message()));
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // The last part of the data still sits in the file's buffer, and commit() renames the file even when
    // writing that part fails (a full disk, a size limit): flushed here, the failure is seen in time.
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Failure(fileWriteError(path, reason));
    }
    // Once the file is renamed into place a cancel can no longer leave things as they were; one asked
    // before keeps the old file.
    if (progress && !progress->settle()) {
        file.cancelWriting();
        throw Cancelled();
    }
    if (!file.commit())
        throw Failure(fileWriteError(path, file.errorString()));
}

void savePicture(const QString& path, PictureFormat format, QSize size,
                 const std::function<void(QPainter& painter)>& paint)
{
    saveFile(path, [&](QIODevice& out) {
        if (format == PictureFormat::Svg) {
            QSvgGenerator svg;
            svg.setOutputDevice(&out);
            svg.setSize(size);
            // At the resolution web browsers and drawing programs assume, a pixel stays a pixel.
            svg.setResolution(96);
            svg.setViewBox(QRect(QPoint(0, 0), size));
            svg.setTitle(QStringLiteral("Rilo相関分析"));
            QPainter painter;
            if (!painter.begin(&svg))
                throw Failure(QStringLiteral("SVG を作れません"));
            paint(painter);
            painter.end();
            return;
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            throw Failure(QStringLiteral("画像が大きすぎます"));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            paint(painter);
        }
        if (!image.save(&out, "PNG"))
            throw Failure(out.errorString());
    });
}

void saveCsv(const QString& path, const GridSource& grid, Progress* progress)
{
    beginStage(progress, WorkStage::Saving, static_cast<std::uint64_t>(grid.rowCount()));
    const auto write = [&](QIODevice& out) {
        std::string text = "\xEF\xBB\xBF";
        std::string scratch;
        for (int r = 0; r < grid.rowCount(); ++r) {
            if (r % 1024 == 1023)
                advance(progress, 1024);
            for (int c = 0; c < grid.colCount(); ++c) {
                if (c > 0)
                    text.push_back(',');
                // The file is UTF-8 for any program: a lone surrogate kept from the input is written as U+FFFD.
                appendCsvCell(text, toValidUtf8(std::string(grid.cellText(c, r, scratch))));
            }
            text.append("\r\n");
            if (text.size() >= kChunkBytes) {
                writeAll(out, text);
                text.clear();
            }
        }
        writeAll(out, text);
    };
    saveFile(path, write, progress);
}

} // namespace rilo
