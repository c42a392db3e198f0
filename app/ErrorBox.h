#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace rilo {

// The title of every message box of the program, taken from the program file's name ("rilo").
QString applicationTitle();

// The box a failed command shows, built but not yet shown: error icon, a single OK button, the
// application title, and the message with its full stop.
std::unique_ptr<QMessageBox> createErrorBox(QWidget* parent, const QString& message);

// Shows the error box modally and returns once the user has closed it. detail, when given, is shown
// under the message (which stays exactly as it is), e.g. the file a failed command read.
void showErrorBox(QWidget* parent, const QString& message, const QString& detail = QString());

// What the user reads when a command ran out of memory.
QString outOfMemoryMessage();

// Runs one command so that nothing it throws reaches the event loop: a failure ends the command
// where it stands and its message is shown in the error box over parent.
void runCommand(QWidget* parent, const std::function<void()>& command);

} // namespace rilo
