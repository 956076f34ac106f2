#include "window_test_helpers.h"

#include <QPointer>

#include "app/app_launcher.h"
#include "catalogue/list_copies.h"
#include "controllers/controller_registry.h"

#include <QDir>
#include <QSet>

RunningApp::RunningApp() : m_engine(std::make_unique<QQmlApplicationEngine>())
{
    m_window = AppLauncher::start(*m_engine, false);
    // Until the window is active, focus may still move and close a popup
    // that a test has just opened.
    // A test that went on would act on a window that may not take its input.
    if (!m_window)
        QTest::qFail("The program's window was not made", __FILE__, __LINE__);
    else if (!QTest::qWaitForWindowActive(m_window, kStartTimeoutMs))
        QTest::qFail("The program's window did not become active", __FILE__, __LINE__);
}

RunningApp::~RunningApp()
{
    ControllerRegistry::instance().clear(); // the playlists thread ends with its controller
    m_engine.reset();
    QCoreApplication::processEvents();
    // The next start is a first start again, unless its test keeps a list itself.
    QDir(ListCopies::defaultFolder()).removeRecursively();
}

QList<QObject *> RunningApp::all() const
{
    QList<QObject *> out;
    if (!m_window)
        return out;
    QSet<QObject *> seen;
    QQuickItem *root = m_window->contentItem();
    while (root && root->parentItem())
        root = root->parentItem(); // above the application window's content: the overlay
    QList<QObject *> todo{m_window, root};
    while (!todo.isEmpty()) {
        QObject *o = todo.takeLast();
        if (!o || seen.contains(o))
            continue;
        seen.insert(o);
        out << o;
        todo += o->children();
        if (auto *item = qobject_cast<QQuickItem *>(o))
            for (QQuickItem *child : item->childItems())
                todo << child;
    }
    return out;
}

QQuickItem *RunningApp::findVisible(const char *name) const
{
    for (QQuickItem *item : findAll<QQuickItem>(name))
        if (item->isVisible() && item->window())
            return item;
    return nullptr;
}

bool RunningApp::waitForOpenPopup(QQuickItem *item, int timeoutMs)
{
    // The chain is walked again each time: a delegate may not be in its popup yet.
    QPointer<QQuickItem> guard(item);
    return QTest::qWaitFor(
        [&] {
            for (QQuickItem *i = guard; i; i = i->parentItem())
                if (i->parent() && i->parent()->inherits("QQuickPopup"))
                    return i->parent()->property("opened").toBool();
            return false;
        },
        timeoutMs);
}

bool RunningApp::anyPopupVisible() const
{
    for (QObject *o : all())
        if (o->inherits("QQuickPopup") && o->property("visible").toBool())
            return true;
    return false;
}

QString RunningApp::shownLogoAddress(const QQuickItem *image)
{
    const QString source = image->property("source").toString();
    QString encoded;
    if (source.startsWith("image://logo/"))
        encoded = source.mid(13);
    else if (source.startsWith("image://logothumbnail/"))
        encoded = source.mid(22).section(u'/', 1); // after "<width>x<height>/"
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

QQuickItem *RunningApp::logoFor(const QString &address) const
{
    for (QQuickItem *image : findAll<QQuickItem>("logoImage"))
        if (image->window() && shownLogoAddress(image) == address)
            return image;
    return nullptr;
}

int RunningApp::imageStatus(const QQuickItem *image) { return image ? image->property("status").toInt() : -1; }

void RunningApp::click(QQuickItem *item, QPointF offset)
{
    QVERIFY(item);
    const QPointF local = offset.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : offset;
    const QPoint scene = item->mapToScene(local).toPoint();
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, scene);
}

void RunningApp::clickAt(QPointF scenePos) { QTest::mouseClick(m_window, Qt::LeftButton, {}, scenePos.toPoint()); }

void RunningApp::screenshot(const QString &name) const
{
    const QByteArray dir = qgetenv("TELVANTO_SCREENSHOTS");
    if (dir.isEmpty() || !m_window)
        return;
    QTest::qWait(300); // transitions end before the picture; only when pictures are asked for
    QDir().mkpath(QString::fromUtf8(dir));
    m_window->grabWindow().save(QString::fromUtf8(dir) + '/' + name + ".png");
}

bool RunningApp::showVideoBars(const QPoint &at)
{
    QTest::mouseMove(window(), at + QPoint(1, 1));
    QTest::mouseMove(window(), at);
    return QTest::qWaitFor(
        [&] {
            QQuickItem *bars = findVisible("videoControls");
            return bars && bars->opacity() == 1.0;
        },
        5000);
}
