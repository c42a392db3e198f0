#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace rilo::testing {

// Answers the modal windows a command opens, one scripted step per window, in the order they appear:
// a timer looks at the active modal widget while the command's nested event loop runs. Each window
// seen is recorded by its class, title and (for a message box) text, so a test can state exactly
// which windows the command showed.
class ModalDriver final : public QObject
{
    Q_OBJECT

public:
    using Step = std::function<void(QWidget* modal)>;

    ModalDriver();
    ~ModalDriver() override;

    // Adds the answer to the next modal window.
    ModalDriver& then(Step step);

    // Ready-made answers.
    static Step accept();
    static Step reject();
    // Chooses the file in the file dialog and confirms it.
    static Step chooseFile(const QString& path);
    // Sets the options dialog's check boxes, then confirms with OK.
    static Step acceptOptions(bool firstLineLabels, bool firstFieldLabels);

    // "Class|title|text" for each window seen, text only for message boxes.
    const QStringList& seen() const { return m_seen; }
    // Windows that appeared after the script ran out; they were closed with reject().
    int unexpected() const { return m_unexpected; }
    // Whether every scripted step was used.
    bool finished() const { return m_next == m_steps.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();

    QTimer m_timer;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QPointer<QWidget> m_current;
    QStringList m_seen;
    int m_unexpected = 0;
    int m_pollsSinceAnswer = 0;
    int m_pollsWaitingForActivation = 0;
};

} // namespace rilo::testing
