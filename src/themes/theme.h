#pragma once
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The light and dark themes; the program follows the system's setting
// (read from the platform palette), or TELVANTO_THEME=light|dark.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed FINAL)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed FINAL)
    Q_PROPERTY(QColor secondaryHeader READ secondaryHeader NOTIFY changed FINAL)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed FINAL)
    Q_PROPERTY(QColor dialogBackground READ dialogBackground NOTIFY changed FINAL)
    Q_PROPERTY(QColor icon READ icon NOTIFY changed FINAL)
    Q_PROPERTY(QColor progress READ progress NOTIFY changed FINAL)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed FINAL)
    Q_PROPERTY(QColor disabled READ disabled NOTIFY changed FINAL)
    Q_PROPERTY(QColor text READ text NOTIFY changed FINAL)
    Q_PROPERTY(int largeBodyPointSize READ largeBodyPointSize CONSTANT FINAL)
public:
    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit Theme(QObject *parent);
    static Theme *create(QQmlEngine *, QJSEngine *);
    static Theme *instance();

    bool dark() const { return m_dark; }
    QColor primary() const { return QColor(0x1E88E5); }
    QColor secondaryHeader() const { return m_dark ? QColor(0x303030) : QColor(0x9E9E9E); }
    QColor pageBackground() const { return m_dark ? QColor(0x242424) : QColor(0xE1DFDF); }
    QColor dialogBackground() const { return m_dark ? QColor(0x242424) : QColor(0xB6B4B4); }
    QColor icon() const { return QColor(0x2196F3); }
    QColor progress() const { return m_dark ? QColor(0x2196F3) : QColor(0x1E88E5); }
    QColor divider() const { return m_dark ? QColor(0x3D3D3D) : QColor(0xDCDCDC); }
    QColor disabled() const { return m_dark ? QColor(Qt::white) : QColor(Qt::black); }
    QColor text() const { return m_dark ? QColor(Qt::white) : QColor(0x1D1D1D); }
    int largeBodyPointSize() const { return 12; }

    static bool systemPrefersDark();
    void refresh(); // reads the system's setting (or TELVANTO_THEME) again

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_dark = false;
};
