#pragma once
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// A headless weston of the test's own: its socket in a runtime folder of its
// own, software composition (pixman), one output of a given size, and its
// screenshooter open to clients (--debug), so that a test sees what the
// compositor shows. Clients draw with Mesa's EGL, which without a GPU hands
// the compositor shared-memory buffers.
class HeadlessWeston
{
public:
    HeadlessWeston() = default;
    ~HeadlessWeston();
    HeadlessWeston(const HeadlessWeston &) = delete;
    HeadlessWeston &operator=(const HeadlessWeston &) = delete;

    static bool installed();
    // Starts it and waits for its socket; "" when it listens, else why not.
    QString start(QSize output);
    // Makes this process's Wayland clients (Qt among them, when called before
    // the application object) use it, and no X display.
    void useForThisProcess() const;
    QSize outputSize() const { return m_output; }
    // The whole output as the compositor last drew it; null on failure.
    QImage screenshot() const;
    QString log() const;

private:
    QTemporaryDir m_runtime; // XDG_RUNTIME_DIR: 0700, as Wayland wants it
    QProcess m_process;
    QSize m_output;
};
