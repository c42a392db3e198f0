#include "app/SaveFiles.h"

#include "core/Failure.h"
#include "core/Progress.h"
#include "table/GridSource.h"
#include "table/TextGrid.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSvgGenerator>

#include <new>
#include <string>

#include <png.h>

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

// Writes everything or returns false. A file that can take only part of a write (a full disk, a size
// limit) reports that part as written and no error; the rest is written again, which fails with the
// system's reason.
bool writeWhole(QIODevice& out, const char* data, qint64 size)
{
    while (size > 0) {
        const qint64 written = out.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

void writeAll(QIODevice& out, const std::string& bytes)
{
    if (!writeWhole(out, bytes.data(), static_cast<qint64>(bytes.size())))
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
    // Unbuffered, every write meets the disk where it is made: a full disk or a size limit then fails the
    // write that meets it, with the system's reason, which a failing buffer flush does not give.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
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

namespace {

// Passes what is written on to a device, whole, until the work is cancelled or a write fails; from then
// on it refuses every write, so that an encoder that cannot be stopped otherwise gives up at its next
// write, and one that does not look at its writes (the SVG generator) is caught afterwards by failed().
class CancellableOutput final : public QIODevice
{
public:
    CancellableOutput(QIODevice& out, const Progress* progress) : m_out(out), m_progress(progress)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice& m_out;
    const Progress* m_progress;
    bool m_failed = false;
};

qint64 CancellableOutput::writeData(const char* data, qint64 size)
{
    if (m_failed || (m_progress && m_progress->isCancelled()))
        return -1;
    if (!writeWhole(m_out, data, size)) {
        m_failed = true;
        setErrorString(m_out.errorString());
        return -1;
    }
    return size;
}

// Where libpng's output goes, and whether a write of it failed.
struct PngOutput
{
    QIODevice* device = nullptr;
    bool writeFailed = false;
};

// libpng reports an error by jumping back to the setjmp of writePngRows, so nothing between here and
// there may hold anything that needs destroying.
void writePngData(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (!writeWhole(*out->device, reinterpret_cast<const char*>(data), static_cast<qint64>(length))) {
        out->writeFailed = true;
        png_error(png, "write failed");
    }
}

void flushPngData(png_structp) {}

// Errors are reported by the caller, with the device's reason; libpng's own words would only go to the
// standard error.
[[noreturn]] void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Writes the rows of an opaque picture; false when a write failed. The charts are mostly white with
// short runs of a few colours, for which unfiltered rows and light compression make a file only a
// little larger than the adaptive filters and default compression of an ordinary PNG writer, four times
// sooner (a matrix of 80 variables, 15,900 × 15,820 pixels: 3.1 s and 22 MB rather than 12.0 s and
// 20 MB).
bool writePngRows(png_structp png, png_infop info, const QImage& image, Progress* progress)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, static_cast<png_uint_32>(image.dotsPerMeterX()),
                 static_cast<png_uint_32>(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    // A pixel of the picture is one 32-bit word 0xffRRGGBB; in memory its unused byte comes last on a
    // little-endian machine, first on a big-endian one.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    beginStage(progress, WorkStage::Saving, static_cast<std::uint64_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        png_write_row(png, image.constScanLine(y));
        // A cancel leaves the rows unfinished, and the file is dropped.
        if (y % 256 == 255)
            advance(progress, 256);
    }
    png_write_end(png, info);
    return true;
}

void writePng(QIODevice& device, const QImage& image, Progress* progress)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const auto done = qScopeGuard([&] { png_destroy_write_struct(&png, &info); });
    if (!info)
        throw std::bad_alloc();
    PngOutput out{&device};
    png_set_write_fn(png, &out, writePngData, flushPngData);
    const bool written = writePngRows(png, info, image, progress);
    checkpoint(progress);
    if (written)
        return;
    // Besides a failed write, libpng fails only for want of memory (its arguments are always valid here).
    if (!out.writeFailed)
        throw std::bad_alloc();
    throw Failure(device.errorString());
}

} // namespace

void savePicture(const QString& path, PictureFormat format, QSize size,
                 const std::function<void(QPainter& painter)>& paint)
{
    savePicture(path, format, PictureTask{size, [&paint](QPainter& painter, Progress*) { paint(painter); }});
}

void savePicture(const QString& path, PictureFormat format, const PictureTask& picture, Progress* progress)
{
    const QSize size = picture.size;
    // Making room for a large picture takes a moment before the painting counts its first step.
    beginStage(progress, WorkStage::Drawing, 0);
    saveFile(
        path,
        [&](QIODevice& file) {
            CancellableOutput out(file, progress);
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
                picture.paint(painter, progress);
                beginStage(progress, WorkStage::Saving, 0);
                painter.end();
                checkpoint(progress);
                if (out.failed())
                    throw Failure(out.errorString());
                return;
            }
            QImage image(size, QImage::Format_RGB32);
            if (image.isNull())
                throw Failure(QStringLiteral("画像が大きすぎます"));
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                picture.paint(painter, progress);
            }
            writePng(out, image, progress);
        },
        progress);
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
