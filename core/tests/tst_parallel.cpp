/*
 * Runs parallelFor and parallelClaim on real threads and checks what their callbacks counted. The
 * callbacks may run at the same time, so what they share is atomic or guarded by a mutex, and the
 * comparisons wait until the call has returned. Callbacks that wait for other threads give up
 * after ten seconds, so a scheduling fault ends in a failed comparison and not in a hang.
 */
#include "core/Parallel.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

namespace rilo {

class TestParallel final : public QObject
{
    Q_OBJECT

private slots:
    void workersFollowTheAffinity_data();
    void workersFollowTheAffinity();
    void everyItemOnce();
    void nestedCallsFinish();
    void firstExceptionAfterEveryRange();
    void claimedPiecesCoverEveryItemOnce_data();
    void claimedPiecesCoverEveryItemOnce();
    void heldUpWorkerLeavesTheRestToOthers();
};

void TestParallel::workersFollowTheAffinity_data()
{
    QTest::addColumn<int>("processors");

    QTest::newRow("one") << 1;
    QTest::newRow("two, as under taskset -c 0,1") << 2;
    QTest::newRow("three") << 3;
}

void TestParallel::workersFollowTheAffinity()
{
    QFETCH(int, processors);

    cpu_set_t original;
    QCOMPARE(sched_getaffinity(0, sizeof original, &original), 0);
    if (CPU_COUNT(&original) < processors)
        QSKIP("fewer processors available than the case needs");
    // The first `processors` of the ones this process may use.
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    int taken = 0;
    // Chosen from the allowed processors, which need not start at 0: if 4 to 7 are allowed and two
    // are wanted, this takes 4 and 5.
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
        if (CPU_ISSET(cpu, &original)) {
            CPU_SET(cpu, &fewer);
            ++taken;
        }
    QCOMPARE(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    // Asked while the mask is narrowed, but compared only after the mask is restored.
    const unsigned workers = workerCount();
    std::set<std::thread::id> threads;
    std::mutex mutex;
    std::atomic<int> arrived = 0;
    int ranges = 0;
    parallelFor(1000, 1 << 20, [&](std::size_t, std::size_t) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
            ++ranges;
        }
        // Every range waits for the others (for a while at most), so that they must run at the same
        // time, each on a thread of its own.
        ++arrived;
        QElapsedTimer waited;
        waited.start();
        // If one thread ran two ranges in turn, the first would give up here after ten seconds and
        // the set of thread ids would end up smaller than `processors`.
        while (arrived.load() < processors && waited.elapsed() < 10000)
            std::this_thread::yield();
    });
    // Restored before the comparisons, because a failing QCOMPARE leaves the function at once and
    // the later tests would then run on the narrowed set.
    sched_setaffinity(0, sizeof original, &original);
    QCOMPARE(workers, static_cast<unsigned>(processors));
    QCOMPARE(ranges, processors);
    QCOMPARE(threads.size(), static_cast<std::size_t>(processors));
}

void TestParallel::nestedCallsFinish()
{
    // Ranges that call parallelFor themselves, on every worker at once: the inner calls must not wait
    // for threads that are all busy with outer ranges.
    std::atomic<long> total = 0;
    parallelFor(64, 1 << 20, [&](std::size_t begin, std::size_t end) {
        // However an inner call is split, its range lengths add up to 1000, so 64 outer items must
        // give 64000. A lost or repeated inner range changes the sum.
        for (std::size_t i = begin; i < end; ++i)
            parallelFor(1000, 1 << 12, [&](std::size_t b, std::size_t e) { total += long(e - b); });
    });
    QCOMPARE(total.load(), 64L * 1000);
}

void TestParallel::firstExceptionAfterEveryRange()
{
    std::atomic<int> finished = 0;
    try {
        // The range at item 0 throws a different text from the others. The caller must get that
        // one, even if a later range throws earlier in time.
        parallelFor(workerCount() * 4, 1 << 20, [&](std::size_t begin, std::size_t) {
            if (begin != 0)
                throw std::runtime_error("later range");
            ++finished;
            throw std::runtime_error("first range");
        });
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("first range"));
    }
    // Only the range starting at item 0 counts itself, so 1 means that it ran exactly once,
    // whatever the other ranges threw.
    QCOMPARE(finished.load(), 1);
    // The workers are still there for the next call.
    std::atomic<int> items = 0;
    parallelFor(1000, 1 << 20, [&](std::size_t b, std::size_t e) { items += int(e - b); });
    QCOMPARE(items.load(), 1000);
}

void TestParallel::everyItemOnce()
{
    // Built at its final size because atomics cannot be copied or moved. A missed item stays at 0
    // and a repeated one reaches 2.
    std::vector<std::atomic<int>> seen(100000);
    parallelFor(seen.size(), 1000, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            ++seen[i];
    });
    for (const std::atomic<int>& s : seen)
        QCOMPARE(s.load(), 1);
}

void TestParallel::claimedPiecesCoverEveryItemOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("weight");

    QTest::newRow("one item") << 1 << 1 << 1;
    QTest::newRow("too little work for a second thread") << 100 << 7 << 1;
    QTest::newRow("pieces of one") << 5000 << 1 << (1 << 20);
    // 1562 pieces of 64 cover 99968 items, which leaves 35 for the last piece.
    QTest::newRow("last piece short") << 100003 << 64 << 1000;
    QTest::newRow("one piece larger than all") << 1000 << 5000 << (1 << 20);
    QTest::newRow("piece 0 taken as 1") << 3000 << 0 << 1000;
}

void TestParallel::claimedPiecesCoverEveryItemOnce()
{
    QFETCH(int, count);
    QFETCH(int, piece);
    QFETCH(int, weight);

    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
    std::atomic<int> workers = 0;
    std::atomic<bool> tooLong = false;
    // The callback is the body of one worker: it keeps calling claim, which fills in the next
    // range, until claim returns false. `workers` therefore counts bodies, not pieces.
    parallelClaim(seen.size(), std::size_t(piece), std::size_t(weight), [&](const PieceClaim& claim) {
        ++workers;
        std::size_t begin = 0;
        std::size_t end = 0;
        while (claim(begin, end)) {
            // A piece size of 0 is taken as 1, hence the max. Empty ranges are rejected too. The
            // result goes into a flag because a QVERIFY here would only leave the callback.
            if (end - begin > std::size_t(std::max(1, piece)) || begin >= end)
                tooLong = true;
            for (std::size_t i = begin; i < end; ++i)
                ++seen[i];
        }
    });
    for (const std::atomic<int>& s : seen)
        QCOMPARE(s.load(), 1);
    QVERIFY(!tooLong.load());
    QVERIFY(workers.load() >= 1);
    QVERIFY(workers.load() <= int(workerCount()));
}

void TestParallel::heldUpWorkerLeavesTheRestToOthers()
{
    if (workerCount() < 2)
        QSKIP("needs two workers");
    // The worker that claims the first piece waits until the others have done every other piece; an even
    // split up front would leave it half the items to do itself, and the wait would run out.
    constexpr int kItems = 1000;
    std::atomic<int> done = 0;
    std::atomic<bool> waitedInVain = false;
    parallelClaim(kItems, 1, 1 << 20, [&](const PieceClaim& claim) {
        std::size_t begin = 0;
        std::size_t end = 0;
        while (claim(begin, end)) {
            if (begin == 0) {
                QElapsedTimer waited;
                waited.start();
                // With pieces of one item, the first piece is item 0 alone, so the others have 999
                // items to finish before this wait ends.
                while (done.load() < kItems - 1 && waited.elapsed() < 10000)
                    std::this_thread::yield();
                // Read again after the loop to tell the two ways out apart: fewer than 999 done
                // means that the time ran out.
                waitedInVain = done.load() < kItems - 1;
            }
            // Counted after the wait, so the waiting worker's own item is not among the 999 it
            // waits for.
            done += int(end - begin);
        }
    });
    QCOMPARE(done.load(), kItems);
    QVERIFY(!waitedInVain.load());
}

} // namespace rilo

QTEST_APPLESS_MAIN(rilo::TestParallel)
#include "tst_parallel.moc"
