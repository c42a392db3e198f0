/*
 * Lays out a fixed-size dialog with two check boxes and an OK and a Cancel button, all at hand-set
 * pixel positions without a layout. The constructor makes the widgets once and gives the check
 * boxes their starting states; each later showing only centres the window and puts the focus back
 * on OK. The buttons just end the dialog through accept() or reject(), so a caller has to look at
 * the result first: options() reads the boxes as they stand, even after a Cancel.
 */
#include "app/OkCancel.h"

#include "app/Look.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace rilo {

namespace {

// Hands the widget back in its own type, so creating, naming and placing it fit in one assignment.
// Positions are pixels from the parent's top left corner.
template <typename W> W* place(W* widget, const QString& name, int x, int y, int w, int h)
{
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

} // namespace

TOkDlg::TOkDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OkDlg"));
    setWindowTitle(QStringLiteral("確認ダイアログ"));
    setFont(dialogFont());
    setFixedSize(384, 179);
    // A dialog frame: no resizing, no minimise or maximise, no help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);

    // The frame is created before the label and check boxes because later siblings stack above
    // earlier ones; created last, it would lie over them and take their clicks.
    Bevel1 = place(new QFrame(this), QStringLiteral("Bevel1"), 8, 8, 281, 161);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setLineWidth(1);
    Bevel1->setFocusPolicy(Qt::NoFocus);

    Label1 = place(new QLabel(QStringLiteral("読み込みCSVファイルのオプション"), this),
                   QStringLiteral("Label1"), 16, 20, 152, 13);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    cb_row = place(new QCheckBox(QStringLiteral("1行目は行ラベル"), this), QStringLiteral("cb_row"), 32, 64,
                   97, 17);
    cb_row->setChecked(true);
    cb_col = place(new QCheckBox(QStringLiteral("1列目は列ラベル"), this), QStringLiteral("cb_col"), 32, 103,
                   97, 17);
    cb_col->setChecked(false);

    OKBtn = place(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("OKBtn"), 300, 8, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = place(new QPushButton(QStringLiteral("キャンセル"), this), QStringLiteral("CancelBtn"), 300,
                      38, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Escape and the frame's close button end in reject() as well, so all three mean Cancel.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Without these calls Tab would follow the order of creation and reach the check boxes before
    // the buttons.
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, cb_row);
    setTabOrder(cb_row, cb_col);
}

ImportOptions TOkDlg::options() const
{
    ImportOptions options;
    options.firstLineHoldsLabels = cb_row->isChecked();
    options.firstFieldHoldsLabels = cb_col->isChecked();
    return options;
}

void TOkDlg::showEvent(QShowEvent* event)
{
    // Centred on the screen, not on the main window; OK starts with the focus, as the first in tab order.
    if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Set at each showing, since a reused dialog would otherwise keep the focus where the user
    // last left it.
    OKBtn->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

} // namespace rilo
