#include "ModalDriver.h"

#include "OkCancel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace rilo::testing {

ModalDriver::ModalDriver()
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

ModalDriver::~ModalDriver() = default;

ModalDriver& ModalDriver::then(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

ModalDriver::Step ModalDriver::accept()
{
    return [](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->button(box->standardButtons() & QMessageBox::Close ? QMessageBox::Close : QMessageBox::Ok)->click();
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->accept();
    };
}

ModalDriver::Step ModalDriver::reject()
{
    return [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    };
}

ModalDriver::Step ModalDriver::chooseFile(const QString& path)
{
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        dialog->selectFile(path);
        // Confirming through the dialog's own accept, which checks the choice as the Open button does.
        static_cast<QDialog*>(dialog)->accept();
    };
}

ModalDriver::Step ModalDriver::acceptOptions(bool firstLineLabels, bool firstFieldLabels)
{
    return [firstLineLabels, firstFieldLabels](QWidget* modal) {
        auto* dialog = qobject_cast<TOkDlg*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        dialog->cb_row->setChecked(firstLineLabels);
        dialog->cb_col->setChecked(firstFieldLabels);
        dialog->OKBtn->click();
    };
}

void ModalDriver::poll()
{
    if (m_current && !m_current->isVisible())
        m_current = nullptr;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == m_current || !modal->isVisible())
        return;
    m_current = modal;
    QString entry = QString::fromLatin1(modal->metaObject()->className()) + u'|' + modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        entry += u'|' + box->text();
    m_seen.append(entry);
    if (m_next < m_steps.size()) {
        m_steps[m_next++](modal);
    } else {
        ++m_unexpected;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

} // namespace rilo::testing
