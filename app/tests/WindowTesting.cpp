/*
 * Looks up a window's actions by object name and waits, with events running, until its workbook is
 * idle.
 */
#include "app/tests/WindowTesting.h"

#include "app/UMain.h"

#include <QAction>
#include <QTest>

namespace rilo::testing {

QAction* action(const QObject& window, const char* name)
{
    return part<QAction>(window, name);
}

bool waitForWork(const TF_Main& window)
{
    return QTest::qWaitFor([&] { return !window.workbook().isBusy(); }, 120000);
}

} // namespace rilo::testing
