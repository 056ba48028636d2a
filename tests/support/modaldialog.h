#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

// Drives the next modal dialog as a user does: `step` runs inside the dialog's own event loop
// once it is open. A dialog that `step` leaves open (a failed check returns early) is rejected,
// so that a test never hangs in it. Keep the object while the dialog is to come: a dialog that
// is not a `Dialog`, or has not come up within the deadline or by the object's end, fails the
// test.
template <class Dialog = QDialog> class ModalStep
{
public:
    explicit ModalStep(std::function<void(Dialog &)> step,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10))
        : m_step(std::move(step)), m_deadline(deadline)
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
    }
    ~ModalStep()
    {
        m_poll.stop();
        if (!m_done && !QTest::currentTestFailed())
            QTest::qFail("no modal dialog came up", __FILE__, __LINE__);
    }
    ModalStep(const ModalStep &) = delete;
    ModalStep &operator=(const ModalStep &) = delete;

private:
    void poll()
    {
        const QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) {
            if (m_deadline.hasExpired()) {
                m_poll.stop();
                m_done = true;
                QTest::qFail("no modal dialog came up in time", __FILE__, __LINE__);
            }
            return;
        }
        m_poll.stop();
        m_done = true;
        auto *dialog = qobject_cast<Dialog *>(modal.data());
        if (!dialog) {
            QTest::qFail("the modal dialog is not of the expected class", __FILE__, __LINE__);
            if (auto *other = qobject_cast<QDialog *>(modal.data()))
                other->reject();
            return;
        }
        m_step(*dialog);
        if (modal && modal->isVisible())
            dialog->reject();
    }

    std::function<void(Dialog &)> m_step;
    QDeadlineTimer m_deadline;
    QTimer m_poll;
    bool m_done = false;
};
