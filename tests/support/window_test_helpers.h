#pragma once
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

// Starting the real program in a real window, finding its items by
// objectName and acting on them as a user would.
class RunningApp
{
public:
    // How long a start may take to show the home page: a start on a
    // machine several times over-committed takes tens of seconds.
    static constexpr int kStartTimeoutMs = 60000;

    // Fails the running test if the window does not become active.
    RunningApp();
    ~RunningApp();
    QQuickWindow *window() const { return m_window; }

    // Every object under the window, through the visual tree (list delegates
    // have no object parent) and the object tree (popups, dialogs).
    QList<QObject *> all() const;
    template<typename T = QQuickItem> T *find(const char *name) const
    {
        for (QObject *o : all())
            if (o->objectName() == QLatin1String(name))
                if (T *t = qobject_cast<T *>(o))
                    return t;
        return nullptr;
    }
    template<typename T = QQuickItem> QList<T *> findAll(const char *name) const
    {
        QList<T *> out;
        for (QObject *o : all())
            if (o->objectName() == QLatin1String(name))
                if (T *t = qobject_cast<T *>(o))
                    out << t;
        return out;
    }
    QObject *findObject(const char *name) const { return find<QObject>(name); }
    // A visible item with that objectName (several may exist over time).
    QQuickItem *findVisible(const char *name) const;
    // The picture's bars shown, faded in and laid out, as a user sees them
    // before a click: the pointer moved to at. False when they did not show.
    bool showVideoBars(const QPoint &at);
    static void click(QQuickItem *item, QPointF offset = {-1, -1});
    // For an item inside a popup (menu, overlay): true once the popup has
    // finished opening. Input during the opening transition may be lost.
    static bool waitForOpenPopup(QQuickItem *item, int timeoutMs = 10000);
    // True while any popup (menu, dialog, overlay) is shown, its closing
    // transition included.
    bool anyPopupVisible() const;
    // The channel logo image for this address (from its loader or its kept
    // copy; hidden while the placeholder shows), or nullptr; and an image's
    // status (Image.Ready 1, Image.Error 3), -1 for no image.
    QQuickItem *logoFor(const QString &address) const;
    static QString shownLogoAddress(const QQuickItem *image);
    static int imageStatus(const QQuickItem *image);
    void clickAt(QPointF scenePos);
    void screenshot(const QString &name) const; // to $TELVANTO_SCREENSHOTS, when set

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};
