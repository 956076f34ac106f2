/*
 * Keeps one dark flag, from which the palette's getters choose their colours. The constructor
 * reads it once and then filters the application's events, so a palette change leads through
 * refresh() to changed(). QML and C++ share the object from instance().
 */
#include "theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

Theme::Theme(QObject *parent) : QObject(parent)
{
    m_dark = systemPrefersDark();
    if (qApp)
        qApp->installEventFilter(this);
}

Theme *Theme::instance()
{
    static Theme *theme = new Theme(qApp);
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *t = instance();
    QJSEngine::setObjectOwnership(t, QJSEngine::CppOwnership);
    return t;
}

bool Theme::systemPrefersDark()
{
    const QByteArray forced = qgetenv("TELVANTO_THEME").toLower();
    if (forced == "dark")
        return true;
    if (forced == "light")
        return false;
    // Qt 6.4 has no colour-scheme query; a dark window colour means a dark system.
    const QPalette palette = QGuiApplication::palette();
    // Window lightness 36 against text lightness 255 gives dark; equal values give light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        refresh();
    return QObject::eventFilter(watched, event);
}

void Theme::refresh()
{
    const bool dark = systemPrefersDark();
    // Palette events can leave the flag as it was; bindings are then not re-evaluated.
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed();
}
