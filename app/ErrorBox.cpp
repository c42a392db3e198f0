#include "app/ErrorBox.h"

#include "core/Failure.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <new>
#include <stdexcept>

namespace rilo {

QString applicationTitle()
{
    return applicationTitleFromPath(QCoreApplication::applicationFilePath());
}

std::unique_ptr<QMessageBox> createErrorBox(QWidget* parent, const QString& message)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, applicationTitle(), errorBoxText(message),
                                             QMessageBox::Ok, parent);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    return box;
}

void showErrorBox(QWidget* parent, const QString& message, const QString& detail)
{
    const std::unique_ptr<QMessageBox> box = createErrorBox(parent, message);
    if (!detail.isEmpty())
        box->setInformativeText(detail);
    box->exec();
}

QString outOfMemoryMessage()
{
    return messages::outOfMemory();
}

void runCommand(QWidget* parent, const std::function<void()>& command)
{
    // The message is taken out of the handler first, so the box never runs while an exception is
    // still being handled.
    QString message;
    try {
        command();
        return;
    } catch (const Failure& failure) {
        message = failure.message();
    } catch (const std::bad_alloc&) {
        message = outOfMemoryMessage();
    } catch (const std::length_error&) {
        // A container asked for more than it may hold: for the user that is the same shortage.
        message = outOfMemoryMessage();
    } catch (const std::exception& other) {
        message = QString::fromLocal8Bit(other.what());
    }
    showErrorBox(parent, message);
}

} // namespace rilo
