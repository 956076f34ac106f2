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
    // Behind modal dialogs, in both themes: black at 54 %, the usual Material
    // barrier (Qt's Material style dims a dark window with a light veil).
    Q_PROPERTY(QColor modalBarrier READ modalBarrier CONSTANT FINAL)
    // Behind the feedback form, over the whole window.
    Q_PROPERTY(QColor overlayBarrier READ overlayBarrier CONSTANT FINAL)
    // The blue of the keyboard focus ring, the focused search box and the splash's text.
    Q_PROPERTY(QColor accent READ accent CONSTANT FINAL)
    // Error titles, texts, icons and the unread notice badge.
    Q_PROPERTY(QColor error READ error CONSTANT FINAL)
    // "Update Required": the sign, its title and the download button.
    Q_PROPERTY(QColor warning READ warning CONSTANT FINAL)
    Q_PROPERTY(QColor onWarning READ onWarning CONSTANT FINAL)
    // Labels and icons of buttons, and a status line's ordinary text.
    Q_PROPERTY(QColor buttonText READ buttonText NOTIFY changed FINAL)
    Q_PROPERTY(QColor strongText READ strongText NOTIFY changed FINAL)
    // The dark theme's raised button: a pill with an outline.
    Q_PROPERTY(QColor pill READ pill CONSTANT FINAL)
    Q_PROPERTY(QColor pillPressed READ pillPressed CONSTANT FINAL)
    Q_PROPERTY(QColor pillOutline READ pillOutline CONSTANT FINAL)
    Q_PROPERTY(QColor sidebarBackground READ sidebarBackground NOTIFY changed FINAL)
    Q_PROPERTY(QColor searchOutline READ searchOutline CONSTANT FINAL) // unfocused, in both themes
    Q_PROPERTY(QColor searchClear READ searchClear NOTIFY changed FINAL)
    Q_PROPERTY(QColor segmentTrack READ segmentTrack CONSTANT FINAL)
    Q_PROPERTY(QColor segmentThumb READ segmentThumb NOTIFY changed FINAL)
    // History tiles and the about box: a grey outline.
    Q_PROPERTY(QColor tile READ tile CONSTANT FINAL)
    Q_PROPERTY(QColor outline READ outline CONSTANT FINAL)
    Q_PROPERTY(QColor logoBackground READ logoBackground CONSTANT FINAL)
    Q_PROPERTY(QColor toolTipText READ toolTipText CONSTANT FINAL)
    // The window's own close, minimise and zoom buttons and their glyphs.
    Q_PROPERTY(QColor windowClose READ windowClose CONSTANT FINAL)
    Q_PROPERTY(QColor windowMinimize READ windowMinimize CONSTANT FINAL)
    Q_PROPERTY(QColor windowZoom READ windowZoom CONSTANT FINAL)
    Q_PROPERTY(QColor windowGlyph READ windowGlyph CONSTANT FINAL)
    // Over the picture, the same in both themes: what lies behind it, its
    // texts and icons, the shades behind the bars, the subtitles' backdrop
    // and the unavailable notice's box.
    Q_PROPERTY(QColor pictureBackground READ pictureBackground CONSTANT FINAL)
    Q_PROPERTY(QColor onPicture READ onPicture CONSTANT FINAL)
    Q_PROPERTY(QColor pictureShade READ pictureShade CONSTANT FINAL)
    Q_PROPERTY(QColor subtitleBackground READ subtitleBackground CONSTANT FINAL)
    Q_PROPERTY(QColor noticeBackground READ noticeBackground CONSTANT FINAL)
    // Text sizes in logical pixels (font.pixelSize). The program's sizes are
    // points of a platform where a point is one logical pixel, and its
    // layout (the 300-pixel sidebar, 56-pixel bars) is measured against them;
    // font.pointSize would draw them a third larger on a 96-dpi screen.
    Q_PROPERTY(int largeBodySize READ largeBodySize CONSTANT FINAL)
    Q_PROPERTY(int hintSize READ hintSize CONSTANT FINAL)
    Q_PROPERTY(int splashTitleSize READ splashTitleSize CONSTANT FINAL)
    Q_PROPERTY(int splashTextSize READ splashTextSize CONSTANT FINAL)
    Q_PROPERTY(int groupRowSize READ groupRowSize CONSTANT FINAL)
    Q_PROPERTY(int channelNameSize READ channelNameSize CONSTANT FINAL)
    Q_PROPERTY(int channelGroupSize READ channelGroupSize CONSTANT FINAL)
    Q_PROPERTY(int aboutLineSize READ aboutLineSize CONSTANT FINAL)
    Q_PROPERTY(int productLineSize READ productLineSize CONSTANT FINAL)
    Q_PROPERTY(int dialogTitleSize READ dialogTitleSize CONSTANT FINAL)
    Q_PROPERTY(int headlineSize READ headlineSize CONSTANT FINAL)
    Q_PROPERTY(int noticeTextSize READ noticeTextSize CONSTANT FINAL)
    // Activity indicators: a spinner of this radius.
    Q_PROPERTY(int indicatorRadius READ indicatorRadius CONSTANT FINAL)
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
    QColor modalBarrier() const { return QColor::fromRgba(0x8A000000); }
    QColor overlayBarrier() const { return QColor::fromRgbF(0, 0, 0, 0.55f); }
    QColor accent() const { return QColor(0x2196F3); }
    QColor error() const { return QColor(Qt::red); }
    QColor warning() const { return QColor(0xFFC107); }
    QColor onWarning() const { return QColor(Qt::black); }
    QColor buttonText() const { return m_dark ? QColor(Qt::white) : text(); }
    QColor strongText() const { return m_dark ? QColor(Qt::white) : QColor(Qt::black); }
    QColor pill() const { return QColor(0x242424); }
    QColor pillPressed() const { return QColor(0x303030); }
    QColor pillOutline() const { return QColor(0x9E9E9E); }
    QColor sidebarBackground() const
    {
        return m_dark ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.1f);
    }
    QColor searchOutline() const { return QColor(Qt::black); }
    QColor searchClear() const { return m_dark ? QColor(0xBDBDBD) : QColor(0x616161); }
    QColor segmentTrack() const { return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.18f); }
    QColor segmentThumb() const { return m_dark ? QColor(0x5A5A5A) : QColor(Qt::white); }
    QColor tile() const { return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.2f); }
    QColor outline() const { return QColor(0x808080); } // "grey"
    QColor logoBackground() const { return QColor(0x212121); }
    QColor toolTipText() const { return QColor(Qt::white); }
    QColor windowClose() const { return QColor(0xFF5F57); }
    QColor windowMinimize() const { return QColor(0xFEBC2E); }
    QColor windowZoom() const { return QColor(0x28C840); }
    QColor windowGlyph() const { return QColor(0x4D0000); }
    QColor pictureBackground() const { return QColor(Qt::black); }
    QColor onPicture() const { return QColor(Qt::white); }
    QColor pictureShade() const { return QColor::fromRgbF(0, 0, 0, 0.38f); }
    QColor subtitleBackground() const { return QColor::fromRgba(0xAA000000); }
    QColor noticeBackground() const { return QColor::fromRgbF(0, 0, 0, 0.7f); }
    int largeBodySize() const { return 12; }
    int hintSize() const { return 12; } // the search box's hint and text
    int splashTitleSize() const { return 72; }
    int splashTextSize() const { return 16; } // "loading playlist..."
    int groupRowSize() const { return 16; }
    int channelNameSize() const { return 14; }
    int channelGroupSize() const { return 12; }
    int aboutLineSize() const { return 14; }
    int productLineSize() const { return 10; } // the sidebar footer's two lines
    int dialogTitleSize() const { return 22; }
    int headlineSize() const { return 24; }   // placeholder, update notice, unavailable name
    int noticeTextSize() const { return 16; } // update notice text, "Channel is temporarily unavailable"
    int indicatorRadius() const { return 10; }

    static bool systemPrefersDark();
    void refresh(); // reads the system's setting (or TELVANTO_THEME) again

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_dark = false;
};
