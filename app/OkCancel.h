#pragma once

#include "table/Import.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace rilo {

// The options dialog asked before every import: whether the first line holds the variable names and
// whether the first field of each line holds the observation labels. It lives as long as the main
// window and is never reset, so the user's last choices are the ones shown next time.
class TOkDlg final : public QDialog
{
    Q_OBJECT

public:
    explicit TOkDlg(QWidget* parent = nullptr);

    // The import options the check boxes stand for now.
    ImportOptions options() const;

    QFrame* Bevel1;
    QLabel* Label1;
    QCheckBox* cb_row;
    QCheckBox* cb_col;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace rilo
