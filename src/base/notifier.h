#pragma once
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <vector>

// Lets coroutines wait until something changes: `co_await notifier.wait()`
// suspends until the next notifyAll(). Waiters are resumed on a later turn
// of the event loop, in the order they started waiting. (Awaiting a signal
// that may fire again before the waiter resumes is not safe with QCoro 0.8.)
class Notifier
{
public:
    explicit Notifier(QObject *context) : m_context(context) {}

    auto wait()
    {
        struct Awaiter
        {
            Notifier *notifier;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) { notifier->m_waiting.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

    void notifyAll()
    {
        if (m_waiting.empty())
            return;
        std::vector<std::coroutine_handle<>> waiting;
        waiting.swap(m_waiting);
        QMetaObject::invokeMethod(
            m_context,
            [waiting] {
                for (auto h : waiting)
                    h.resume();
            },
            Qt::QueuedConnection);
    }

private:
    QObject *m_context;
    std::vector<std::coroutine_handle<>> m_waiting;
};
