/*
 * Checks the way from a file to the fields of a table: readFileBytes() or readStreamBytes()
 * fetches bytes up to a limit, decodeFileBytes() turns them into grid text by the mark at their
 * start, and splitLines(), splitFields() and trimField() take that text apart. Failures are
 * compared by the exact message the user would see. The reading tests use real files, devices,
 * FIFOs and pipes, some with a second thread to write or to wait, so the order of opening, closing
 * and joining matters in them. A Progress object shows how far a read came and is also the means
 * to cancel it.
 */
#include "core/Failure.h"
#include "core/Progress.h"
#include "table/TextGrid.h"
#include "table/TextReading.h"
#include "table/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace rilo {

using test::bytes;
using test::toStd;

namespace {

// One message serves for every kind of malformed input after a byte order mark.
const QString kEncodingError =
    u"Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません"_s;

QStringList asStrings(const std::vector<std::string_view>& pieces)
{
    // The result holds copies, so it stays valid after the viewed text is gone. fromGridText()
    // also keeps unpaired surrogates, which some expected values contain.
    QStringList out;
    for (std::string_view piece : pieces)
        out.append(fromGridText(piece));
    return out;
}

QStringList asStrings(const std::vector<std::string>& pieces)
{
    QStringList out;
    for (const std::string& piece : pieces)
        out.append(fromGridText(piece));
    return out;
}

const QString kTooLarge = u"表が大きすぎて読み込めません"_s;

// What a read that was to stop at its limit ended with: the too-large message, or the bytes whole.
void checkBoundedRead(const QString& message, const std::string& bytes, bool tooLarge,
                      const QByteArray& content)
{
    // A failing QCOMPARE leaves just this helper, not the test that called it. When the read was
    // refused there are no bytes to compare, since the assignment never took place.
    QCOMPARE(message, tooLarge ? kTooLarge : u"no failure"_s);
    if (!tooLarge)
        QCOMPARE(QByteArray::fromStdString(bytes), content);
}

// Writes content into a new file of dir; empty when it could not be written.
QString writtenFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too. The file is closed when this function returns, so the
    // reader finds the whole content.
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

// The message of the Failure that call throws, or "no failure".
template <typename Call> QString failureOf(Call&& call)
{
    // An exception that is not a Failure passes through and ends the test, rather than being
    // reported as "no failure".
    try {
        call();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return u"no failure"_s;
}

// Writes data into a FIFO from another thread once the test has started reading it, then closes it.
class FifoWriter final
{
public:
    // The path is kept as encoded bytes, because the thread calls open() itself and needs them for
    // as long as it runs.
    FifoWriter(const QString& path, QByteArray data, int chunks) : m_path(QFile::encodeName(path))
    {
        // Started in the body, when m_path is already set. The thread uses this object through its
        // pointer, which is why copying is ruled out below.
        m_thread = std::thread([this, data = std::move(data), chunks] {
            // Opening for writing waits until the reader has the FIFO open.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            // Rounds up, so that there are at most the asked number of pieces: 16 bytes in 6
            // chunks give a step of 3, that is five pieces of 3 bytes and one of 1. With no data
            // the step may be 0, but then the loop does not run and the FIFO is just opened and
            // closed.
            const qsizetype step = (data.size() + chunks - 1) / std::max(1, chunks);
            for (qsizetype at = 0; at < data.size(); at += step) {
                const qsizetype n = std::min(step, data.size() - at);
                // Blocks while the pipe is full. When the reader has gone it fails, and the thread
                // goes on to close its end.
                if (::write(fd, data.constData() + at, static_cast<std::size_t>(n)) != n)
                    break;
                // The pause lets the reader drain one piece before the next arrives, so that it
                // meets short reads.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::close(fd);
        });
    }
    // Waits for the thread, which in turn waits for a reader to open the FIFO. An object of this
    // class therefore needs a read of the same path during its life, or the destructor does not
    // return.
    ~FifoWriter() { m_thread.join(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    QByteArray m_path;
    std::thread m_thread;
};

} // namespace

// The slots follow the way of the data: decoding first, then reading, then splitting and trimming.
class TestTextReading final : public QObject
{
    Q_OBJECT

private slots:
    // A writer left with bytes after the reader gave up gets EPIPE rather than the signal.
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    void decodeFileBytes_data();
    void decodeFileBytes();
    void windows31JInPieces_data();
    void windows31JInPieces();
    void delimiterOfAName_data();
    void delimiterOfAName();
    void nulEndsDecodedText_data();
    void nulEndsDecodedText();
    void fileOpenError_data();
    void fileOpenError();
    void readTextFile_data();
    void readTextFile();
    void readLargeFile_data();
    void readLargeFile();
    void largeInputValidity_data();
    void largeInputValidity();
    void readingStopsAtTheLimit_data();
    void readingStopsAtTheLimit();
    void sparseFileRefusedBeforeReading();
    void fileLongerThanItsSize();
    void deviceStopsAtTheLimit();
    void fifoWithWriter_data();
    void fifoWithWriter();
    void fifoWithoutWriterWaitsUntilCancelled();
    void streamFromPipe_data();
    void streamFromPipe();
    void streamFromFileOffset();
    void splitLines_data();
    void splitLines();
    void splitFields_data();
    void splitFields();
    void trimField_data();
    void trimField();
};

void TestTextReading::decodeFileBytes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    // UTF-8 after a mark: strict.
    QTest::newRow("utf-8 mark, Japanese headings")
        << bytes("\xEF\xBB\xBF名前,身長\r\n太郎,170") << u"名前,身長\r\n太郎,170"_s << QString();
    // The mark is not part of the text, so a file with nothing else is empty and not an error.
    QTest::newRow("utf-8 mark only") << bytes("\xEF\xBB\xBF") << QString() << QString();
    QTest::newRow("utf-8 mark, supplementary character")
        << bytes("\xEF\xBB\xBF\xF0\xA0\xAE\xB7") << u"𠮷"_s << QString();
    // The mark settles the encoding: Japanese bytes of code page 932 are an error here, although
    // the same bytes without a mark are read as "あ" below.
    QTest::newRow("utf-8 mark, code page 932 bytes")
        << bytes("\xEF\xBB\xBFx\x82\xA0") << QString() << kEncodingError;
    // The input is given in two literals where a letter such as "a" follows a hex escape, which
    // would otherwise take it in as a digit.
    QTest::newRow("utf-8 mark, byte ff") << bytes("\xEF\xBB\xBF", "a\xFF") << QString() << kEncodingError;
    // A check that takes eight bytes at a time still has to look at what is left after the last
    // full eight.
    QTest::newRow("utf-8 mark, bad byte after eight ascii")
        << bytes("\xEF\xBB\xBF", "abcdefgh\x80") << QString() << kEncodingError;
    QTest::newRow("utf-8 mark, sequence cut at the end")
        << bytes("\xEF\xBB\xBF", "a\xE3\x81") << QString() << kEncodingError;
    // C0 80 is U+0000 in two bytes where one would do, which UTF-8 does not allow.
    QTest::newRow("utf-8 mark, overlong nul") << bytes("\xEF\xBB\xBF\xC0\x80") << QString() << kEncodingError;
    // Grid text itself uses this form for unpaired surrogates, but a file marked as UTF-8 may not
    // contain it.
    QTest::newRow("utf-8 mark, encoded surrogate")
        << bytes("\xEF\xBB\xBF\xED\xA0\x80") << QString() << kEncodingError;
    // These bytes would be U+110000, one past the last code point.
    QTest::newRow("utf-8 mark, beyond U+10FFFF")
        << bytes("\xEF\xBB\xBF\xF4\x90\x80\x80") << QString() << kEncodingError;

    // No mark: the code page (valid UTF-8 passes as it is, anything else is Windows-31J).
    QTest::newRow("no mark, same bytes as code page 932") << bytes("x\x82\xA0") << u"xあ"_s << QString();
    // Includes half-width kana, one byte each (B1 and B2), between characters of two bytes.
    QTest::newRow("no mark, code page 932 Japanese file")
        << bytes("\x96\xBC\x91\x4F,\x90\x67\x92\xB7\r\n\x91\xBE\x98\x59,170\r\n\xB1\xB2,1.5")
        << u"名前,身長\r\n太郎,170\r\nｱｲ,1.5"_s << QString();
    QTest::newRow("no mark, ascii") << bytes("a,b\r\n1,2") << u"a,b\r\n1,2"_s << QString();
    // Tried as UTF-8 first: read as code page 932, these bytes would give other characters.
    QTest::newRow("no mark, valid utf-8") << bytes("名前,x") << u"名前,x"_s << QString();
    QTest::newRow("empty file") << QByteArray() << QString() << QString();

    // UTF-16 after a mark: pairs of bytes, an odd last byte ignored.
    QTest::newRow("utf-16le mark") << bytes("\xFF\xFE", "a\0,\0\x42\x30\r\0\n\0") << u"a,あ\r\n"_s
                                   << QString();
    // The same text as in the row before with the bytes of each unit swapped: U+3042 is 30 42 here
    // and 42 30 there.
    QTest::newRow("utf-16be mark") << bytes("\xFE\xFF\0a\0,\x30\x42\0\r\0\n") << u"a,あ\r\n"_s << QString();
    QTest::newRow("utf-16le mark only") << bytes("\xFF\xFE") << QString() << QString();
    QTest::newRow("utf-16be mark only") << bytes("\xFE\xFF") << QString() << QString();
    QTest::newRow("utf-16le odd last byte ignored") << bytes("\xFF\xFE", "a\0b") << u"a"_s << QString();
    QTest::newRow("utf-16be odd last byte ignored") << bytes("\xFE\xFF\0a\0") << u"a"_s << QString();
    // An odd last byte is dropped after at least one whole unit, as in the rows above. A mark
    // followed by a single byte has no whole unit and is an error.
    QTest::newRow("utf-16le one byte after the mark")
        << bytes("\xFF\xFE", "a") << QString() << kEncodingError;
    QTest::newRow("utf-16be one byte after the mark") << bytes("\xFE\xFF\0") << QString() << kEncodingError;
    // The units are D842 and DFB7, which together are one character.
    QTest::newRow("utf-16le surrogate pair") << bytes("\xFF\xFE\x42\xD8\xB7\xDF") << u"𠮷"_s << QString();
    QTest::newRow("utf-16be surrogate pair") << bytes("\xFE\xFF\xD8\x42\xDF\xB7") << u"𠮷"_s << QString();
    // UTF-16 input may hold unpaired surrogates: they are kept, unlike the encoded surrogate after
    // a UTF-8 mark.
    QTest::newRow("utf-16le unpaired high surrogate")
        << bytes("\xFF\xFE\x00\xD8", "a\0") << QChar(0xD800) + u"a"_s << QString();
    QTest::newRow("utf-16le unpaired low surrogate")
        << bytes("\xFF\xFE", ",\0\x00\xDC") << u","_s + QChar(0xDC00) << QString();
    QTest::newRow("utf-16le two low surrogates")
        << bytes("\xFF\xFE\x00\xDC\x01\xDC") << QString(QChar(0xDC00)) + QChar(0xDC01) << QString();
    QTest::newRow("utf-16le high surrogate last")
        << bytes("\xFF\xFE", "a\0\x00\xD8") << u"a"_s + QChar(0xD800) << QString();
    // Decoding keeps the NUL; it is splitLines() that ends the text there.
    QTest::newRow("utf-16le nul unit kept")
        << bytes("\xFF\xFE", "a\0\0\0b\0") << u"a"_s + QChar(0) + u"b"_s << QString();
}

void TestTextReading::decodeFileBytes()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, text);
    QFETCH(QString, error);

    try {
        const std::string decoded = rilo::decodeFileBytes(toStd(input));
        // Reached when nothing was thrown, so a row that expects an error fails here.
        QVERIFY2(error.isEmpty(), "decoding did not fail");
        QCOMPARE(fromGridText(decoded), text);
        // Compares the bytes as well, since two different byte sequences could turn into the same
        // QString.
        QCOMPARE(decoded, toGridText(text));
    } catch (const Failure& failure) {
        // A row that expects text has an empty error, so an unexpected Failure does not slip
        // through.
        QCOMPARE(failure.message(), error);
    }
}

void TestTextReading::windows31JInPieces_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("text");

    QTest::newRow("two-byte characters between commas")
        << bytes("\x96\xBC\x91\x4F,\x90\x67\x92\xB7\r\n\x91\xBE\x98\x59,170\r\n")
        << u"名前,身長\r\n太郎,170\r\n"_s;
    // Trail bytes that look like lead bytes, and half-width kana: long runs without a byte below 0x40.
    QTest::newRow("runs without a safe end")
        << bytes("\x82\xA0\x82\xA2\x82\xA4\xB1\xB2\xB3\x83\x41\x83\x43,\x88\x9F\x88\x9F\x88\x9F\x88\x9F")
        << u"あいうｱｲｳアイ,亜亜亜亜"_s;
    // 0x82 starts a two-byte character, but a line feed is below 0x40 and cannot finish one. The
    // lead byte alone becomes U+001A and the line feed survives, so the two lines stay apart.
    QTest::newRow("a lead byte before a line end") << bytes("a\x82\nb\x82\xA0") << u"a\u001A\nbあ"_s;
    QTest::newRow("ascii only") << bytes("x,y\r\n1,2\r\n3,4") << u"x,y\r\n1,2\r\n3,4"_s;
}

// Long files are decoded in pieces; wherever the pieces end, the text is the same.
void TestTextReading::windows31JInPieces()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, text);

    const std::string bytes = toStd(input);
    // Tries every piece length from a single byte, shorter than a two-byte character, to one more
    // than the whole input. The 13 bytes of the ASCII row are thus decoded 14 times.
    for (std::size_t piece = 1; piece <= bytes.size() + 1; ++piece)
        QCOMPARE(fromGridText(rilo::decodeWindows31J(bytes, piece)), text);
}

void TestTextReading::delimiterOfAName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("delimiter");

    QTest::newRow("csv") << u"/tmp/a.csv"_s << u","_s;
    QTest::newRow("tsv") << u"/tmp/a.tsv"_s << u"\t"_s;
    // The suffix is compared without regard to case.
    QTest::newRow("tsv in capitals") << u"A.TSV"_s << u"\t"_s;
    QTest::newRow("the name .tsv itself") << u".tsv"_s << u"\t"_s;
    QTest::newRow("two suffixes") << u"a.csv.tsv"_s << u"\t"_s;
    // Just the end of the path counts, so a folder's suffix does not decide for the file in it.
    QTest::newRow("a folder named .tsv") << u"x.tsv/a"_s << u","_s;
    // The dot belongs to the suffix: a file called "tsv" is split at commas.
    QTest::newRow("no suffix") << u"tsv"_s << u","_s;
    QTest::newRow("a longer suffix") << u"a.tsvx"_s << u","_s;
    QTest::newRow("Japanese name") << u"/tmp/売上.tsv"_s << u"\t"_s;
}

void TestTextReading::delimiterOfAName()
{
    QFETCH(QString, path);
    QFETCH(QString, delimiter);
    QCOMPARE(QString(QLatin1Char(rilo::delimiterForFileName(path.toStdString()))), delimiter);
}

void TestTextReading::nulEndsDecodedText_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("lines");

    // Without a mark these bytes are plain ASCII and NULs, hence valid UTF-8. The NUL after "x"
    // then ends the text, and the rest is lost.
    QTest::newRow("utf-16le without mark") << bytes("x\0,\0y\0\r\0\n\0", "1\0") << QStringList{u"x"_s};
    // Here the high byte of the first unit is the NUL, so there is not even a first line.
    QTest::newRow("utf-16be without mark") << bytes("\0x\0,\0y") << QStringList{};
    // A NUL right after a line break does not start another line.
    QTest::newRow("code page 932 with nul") << bytes("\x82\xA0\r\n\0b") << QStringList{u"あ"_s};
    // The NUL comes from a whole zero unit after decoding, not from half of an ASCII character.
    QTest::newRow("utf-16le mark, nul unit") << bytes("\xFF\xFE", "a\0\n\0\0\0b\0") << QStringList{u"a"_s};
}

void TestTextReading::nulEndsDecodedText()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, lines);

    const std::string text = rilo::decodeFileBytes(toStd(input));
    QCOMPARE(asStrings(rilo::splitLines(text)), lines);
}

void TestTextReading::fileOpenError_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("systemText");

    QTest::newRow("missing, absolute path") << u"missing.csv"_s << false << u"No such file or directory"_s;
    QTest::newRow("missing, relative path") << u"missing.csv"_s << true << u"No such file or directory"_s;
    QTest::newRow("missing folder") << u"nowhere/x.csv"_s << false << u"No such file or directory"_s;
    // The folder exists, so the message has to come from finding out what it is, not from a
    // missing name.
    QTest::newRow("a folder") << u"folder"_s << false << u"Is a directory"_s;
}

void TestTextReading::fileOpenError()
{
    QFETCH(QString, name);
    QFETCH(bool, relative);
    QFETCH(QString, systemText);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    // The current folder belongs to the whole process. It is changed for the relative path and has
    // to be put back, because the temporary folder is removed at the end.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The message names the absolute path even when the call was given a relative one.
    const QString fullPath = dir.path() + u'/' + name;

    QString message;
    try {
        rilo::readFileBytes(relative ? name : fullPath);
    } catch (const Failure& failure) {
        message = failure.message();
    }
    // Comes before the comparison, which returns from the test at once when it fails.
    QDir::setCurrent(previous);
    QCOMPARE(message, u"ファイル "_s + fullPath + u" は開けません。 "_s + systemText + u' ');
}

void TestTextReading::readTextFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("utf-8 mark") << bytes("\xEF\xBB\xBFx,\xE5\x80\xA4\r\n") << u"x,値\r\n"_s;
    // 30,000 lines of 7 to 11 bytes, about 319,000 bytes in all. The expected text is built beside
    // the bytes, line by line.
    QByteArray large = "\xEF\xBB\xBF";
    QString largeText;
    for (int i = 0; i < 30000; ++i) {
        large += QByteArray::number(i) + ",\xE5\x80\xA4\r\n";
        largeText += QString::number(i) + u",値\r\n"_s;
    }
    QTest::newRow("larger than one read") << large << largeText;
}

void TestTextReading::readTextFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);

    QTemporaryDir dir;
    const QString path = writtenFile(dir, u"data.csv"_s, content);
    QVERIFY(!path.isEmpty());

    // The raw read keeps the byte order mark; readTextFile() on the next line drops it and
    // decodes.
    QCOMPARE(QByteArray::fromStdString(rilo::readFileBytes(path)), content);
    QCOMPARE(fromGridText(rilo::readTextFile(path)), text);
}

// Files from a few megabytes on have their pages made ready ahead of the reads, a stretch at a time.
void TestTextReading::readLargeFile_data()
{
    QTest::addColumn<qint64>("size");

    // One byte past 4 MiB, so that a remainder of a single byte must not be lost.
    QTest::newRow("just over 4 MiB") << (qint64{4} << 20) + 1;
    QTest::newRow("9 MiB and an odd tail") << (qint64{9} << 20) + 4099;
    // 67 MiB and 17 bytes: one full stretch of 64 MiB, then a shorter one that does not end at a
    // page boundary.
    QTest::newRow("over one 64 MiB stretch") << (qint64{64} << 20) + (qint64{3} << 20) + 17;
}

void TestTextReading::readLargeFile()
{
    QFETCH(qint64, size);

    // Bytes that differ from page to page, so that a page read twice or left out shows.
    QByteArray content(size, '\0');
    // A fixed start value gives the same file in every run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (qint64 i = 0; i < size; ++i) {
        // The unsigned product is meant to wrap around. The digit is taken from the top eight bits
        // because the low bits of such a generator repeat after few steps.
        state = state * 1103515245u + 12345u;
        content[i] = static_cast<char>('0' + (state >> 24) % 10);
    }
    QTemporaryDir dir;
    const QString path = writtenFile(dir, u"large.csv"_s, content);
    QVERIFY(!path.isEmpty());

    const std::string bytes = rilo::readFileBytes(path);
    // The sizes are compared first, so that memcmp() below does not read past the end of the
    // shorter one.
    QCOMPARE(qint64(bytes.size()), size);
    QVERIFY(std::memcmp(bytes.data(), content.constData(), bytes.size()) == 0);
}

void TestTextReading::largeInputValidity_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<double>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");

    // Large texts are checked in pieces on several threads: whatever sits where a piece ends must
    // give the answer a check in one piece gives. bytes replace the text at the share "at" of it.
    QTest::newRow("valid three-byte characters") << 20 << 0.5 << QByteArray("\xE5\x80\xA4") << true;
    QTest::newRow("valid four-byte character in the middle")
        << 20 << 0.5 << QByteArray("\xF0\xA0\xAE\xB7") << true;
    QTest::newRow("bad byte at the start") << 20 << 0.0 << QByteArray("\xFF") << false;
    QTest::newRow("bad byte in the middle") << 20 << 0.5 << QByteArray("\xFF") << false;
    // The share 1.0 is capped so that the bytes still fit: one byte goes to the last place of the
    // text.
    QTest::newRow("bad byte at the end") << 20 << 1.0 << QByteArray("\xC0") << false;
    QTest::newRow("cut sequence in the middle") << 20 << 0.5
                                                << QByteArray("\xE5\x80"
                                                              "a")
                                                << false;
    QTest::newRow("stray continuation bytes in the middle") << 20 << 0.5
                                                            << QByteArray("a\x80\x80\x80\x80\x80"
                                                                          "a")
                                                            << false;
    // A share near a third puts the bytes close to where a split into three pieces would fall.
    QTest::newRow("encoded surrogate near a third") << 30 << 0.3333333 << QByteArray("\xED\xA0\x80") << false;
}

void TestTextReading::largeInputValidity()
{
    QFETCH(int, megabytes);
    QFETCH(double, at);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);

    // Shifts megabytes to bytes: 20 becomes 20,971,520.
    const std::size_t size = static_cast<std::size_t>(megabytes) << 20;
    std::string text;
    // One unit of the text is eight bytes, so the loop can pass size by at most seven and the
    // reserved space is enough.
    text.reserve(size + 8);
    // Two-byte and three-byte characters mixed with ASCII, so that pieces start inside characters.
    while (text.size() < size)
        text += "1,\xC3\xA9\xE5\x80\xA4\n";
    // The position is limited to text.size() less the bytes to put in, so the replacement ends
    // inside the text and leaves its length unchanged.
    const std::size_t pos = std::min(text.size() - static_cast<std::size_t>(bytes.size()),
                                     static_cast<std::size_t>(static_cast<double>(text.size()) * at));
    // Around pos, whole characters of plain ASCII, so that only the bytes put in can be wrong.
    for (std::size_t i = pos >= 8 ? pos - 8 : 0; i < std::min(text.size(), pos + 16); ++i)
        text[i] = 'a';
    text.replace(pos, static_cast<std::size_t>(bytes.size()), toStd(bytes));
    // Tests the check itself; the next step goes through decoding as well.
    QCOMPARE(rilo::isValidUtf8(text), valid);
    // The mark is needed: without it, malformed UTF-8 would be taken for Windows-31J instead of
    // being refused.
    const QString message = failureOf([&] { rilo::decodeFileBytes("\xEF\xBB\xBF" + text); });
    QCOMPARE(message, valid ? u"no failure"_s : kEncodingError);
}

void TestTextReading::readingStopsAtTheLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("tooLarge");

    // A limit of 0 is a real limit and not "no limit": an empty file passes, a single byte does
    // not.
    QTest::newRow("empty, limit 0") << 0 << 0 << false;
    QTest::newRow("one byte over a limit of 0") << 1 << 0 << true;
    // The limit is inclusive, so a file of exactly that size is read whole.
    QTest::newRow("exactly the limit") << 1000 << 1000 << false;
    QTest::newRow("one byte over") << 1001 << 1000 << true;
    QTest::newRow("exactly a limit of several reads") << 3 << 1 << true;
    // Repeats the two edge cases at a size where the bytes may arrive in several reads and have to
    // be added up.
    QTest::newRow("several reads, within") << 500000 << 500000 << false;
    QTest::newRow("several reads, one over") << 500001 << 500000 << true;
}

void TestTextReading::readingStopsAtTheLimit()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(bool, tooLarge);

    QByteArray content(size, 'x');
    for (int i = 0; i < size; i += 7)
        content[i] = '\n';
    QTemporaryDir dir;
    const QString path = writtenFile(dir, u"data.csv"_s, content);
    QVERIFY(!path.isEmpty());

    // Stays empty when the read throws; checkBoundedRead() looks at it just for a read that should
    // succeed.
    std::string bytes;
    const QString message =
        failureOf([&] { bytes = readFileBytes(path, nullptr, static_cast<std::size_t>(limit)); });
    checkBoundedRead(message, bytes, tooLarge, content);
}

void TestTextReading::sparseFileRefusedBeforeReading()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"sparse.csv"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 3 GB that take no disk space.
    QVERIFY(file.resize(qint64{3} << 30));
    file.close();

    Progress progress;
    // No limit is passed, so the default one has to refuse the file.
    QCOMPARE(failureOf([&] { readFileBytes(path, &progress); }), kTooLarge);
    // Refused from its size alone: the reading step never began.
    QCOMPARE(progress.stage(), WorkStage::Idle);
}

// A file that says it is empty but is not (as a file that grows while it is read): what is read counts.
void TestTextReading::fileLongerThanItsSize()
{
    const QString path = u"/proc/version"_s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("no /proc/version");
    const QByteArray content = file.readAll();
    // The content must be longer than the limit of 20 used below, or that refusal could not
    // happen.
    QVERIFY(content.size() > 20);
    // Makes sure of the case under test: the reported size is 0 although there is content.
    QCOMPARE(QFileInfo(path).size(), qint64{0});

    // The read is outside failureOf(), which is given an empty call just to supply the "no
    // failure" message.
    checkBoundedRead(failureOf([] {}), readFileBytes(path), false, content);
    QCOMPARE(failureOf([&] { readFileBytes(path, nullptr, 20); }), kTooLarge);
    // With the limit at exactly the content's length, the read has to find the end of the file
    // before it can tell that nothing goes over.
    std::string exact;
    checkBoundedRead(
        failureOf([&] { exact = readFileBytes(path, nullptr, static_cast<std::size_t>(content.size())); }),
        exact, false, content);
}

void TestTextReading::deviceStopsAtTheLimit()
{
    if (!QFile::exists(u"/dev/zero"_s))
        QSKIP("no /dev/zero");
    Progress progress;
    // The device has no end, so the limit of 3,145,728 bytes is what stops this read.
    QCOMPARE(failureOf([&] { readFileBytes(u"/dev/zero"_s, &progress, std::size_t{3} << 20); }), kTooLarge);
    // Unlike the sparse file, the device gives no size to refuse beforehand, so reading had begun,
    // and the stage stays there after the failure.
    QCOMPARE(progress.stage(), WorkStage::Reading);
    QVERIFY(progress.fraction() < 0); // a device has no size to show progress against
}

void TestTextReading::fifoWithWriter_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("tooLarge");

    QTest::newRow("a small table at once") << QByteArray("x,y\n1,2\n3,4\n") << 1 << 1000 << false;
    // 16 bytes in six writes: a short read must not be taken for the end of the data.
    QTest::newRow("a table in pieces") << QByteArray("x,y\n1,2\n3,4\n5,6\n") << 6 << 1000 << false;
    // Comes to nearly 500,000 bytes, which is under the 1,048,576 of one row and well over the
    // 100,000 of the other.
    QByteArray big;
    for (int i = 0; i < 60000; ++i)
        big += QByteArray::number(i) + ',' + QByteArray::number(i % 17) + '\n';
    QTest::newRow("larger than a pipe buffer") << big << 3 << (1 << 20) << false;
    // The reader gives up while the writer still has bytes to deliver. The test can end because
    // the failed read closes the FIFO, which makes the blocked write fail.
    QTest::newRow("more than the limit") << big << 3 << 100000 << true;
    // A writer that opens and closes the FIFO is the end of an empty file, not a failure.
    QTest::newRow("a writer that writes nothing") << QByteArray() << 1 << 1000 << false;
}

void TestTextReading::fifoWithWriter()
{
    QFETCH(QByteArray, content);
    QFETCH(int, chunks);
    QFETCH(int, limit);
    QFETCH(bool, tooLarge);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"pipe.csv"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    std::string bytes;
    QString message;
    {
        // The writer has to exist before the read, which waits for it. The block ends its life
        // before the result is compared and before the folder is removed.
        const FifoWriter writer(path, content, chunks);
        message = failureOf([&] { bytes = readFileBytes(path, nullptr, static_cast<std::size_t>(limit)); });
    }
    checkBoundedRead(message, bytes, tooLarge, content);
}

void TestTextReading::fifoWithoutWriterWaitsUntilCancelled()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"pipe.csv"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    Progress progress;
    // Read here while the other thread may write it, hence atomic. The flag and the message beside
    // it are plain, as they are looked at after join().
    std::atomic<bool> done{false};
    bool cancelled = false;
    QString message = u"no failure"_s;
    std::thread reader([&] {
        try {
            readFileBytes(path, &progress);
        } catch (const Cancelled&) {
            cancelled = true;
        } catch (const Failure& failure) {
            message = failure.message();
        }
        done = true;
    });
    // No writer comes: the read must still be waiting, not have ended as an empty file.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Noted before the cancel, since afterwards the read is expected to end.
    const bool stillWaiting = !done;
    // Called from this thread while the other is blocked in the read, which has to notice it
    // without a single byte arriving.
    progress.cancel();
    // Joins before the first check: a failing QVERIFY returns at once, and destroying a thread
    // that was not joined ends the program.
    reader.join();
    QVERIFY(stillWaiting);
    QVERIFY(cancelled);
    QCOMPARE(message, u"no failure"_s);
}

void TestTextReading::streamFromPipe_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("tooLarge");

    QTest::newRow("small") << QByteArray("a,b\n1,2\n") << 100 << false;
    QTest::newRow("empty") << QByteArray() << 100 << false;
    // 101 bytes against a limit of 100.
    QTest::newRow("one over") << QByteArray(101, '1') << 100 << true;
    QTest::newRow("several reads") << QByteArray(300000, '2') << 300000 << false;
}

void TestTextReading::streamFromPipe()
{
    QFETCH(QByteArray, content);
    QFETCH(int, limit);
    QFETCH(bool, tooLarge);

    int fds[2];
    QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    // Writing needs its own thread: 300,000 bytes are more than a pipe usually holds, so a write
    // before the read could block for good.
    std::thread writer([&] {
        qsizetype at = 0;
        while (at < content.size()) {
            // A write may take just part of the bytes, so the loop goes on from where it stopped.
            const ssize_t n =
                ::write(fds[1], content.constData() + at, static_cast<std::size_t>(content.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        ::close(fds[1]);
    });
    std::string bytes;
    // The descriptor stays the caller's, who closes it after the read, whether that succeeded or
    // failed.
    const QString message =
        failureOf([&] { bytes = readStreamBytes(fds[0], nullptr, static_cast<std::size_t>(limit)); });
    ::close(fds[0]);
    // Joined after the read end is closed: a writer still blocked by a refused read then gets an
    // error and ends.
    writer.join();
    checkBoundedRead(message, bytes, tooLarge, content);
}

void TestTextReading::streamFromFileOffset()
{
    QTemporaryDir dir;
    // "skipped|" is eight bytes and so is the rest, which makes 16 for the whole file.
    const QString path = writtenFile(dir, u"data.csv"_s, "skipped|x,y\n1,2\n");
    QVERIFY(!path.isEmpty());

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // Reading has to begin at the descriptor's present offset, not at the start of the file.
    QCOMPARE(::lseek(fd, 8, SEEK_SET), off_t{8});
    // What is left from the offset counts against the limit, not the whole file.
    QCOMPARE(QByteArray::fromStdString(readStreamBytes(fd, nullptr, 8)), QByteArray("x,y\n1,2\n"));
    // The first read has moved the offset to the end, so it is set back. The same eight bytes then
    // go over a limit of 7.
    QCOMPARE(::lseek(fd, 8, SEEK_SET), off_t{8});
    QCOMPARE(failureOf([&] { readStreamBytes(fd, nullptr, 7); }), kTooLarge);
    ::close(fd);
}

void TestTextReading::splitLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("LF") << bytes("a\nb") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("CR") << bytes("a\rb") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("CR LF") << bytes("a\r\nb") << QStringList{u"a"_s, u"b"_s};
    // CR LF is one break, but the other way round each character is a break of its own, with an
    // empty line between them.
    QTest::newRow("LF CR is two breaks") << bytes("a\n\rb") << QStringList{u"a"_s, QString(), u"b"_s};
    // The first CR ends "a"; the second belongs to the LF after it and ends an empty line.
    QTest::newRow("CR CR LF") << bytes("a\r\r\nb") << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("CR LF LF") << bytes("a\r\n\nb") << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("mixed breaks") << bytes("a\rb\nc\r\nd") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // A break ends a line and does not open a new one, so there is no empty line after the last
    // break.
    QTest::newRow("trailing CR LF") << bytes("a\r\nb\r\n") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("trailing CR") << bytes("a\r") << QStringList{u"a"_s};
    QTest::newRow("trailing CR LF CR LF") << bytes("a\r\n\r\n") << QStringList{u"a"_s, QString()};
    QTest::newRow("empty lines between")
        << bytes("a\n\n\nb") << QStringList{u"a"_s, QString(), QString(), u"b"_s};
    // One break is one empty line, while the empty text further down has no line at all.
    QTest::newRow("only a break") << bytes("\n") << QStringList{QString()};
    QTest::newRow("only LF CR") << bytes("\n\r") << QStringList{QString(), QString()};
    QTest::newRow("empty text") << QByteArray() << QStringList{};
    // The line in progress is kept up to the NUL, and what follows is dropped.
    QTest::newRow("NUL ends the text") << bytes("a\nb\0c\nd") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("NUL after a break") << bytes("a\n\0b") << QStringList{u"a"_s};
    QTest::newRow("NUL first") << bytes("\0a\nb") << QStringList{};
    QTest::newRow("other breaks are ordinary")
        << bytes("a\x0b", "b\x0c\xC2\x85\xE2\x80\xA8") << QStringList{u"a\vb\f\u0085\u2028"_s};
    // Lines are split without regard to quotes, so a quoted field cannot hold a line break.
    QTest::newRow("quote does not span lines") << bytes("\"a\nb\"") << QStringList{u"\"a"_s, u"b\""_s};
}

void TestTextReading::splitLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);

    // The temporary string lives until the comparison is done, so lines that point into it stay
    // readable.
    QCOMPARE(asStrings(rilo::splitLines(toStd(text))), lines);
}

void TestTextReading::splitFields_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("three fields") << bytes("a,b,c") << ',' << QStringList{u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("empty middle field") << bytes("a,,c") << ',' << QStringList{u"a"_s, QString(), u"c"_s};
    QTest::newRow("leading delimiter") << bytes(",a") << ',' << QStringList{QString(), u"a"_s};
    // A delimiter has a field on both sides, so one at the end adds an empty field.
    QTest::newRow("trailing delimiter") << bytes("a,") << ',' << QStringList{u"a"_s, QString()};
    QTest::newRow("delimiter only") << bytes(",") << ',' << QStringList{QString(), QString()};
    // A line without characters has no fields, rather than one empty field.
    QTest::newRow("empty line") << QByteArray() << ',' << QStringList{};
    QTest::newRow("spaces kept") << bytes(" 1 , 2 ") << ',' << QStringList{u" 1 "_s, u" 2 "_s};
    QTest::newRow("quoted delimiter") << bytes("\"x,y\",z") << ',' << QStringList{u"x,y"_s, u"z"_s};
    // Between the outer quotes, two quotes stand for one. The last three in a row are such a pair
    // and then the closing quote.
    QTest::newRow("doubled quotes") << bytes("\"say \"\"hi\"\"\"") << ',' << QStringList{u"say \"hi\""_s};
    QTest::newRow("two quotes") << bytes("\"\"") << ',' << QStringList{QString()};
    // Without a closing quote the field runs to the end of the line, delimiters included.
    QTest::newRow("no closing quote") << bytes("\"abc") << ',' << QStringList{u"abc"_s};
    QTest::newRow("no closing quote, delimiter inside") << bytes("\"ab,c") << ',' << QStringList{u"ab,c"_s};
    QTest::newRow("no closing quote, doubled inside") << bytes("\"a\"\"b") << ',' << QStringList{u"a\"b"_s};
    QTest::newRow("lone quote at the end") << bytes("a,\"") << ',' << QStringList{u"a"_s, QString()};
    QTest::newRow("quoted then delimiter last") << bytes("\"a\",") << ',' << QStringList{u"a"_s, QString()};
    QTest::newRow("two quoted fields") << bytes("\"a\",\"b\"") << ',' << QStringList{u"a"_s, u"b"_s};
    // A quote opens a quoted field just as the first character; after a space it is ordinary text
    // and is kept.
    QTest::newRow("space before quote") << bytes(" \"a\"") << ',' << QStringList{u" \"a\""_s};
    QTest::newRow("quote inside a field") << bytes("a\"b,c") << ',' << QStringList{u"a\"b"_s, u"c"_s};
    // The closing quote ends the field even without a delimiter, so what follows it becomes a
    // field of its own: three fields from one comma.
    QTest::newRow("text after closing quote")
        << bytes("\"ab\"cd,e") << ',' << QStringList{u"ab"_s, u"cd"_s, u"e"_s};
    // The second field starts with "b", so the quotes in it are ordinary characters.
    QTest::newRow("quote after closing quote")
        << bytes("\"a\"b\"c\"") << ',' << QStringList{u"a"_s, u"b\"c\""_s};
    // CC 81 is U+0301. Nonspacing marks directly after a delimiter are dropped with it, however
    // many there are, as the next row shows.
    QTest::newRow("combining mark after delimiter")
        << bytes("a,\xCC\x81", "b") << ',' << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("two combining marks after delimiter")
        << bytes("a,\xCC\x81\xCC\x80", "b") << ',' << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("combining mark ends the line")
        << bytes("a,\xCC\x81") << ',' << QStringList{u"a"_s, QString()};
    // The mark is skipped before the field is looked at, so the quote still counts as its first
    // character.
    QTest::newRow("combining mark before a quote")
        << bytes("a,\xCC\x81\"b,c\"") << ',' << QStringList{u"a"_s, u"b,c"_s};
    QTest::newRow("combining mark elsewhere kept")
        << bytes("a\xCC\x81,b") << ',' << QStringList{u"a\u0301"_s, u"b"_s};
    // U+0903 is a mark that takes up space, and such marks stay.
    QTest::newRow("spacing mark kept")
        << bytes("a,\xE0\xA4\x83", "b") << ',' << QStringList{u"a"_s, u"\u0903b"_s};
    QTest::newRow("supplementary combining mark kept")
        << bytes("a,\xF0\x9D\x85\xA7", "b") << ',' << QStringList{u"a"_s, u"\U0001D167b"_s};
    // ED B0 80 is the three-byte form of U+DC00. A low surrogate after the delimiter is dropped
    // like a combining mark.
    QTest::newRow("unpaired low surrogate after delimiter")
        << bytes("a,\xED\xB0\x80", "b") << ',' << QStringList{u"a"_s, u"b"_s};
    // The order is one low surrogate first, then the marks after it.
    QTest::newRow("unpaired low surrogate, then combining mark")
        << bytes("a,\xED\xBF\xBF\xCC\x81", "b") << ',' << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("unpaired low surrogate ends the line")
        << bytes("a,\xED\xB0\x80") << ',' << QStringList{u"a"_s, QString()};
    // The second low surrogate, U+DC01, stays as the first character of the field.
    QTest::newRow("only one low surrogate skipped")
        << bytes("a,\xED\xB0\x80\xED\xB0\x81", "b") << ',' << QStringList{u"a"_s, QChar(0xDC01) + u"b"_s};
    QTest::newRow("unpaired high surrogate kept")
        << bytes("a,\xED\xA0\x80", "b") << ',' << QStringList{u"a"_s, QChar(0xD800) + u"b"_s};
    // The character ends in a low surrogate in UTF-16, but it is a whole pair and must not be cut.
    QTest::newRow("supplementary character kept")
        << bytes("a,\xF0\xA0\xAE\xB7") << ',' << QStringList{u"a"_s, u"𠮷"_s};
    // The caller's delimiter is the sole separator: with a tab, the comma in "1,5" is text.
    QTest::newRow("tab: comma is ordinary") << bytes("1,5\t2") << '\t' << QStringList{u"1,5"_s, u"2"_s};
    QTest::newRow("tab: quoted tab") << bytes("\"a\tb\"\tc") << '\t' << QStringList{u"a\tb"_s, u"c"_s};
    QTest::newRow("tab: trailing tab") << bytes("a\t") << '\t' << QStringList{u"a"_s, QString()};
}

void TestTextReading::splitFields()
{
    QFETCH(QByteArray, line);
    QFETCH(char, delimiter);
    QFETCH(QStringList, fields);

    QCOMPARE(asStrings(rilo::splitFields(toStd(line), delimiter)), fields);
}

void TestTextReading::trimField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("trimmed");

    // Spaces go from both ends, while the one inside the field stays.
    QTest::newRow("spaces") << bytes("  a b  ") << u"a b"_s;
    QTest::newRow("tabs") << bytes("\ta\t") << u"a"_s;
    // Control characters up to 0x1F are trimmed like spaces, and so is the NUL of the next row.
    QTest::newRow("control characters") << bytes("\x01\x1f", "a\x0b\x0c\x1f") << u"a"_s;
    QTest::newRow("NUL") << bytes("\0a\0") << u"a"_s;
    QTest::newRow("only spaces") << bytes("   ") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    // DEL is a control character above the space and is not trimmed.
    QTest::newRow("DEL kept") << bytes("\x7f", "a\x7f") << u"\u007fa\u007f"_s;
    // The ASCII spaces on the outside go; trimming then stops at the ideographic spaces, which are
    // not among the trimmed characters.
    QTest::newRow("ideographic space kept") << bytes(" \xE3\x80\x80", "1\xE3\x80\x80 ") << u"\u30001\u3000"_s;
    QTest::newRow("no-break space kept") << bytes("\xC2\xA0", "1 ") << u"\u00a01"_s;
    // U+0085 is C2 85 in UTF-8, and neither byte may be taken for a control character to trim.
    QTest::newRow("next line kept") << bytes("1\xC2\x85") << u"1\u0085"_s;
}

void TestTextReading::trimField()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, trimmed);

    const std::string text = toStd(field);
    QCOMPARE(fromGridText(rilo::trimField(text)), trimmed);
}

} // namespace rilo

// Needs no application object: files, threads and pipes are used directly, without an event loop.
QTEST_APPLESS_MAIN(rilo::TestTextReading)
#include "tst_textreading.moc"
