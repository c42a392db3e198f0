#include "app/Look.h"

#include "app/ErrorBox.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QToolBar>

// The resources live in a static library: without an explicit reference the linker would leave them out.
static void initRiloResources()
{
    Q_INIT_RESOURCE(rilo);
}

namespace rilo {

namespace {

QString readResource(const QString& path, bool* found)
{
    QFile file(path);
    *found = file.open(QIODevice::ReadOnly);
    return *found ? QString::fromUtf8(file.readAll()) : QString();
}

// "Role = #rrggbb" lines; '#' at the start of a line begins a comment.
QPalette paletteFrom(const QString& text, QPalette palette)
{
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed().toLatin1();
        const QColor colour = QColor::fromString(line.mid(eq + 1).trimmed());
        bool known = false;
        const int role = roles.keyToValue(key.constData(), &known);
        if (known && colour.isValid())
            palette.setColor(static_cast<QPalette::ColorRole>(role), colour);
    }
    // Disabled texts stay readable but clearly paler than enabled ones.
    const QColor muted = palette.color(QPalette::Active, QPalette::Mid).darker(115);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, muted);
    return palette;
}

QFont fontOf(const QStringList& families, int pixelSize)
{
    QFont font(families.front());
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

void initResources()
{
    static const bool done = (initRiloResources(), true);
    (void)done;
}

bool applyStyle(const QString& name)
{
    initResources();
    bool found = false;
    const QString sheet = readResource(QStringLiteral(":/styles/%1.qss").arg(name), &found);
    if (!found)
        return false;
    bool hasPalette = false;
    const QString colours = readResource(QStringLiteral(":/styles/%1.palette").arg(name), &hasPalette);

    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (fusion)
        QApplication::setStyle(fusion);
    const QPalette base = QApplication::style()->standardPalette();
    QApplication::setPalette(hasPalette ? paletteFrom(colours, base) : base);
    qApp->setStyleSheet(sheet);
    return true;
}

QString styleMissingText(const QString& name)
{
    return QStringLiteral("スタイル '%1' が見つかりません").arg(name);
}

std::unique_ptr<QMessageBox> createStyleMissingBox(QWidget* parent, const QString& name)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, applicationTitle(),
                                             styleMissingText(name), QMessageBox::Close, parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

// The first family is the one the window asks for; the last ones are what a Debian machine has.
QFont mainWindowFont()
{
    return fontOf({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                   QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Sans CJK JP")},
                  13);
}

QFont menuBarFont()
{
    return fontOf({QStringLiteral("Meiryo UI"), QStringLiteral("Meiryo"), QStringLiteral("Noto Sans CJK JP")},
                  12);
}

QFont toolBarFont()
{
    return fontOf(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK JP")}, 11);
}

QToolBar* createResultToolBar(QWidget* parent, const QString& name)
{
    auto* toolBar = new QToolBar(parent);
    toolBar->setObjectName(name);
    toolBar->setFont(toolBarFont());
    toolBar->setFixedHeight(26);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    return toolBar;
}

// The options dialog keeps its controls' sizes, which were made for a narrow Windows dialog font; the
// Japanese fonts Debian ships are wider, so the text is set a little condensed to show whole.
QFont dialogFont()
{
    QFont font = fontOf(
        {QStringLiteral("Tahoma"), QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP")}, 11);
    font.setStretch(85);
    return font;
}

QIcon actionIcon(IconIndex index)
{
    initResources();
    switch (index) {
    case IconIndex::Open:
        return QIcon(QStringLiteral(":/icons/open.png"));
    case IconIndex::Paste:
        return QIcon(QStringLiteral(":/icons/paste.png"));
    case IconIndex::Analyze:
        return QIcon(QStringLiteral(":/icons/analyze.png"));
    case IconIndex::Copy:
        return QIcon(QStringLiteral(":/icons/copy.png"));
    }
    return {};
}

// Drawn into pixmaps here rather than left to an icon-engine plugin, so the picture needs no more
// than the Qt SVG library the program links.
QIcon applicationIcon()
{
    initResources();
    QSvgRenderer drawing(QStringLiteral(":/icons/rilo.svg"));
    QIcon icon;
    if (!drawing.isValid())
        return icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        drawing.render(&painter);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace rilo
