// Running out of memory or threads in a command: the error box says so, the user's table survives, and
// no exception leaves through the event loop. Memory runs out on purpose here: while the limit is armed,
// every single allocation larger than it fails as a real shortage would; while threads are refused,
// every new thread fails as under a process limit.

#include "analysis/GridText.h"
#include "app/Application.h"
#include "app/UMain.h"
#include "app/tests/ModalDriver.h"
#include "app/tests/WindowTesting.h"
#include "core/Workbook.h"
#include "table/TextGrid.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <QCheckBox>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<std::size_t> g_limit{SIZE_MAX};

void* allocate(std::size_t size)
{
    if (size > g_limit.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (size > g_limit.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    const auto align = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

// Allocations above the limit fail while an object of this lives.
class AllocationLimit final
{
public:
    explicit AllocationLimit(std::size_t bytes) { g_limit = bytes; }
    ~AllocationLimit() { g_limit = SIZE_MAX; }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

std::atomic<int> g_threadsToRefuse{0};

// The next new thread fails with EAGAIN, once, while an object of this lives. Only one: the threads Qt
// starts for itself meanwhile (the painter's helpers) must not fail, or Qt waits on them for ever.
class ThreadRefusal final
{
public:
    ThreadRefusal() { g_threadsToRefuse = 1; }
    ~ThreadRefusal() { g_threadsToRefuse = 0; }
    ThreadRefusal(const ThreadRefusal&) = delete;
    ThreadRefusal& operator=(const ThreadRefusal&) = delete;

    bool used() const { return g_threadsToRefuse == 0; }
};

} // namespace

// Stands in for the C library's (std::thread starts its threads here), and hands on to it.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) noexcept
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    for (int left = g_threadsToRefuse.load(); left > 0;)
        if (g_threadsToRefuse.compare_exchange_weak(left, left - 1))
            return EAGAIN;
    return real(thread, attributes, start, argument);
}

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

using rilo::TF_Main;
using rilo::testing::ModalDriver;
using rilo::testing::part;
using rilo::testing::waitForWork;

namespace {

constexpr int kRows = 400000;
const QString kOutOfMemoryBox =
    QStringLiteral("QMessageBox|tst_outofmemory|メモリが足りないため、処理を続けられません.");

QByteArray bigCsv()
{
    QByteArray text = "a,b,c\n";
    for (int r = 0; r < kRows; ++r)
        text += QByteArray::number(r % 977) + ',' + QByteArray::number(r % 13) + ',' +
                QByteArray::number(r % 7) + '\n';
    return text;
}

// A widget whose painting runs out of memory, as a widget that builds a picture too large would.
class Greedy final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override { std::make_unique<std::string>(std::size_t{64} << 20, 'x'); }
};

} // namespace

class TestOutOfMemory final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void analyze();
    void open();
    void eventHandler();
    void noThreadForWork();

private:
    QTemporaryDir m_dir;
    QString m_big;
    std::unique_ptr<TF_Main> m_window;
};

void TestOutOfMemory::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_big = QDir(m_dir.path()).filePath(QStringLiteral("big.csv"));
    QFile out(m_big);
    QVERIFY(out.open(QIODevice::WriteOnly));
    const QByteArray bytes = bigCsv();
    QCOMPARE(out.write(bytes), bytes.size());
}

void TestOutOfMemory::init()
{
    m_window = std::make_unique<TF_Main>();
    m_window->show();
}

void TestOutOfMemory::cleanup()
{
    m_window.reset();
}

void TestOutOfMemory::analyze()
{
    {
        ModalDriver driver;
        driver.then(ModalDriver::accept());
        m_window->openDroppedFile(m_big);
        QVERIFY(waitForWork(*m_window));
        QVERIFY(driver.finished());
    }
    const auto table = m_window->workbook().table();
    const auto statistics = m_window->workbook().results().statistics;
    {
        // Room for the table's own bookkeeping but not for a column of values.
        AllocationLimit limit(1 << 20);
        ModalDriver driver;
        driver.then(ModalDriver::accept());
        part<QAction>(*m_window, "A_Analyze")->trigger();
        QVERIFY(waitForWork(*m_window));
        QCOMPARE(driver.seen(), QStringList{kOutOfMemoryBox});
    }
    QCOMPARE(m_window->workbook().table(), table);
    QCOMPARE(m_window->workbook().table()->rowCount(), kRows + 1);
    QCOMPARE(m_window->workbook().results().statistics, statistics);

    // With memory back, the same command works.
    ModalDriver driver;
    part<QAction>(*m_window, "A_Analyze")->trigger();
    QVERIFY(waitForWork(*m_window));
    QCOMPARE(driver.unexpected(), 0);
    QVERIFY(rilo::gridText(*m_window->workbook().results().statistics)
                .startsWith(QStringLiteral("\ta\tb\tc\r\n")));
}

void TestOutOfMemory::open()
{
    {
        ModalDriver paste;
        paste.then(ModalDriver::accept());
        QGuiApplication::clipboard()->setText(QStringLiteral("x\ty\n1\t2"));
        part<QAction>(*m_window, "A_Paste")->trigger();
        QVERIFY(waitForWork(*m_window));
    }
    const auto table = m_window->workbook().table();
    {
        AllocationLimit limit(1 << 20);
        ModalDriver driver;
        driver.then(ModalDriver::accept()).then(ModalDriver::accept());
        m_window->openDroppedFile(m_big);
        QVERIFY(waitForWork(*m_window));
        QCOMPARE(driver.seen().size(), 2);
        QCOMPARE(driver.seen().back(), kOutOfMemoryBox);
    }
    QCOMPARE(m_window->workbook().table(), table);
    QCOMPARE(rilo::gridText(*m_window->workbook().table()), QStringLiteral("\tx\ty\r\n行1\t1\t2"));
}

void TestOutOfMemory::eventHandler()
{
    Greedy greedy;
    greedy.resize(50, 50);
    greedy.show();
    QVERIFY(QTest::qWaitForWindowExposed(&greedy));
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    {
        AllocationLimit limit(32 << 20);
        greedy.repaint();
    }
    // The failure reaches the user as a box once the event loop runs again, and the program goes on.
    QVERIFY(QTest::qWaitFor([&] { return driver.finished(); }, 20000));
    QCOMPARE(driver.seen(), QStringList{kOutOfMemoryBox});
    QVERIFY(m_window->isVisible());
}

// Work that cannot get its thread (a process limit reached) fails with the system's word for it, and
// the heatmap's cluster toggle, which starts work of its own, is taken back.
void TestOutOfMemory::noThreadForWork()
{
    // Wide enough that the heatmap clusters on the worker.
    QByteArray text;
    for (int c = 1; c <= 801; ++c)
        text += (c > 1 ? "," : "") + QByteArray::number(c);
    text += '\n';
    for (int r = 0; r < 4; ++r) {
        for (int c = 1; c <= 801; ++c)
            text += (c > 1 ? "," : "") + QByteArray::number((r * c) % 5 + r);
        text += '\n';
    }
    const QString wide = QDir(m_dir.path()).filePath(QStringLiteral("wide.csv"));
    QFile out(wide);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(text), text.size());
    out.close();
    {
        ModalDriver driver;
        driver.then(ModalDriver::accept());
        m_window->openDroppedFile(wide);
        QVERIFY(waitForWork(*m_window));
    }
    const QString refused = QStringLiteral("QMessageBox|tst_outofmemory|Resource temporarily unavailable.");
    {
        ModalDriver driver;
        driver.then(ModalDriver::accept());
        const ThreadRefusal refusal;
        part<QAction>(*m_window, "A_Analyze")->trigger();
        QVERIFY(refusal.used());
        QCOMPARE(driver.seen(), QStringList{refused});
    }
    QVERIFY(!m_window->workbook().isBusy());
    part<QAction>(*m_window, "A_Analyze")->trigger();
    QVERIFY(waitForWork(*m_window));

    auto* toggle = part<QCheckBox>(*m_window, "HeatmapClusterOrder");
    {
        ModalDriver driver;
        driver.then(ModalDriver::accept());
        const ThreadRefusal refusal;
        toggle->setChecked(true);
        QVERIFY(refusal.used());
        QCOMPARE(driver.seen(), QStringList{refused});
    }
    QVERIFY(!toggle->isChecked());
    QVERIFY(!m_window->workbook().isBusy());
    // With threads back, the same toggle clusters.
    toggle->setChecked(true);
    QVERIFY(waitForWork(*m_window));
    QVERIFY(toggle->isChecked());
    QVERIFY(m_window->isVisible());
}

int main(int argc, char** argv)
{
    rilo::Application app(argc, argv);
    TestOutOfMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_outofmemory.moc"
