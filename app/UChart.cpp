/*
 * Shows one pair of columns as a large scatter chart in a window with a tool bar. Points, labels,
 * axes, zoom and painting live in the chart view, and the window's methods largely forward to it.
 * Points come in through setPoints, either read beforehand on another thread or read here by
 * loadPair. Hiding the window empties the view, so a caller has to install a pair again before it
 * shows the window. Saving is only announced by a signal, and the receiver asks back for the size
 * and the painting.
 */
#include "app/UChart.h"

#include "app/Look.h"
#include "plots/ChartDrawing.h"
#include "plots/DetailChartView.h"
#include "table/TextGrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace rilo {

namespace {

// The pictures of the tool bar, drawn here so that the window needs no files: copy, the fitted line,
// close, save.
QIcon toolIcon(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x30, 0x40, 0x60);
    switch (index) {
    case 0: // two sheets, one over the other
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(0xe8, 0xee, 0xf8));
        // A pen one pixel wide centred on 1.5 covers 1.0 to 2.0, exactly one pixel, so straight
        // edges stay sharp although antialiasing is on.
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 4.5, 8, 10));
        p.drawLine(QPointF(7.5, 8), QPointF(11.5, 8));
        p.drawLine(QPointF(7.5, 11), QPointF(11.5, 11));
        break;
    case 1: // scattered dots and the line through them
        p.setPen(Qt::NoPen);
        p.setBrush(pointColour());
        for (const QPointF& dot :
             {QPointF(3, 12), QPointF(6, 9.5), QPointF(8, 10), QPointF(10, 6), QPointF(13, 4)})
            p.drawEllipse(dot, 1.5, 1.5);
        p.setPen(QPen(QColor(0xc0, 0x30, 0x30), 1.5));
        p.drawLine(QPointF(1.5, 14), QPointF(14.5, 2.5));
        break;
    case 3: // a sheet with a downward arrow into a tray
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(0xe8, 0xee, 0xf8));
        p.drawRect(QRectF(1.5, 10.5, 13, 4));
        p.setPen(QPen(QColor(0x2f, 0x6f, 0xd0), 2));
        p.drawLine(QPointF(8, 1.5), QPointF(8, 9));
        p.drawLine(QPointF(4.5, 6), QPointF(8, 9.5));
        p.drawLine(QPointF(11.5, 6), QPointF(8, 9.5));
        break;
    // Index 2, the close action, has no case of its own and lands here.
    default: // a cross in a frame
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(0xf8, 0xe8, 0xe8));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        p.setPen(QPen(QColor(0xb0, 0x20, 0x20), 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

TF_Chart::TF_Chart(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Chart"));
    setWindowTitle(QStringLiteral("散布図"));
    // The minimise button among these flags is why hideEvent and showEvent must tell the system's
    // own hiding and showing apart from the program's.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(toolBarFont());
    resize(624, 441);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    m_view = new DetailChartView(this);
    m_view->setObjectName(QStringLiteral("ChartView"));
    // Has to follow setFont above, since font() is then the tool bar font and not the
    // application's.
    m_view->setChartFont(font());
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);
}

TF_Chart::~TF_Chart() = default;

void TF_Chart::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ActionToolBar1"));
    m_toolBar->setFixedHeight(26);
    m_toolBar->setFont(toolBarFont());
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setMovable(false);

    const auto makeAction = [this](const QString& name, const QString& text, int icon) {
        auto* action = new QAction(toolIcon(icon), text, this);
        action->setObjectName(name);
        // The mnemonic in the caption becomes a real shortcut: "閉じる(&X)" gives Alt+X.
        action->setShortcuts({QKeySequence::mnemonic(text)});
        action->setShortcutContext(Qt::WindowShortcut);
        QWidget::addAction(action);
        m_toolBar->addAction(action);
        return action;
    };
    m_copy = makeAction(QStringLiteral("A_Copy"), QStringLiteral("コピー(&C)"), 0);
    // setShortcuts replaces the whole list, so Alt+C from makeAction is named again beside the
    // platform's copy key.
    m_copy->setShortcuts({QKeySequence::mnemonic(m_copy->text()), QKeySequence(QKeySequence::Copy)});
    m_close = makeAction(QStringLiteral("Action2"), QStringLiteral("閉じる(&X)"), 2);
    m_toolBar->addSeparator();
    m_line = makeAction(QStringLiteral("A_Line"), QStringLiteral("回帰直線(&L)"), 1);
    m_line->setCheckable(true);
    m_line->setChecked(false);
    m_toolBar->addSeparator();
    m_save = makeAction(QStringLiteral("A_Save"), QStringLiteral("保存(&S)…"), 3);
    connect(m_save, &QAction::triggered, this, &TF_Chart::saveRequested);

    connect(m_copy, &QAction::triggered, this, &TF_Chart::A_CopyExecute);
    connect(m_close, &QAction::triggered, this, &TF_Chart::Action2Execute);
    // Connected to toggled, not triggered, so the line also follows when code changes the check
    // mark.
    connect(m_line, &QAction::toggled, this, &TF_Chart::A_LineExecute);
}

void TF_Chart::setPoints(DetailPoints points, std::shared_ptr<const TextGrid> labels)
{
    m_view->setPoints(std::move(points), std::move(labels));
}

void TF_Chart::loadPair(const TextGrid& data, int xColumn, int yColumn)
{
    DetailPoints points = readDetailPoints(data, xColumn, yColumn, nullptr);
    // A plain reference gives no share in the table, so the view gets the labels as a shared table
    // of their own and the caller's may go.
    setPoints(std::move(points), rowLabels(data));
}

void TF_Chart::loadPair(std::shared_ptr<const TextGrid> data, int xColumn, int yColumn)
{
    DetailPoints points = readDetailPoints(*data, xColumn, yColumn, nullptr);
    // The table is handed on only after the line above has read it; moving it earlier would leave
    // a null pointer to read from.
    setPoints(std::move(points), std::move(data));
}

const DetailPoints& TF_Chart::points() const
{
    return m_view->points();
}

QString TF_Chart::pointLabel(std::size_t i) const
{
    return m_view->label(i);
}

const QString& TF_Chart::xHeading() const
{
    return m_view->points().xHeading;
}

const QString& TF_Chart::yHeading() const
{
    return m_view->points().yHeading;
}

QChart* TF_Chart::chart() const
{
    return m_view->detailChart();
}

QScatterSeries* TF_Chart::series() const
{
    return m_view->series();
}

QLineSeries* TF_Chart::fitLine() const
{
    return m_view->fitLine();
}

QValueAxis* TF_Chart::axisX() const
{
    return m_view->axisX();
}

QValueAxis* TF_Chart::axisY() const
{
    return m_view->axisY();
}

QString TF_Chart::pointToolTip(double x, double y) const
{
    return m_view->pointToolTip(x, y);
}

void TF_Chart::resetZoom()
{
    m_view->resetZoom();
}

QSize TF_Chart::chartSize() const
{
    // The viewport leaves out the view's frame, so the size matches what paintChart draws.
    return m_view->viewport()->size();
}

void TF_Chart::paintChart(QPainter& painter)
{
    m_view->paintChart(painter);
}

void TF_Chart::A_CopyExecute()
{
    QGuiApplication::clipboard()->setImage(m_view->chartImage());
}

void TF_Chart::Action2Execute()
{
    accept();
}

void TF_Chart::A_LineExecute(bool checked)
{
    m_view->setFitLineVisible(checked);
}

void TF_Chart::reject()
{
    // Escape and the frame's button end in accept too, so exec returns the same result however the
    // window was closed.
    accept();
}

void TF_Chart::hideEvent(QHideEvent* event)
{
    // A minimised window is hidden by the system and comes back as it was.
    if (!event->spontaneous()) {
        m_view->clear();
        m_place = pos();
    }
    QDialog::hideEvent(event);
}

// With a remembered place of (1900, 100), the point tested is (1940, 110). On a single screen 1920
// pixels wide that lies outside, so the window is centred again instead of moved.
void TF_Chart::showEvent(QShowEvent* event)
{
    // A dialog centres itself on its parent at every showing unless code has placed it; the place the
    // user gave it counts as such while its title bar is still on a screen (a monitor unplugged since
    // would leave a modal window out of sight).
    if (!event->spontaneous() && m_place && QGuiApplication::screenAt(*m_place + QPoint(40, 10)))
        move(*m_place);
    // Comes after the move, because the base class centres a dialog that has not been placed by
    // then.
    QDialog::showEvent(event);
}

} // namespace rilo
