#include "app/tests/ModalDriver.h"

#include "app/OkCancel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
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
            box->button(box->standardButtons() & QMessageBox::Close ? QMessageBox::Close : QMessageBox::Ok)
                ->click();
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
        // Typed into the name box as a user would: selectFile() leaves the box alone while it has the focus.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        else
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

// A window answered once is answered again only after it was hidden: the same dialog object comes back
// for every import.
bool ModalDriver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched == m_current) {
        m_current->removeEventFilter(this);
        m_current = nullptr;
    }
    return false;
}

void ModalDriver::poll()
{
    if (m_current && !m_current->isVisible()) {
        m_current->removeEventFilter(this);
        m_current = nullptr;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal == m_current && ++m_pollsSinceAnswer > 400) {
        // An answer that did not close its window would hang the test: record it and close the window.
        m_seen.append(QStringLiteral("stuck: ") + m_seen.value(m_seen.size() - 1));
        ++m_unexpected;
        m_pollsSinceAnswer = 0;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    if (!modal || modal == m_current || !modal->isVisible())
        return;
    // A window shown is made active a little later, and only then has it a focus widget: a step that looks
    // at the focus must not run before that. The activation is waited for a while, not for ever, so a
    // window that never becomes active is still answered.
    if (QApplication::activeWindow() != modal && ++m_pollsWaitingForActivation < 200)
        return;
    m_pollsWaitingForActivation = 0;
    m_pollsSinceAnswer = 0;
    m_current = modal;
    modal->installEventFilter(this);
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
