#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

#include <memory>

class QMessageBox;
class QToolBar;
class QWidget;

namespace rilo {

// Makes the program's pictures and styles reachable as ":/…" resources; safe to call more than once.
void initResources();

// Applies the visual style carried as ":/styles/<name>.qss", with the colours of
// ":/styles/<name>.palette", over the Fusion look. Returns false, the look left as it was, when the
// program carries no style of that name.
bool applyStyle(const QString& name);

// The box that reports a style the program does not carry: error icon, a single Close button.
QString styleMissingText(const QString& name);
std::unique_ptr<QMessageBox> createStyleMissingBox(QWidget* parent, const QString& name);

// The fonts of the windows, each with fallbacks that ship with Debian and draw Japanese.
QFont mainWindowFont();
QFont menuBarFont();
QFont toolBarFont();
QFont dialogFont();

// The tool bar above a result grid: 26 pixels high, the tool bar font, text beside the icons, fixed in
// its place.
QToolBar* createResultToolBar(QWidget* parent, const QString& name);

// The four tool pictures, in the order open, paste, analyze, copy.
enum class IconIndex {
    Open = 0,
    Paste = 1,
    Analyze = 2,
    Copy = 3,
};
QIcon actionIcon(IconIndex index);

// The program's own picture, ":/icons/rilo.svg", drawn at every size from 16 to 256 pixels that
// window systems and task bars ask for; the same drawing is installed as the desktop's icon.
QIcon applicationIcon();

} // namespace rilo
