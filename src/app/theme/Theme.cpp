/*
 * Serves the colours and display names that QML reads from one shared object. Neutral colours are
 * computed from the light or dark flag, and the accent is read from the preferences at each call,
 * so a change signal is enough to refresh what is bound to them. An event filter on the
 * application watches for palette changes and for windows being shown; it updates the flag and
 * copies the palette into the windows. Accent changes take the same path to the windows.
 */
#include "theme/Theme.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>

#include "platform/Text.h"
#include "prefs/Palettes.h"
#include "prefs/Prefs.h"
#include "theme/Contrast.h"
#include "theme/DrawnFileDialogs.h"
#include "theme/Names.h"
#include "theme/WindowPalette.h"

namespace nimbra::app {

QColor avatarColor(std::string_view textValue) {
    std::uint64_t h = 5381;
    // The sum may wrap, which is well defined for unsigned numbers. "A" and "a" both give 5381 *
    // 33 + 97 = 177670, and modulo 360 that is hue 190.
    for (unsigned char byte : text::lowercased(textValue)) h = h * 33 + byte;
    return QColor::fromHsvF(float(h % 360) / 360.0f, 0.48f, 0.8f, 1.0f);
}

QColor accountColor(std::int64_t colorIndex) {
    static const QColor colors[] = {QColor::fromRgbF(0.36f, 0.55f, 1.00f), QColor::fromRgbF(0.20f, 0.74f, 0.56f),
                                    QColor::fromRgbF(0.96f, 0.62f, 0.16f), QColor::fromRgbF(0.78f, 0.42f, 0.96f),
                                    QColor::fromRgbF(0.95f, 0.38f, 0.52f), QColor::fromRgbF(0.25f, 0.72f, 0.85f)};
    // Negating in unsigned arithmetic keeps the smallest 64-bit value from overflowing. Index -7
    // has magnitude 7 and takes colour 1.
    const std::uint64_t magnitude = colorIndex < 0 ? std::uint64_t(0) - std::uint64_t(colorIndex) : std::uint64_t(colorIndex);
    return colors[magnitude % 6];
}

// Keeps a reference to the preferences, so they must outlive this object.
Theme::Theme(const Prefs& prefs, QObject* parent) : QObject(parent), prefs_(prefs) {
    connect(&prefs_, &Prefs::accentIndexChanged, this, [this] {
        applyApplicationPaletteEverywhere(accent());
        emit accentChanged();
    });
    // A filter on the application object sees the events of every object in the main thread, so
    // windows made later need no registration.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    // The palette is read only when a GUI application exists; otherwise the flag stays light.
    dark_ = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && isDark(QGuiApplication::palette());
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    static Theme* instance = new Theme(Prefs::shared());  // lives for the process
    // Without this the QML engine could take ownership and delete the object that the static
    // pointer still names.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        // The flag is brought up to date before the windows are repainted. The palettes are copied
        // even when the flag stays the same, since single colours may have changed within one
        // appearance.
        update();
        applyApplicationPaletteEverywhere(accent());
    } else if (event->type() == QEvent::Show && watched->isWindowType()) {
        // A window shown for the first time starts from the style's palette.
        if (auto* window = qobject_cast<QQuickWindow*>(watched)) applyApplicationPalette(*window, accent());
    }
    // Passes the event on, so its receiver still handles it.
    return QObject::eventFilter(watched, event);
}

void Theme::update() {
    const bool dark = isDark(QGuiApplication::palette());
    // Signals only a real switch between light and dark, which spares every bound colour a
    // needless refresh.
    if (dark == dark_) return;
    dark_ = dark;
    emit appearanceChanged();
}

QColor Theme::primary() const { return dark_ ? QColor(0xf2, 0xf2, 0xf5) : QColor(0x1d, 0x1d, 0x1f); }
// Secondary text reads (4.5:1) on the window and on panels in either appearance.
QColor Theme::secondary() const { return withAlpha(primary(), dark_ ? 0.6 : 0.64); }
QColor Theme::hairline() const { return withAlpha(primary(), 0.09); }
QColor Theme::card() const { return withAlpha(primary(), 0.05); }
QColor Theme::windowColor() const {
    return dark_ ? QColor::fromRgbF(0.105f, 0.105f, 0.115f) : QColor::fromRgbF(0.948f, 0.95f, 0.957f);
}
QColor Theme::panelColor() const { return dark_ ? QColor::fromRgbF(0.15f, 0.15f, 0.162f) : QColor(Qt::white); }
QColor Theme::accent() const { return prefs_.accentColor(); }
QColor Theme::accentFill() const { return fillUnderWhiteText(accent()); }

QVariantList Theme::accountColors() const {
    QVariantList list;
    // The count must match the table and the modulus in the free accountColor.
    for (int i = 0; i < 6; ++i) list.append(nimbra::app::accountColor(i));
    return list;
}

QColor Theme::avatarColor(const QString& text) const { return nimbra::app::avatarColor(text.toStdString()); }
// The qualified name reaches the free function; unqualified, the call would find this member again
// and recurse without end.
QColor Theme::accountColor(qint64 colorIndex) const { return nimbra::app::accountColor(colorIndex); }

QColor Theme::underWhiteText(const QColor& color) const { return fillUnderWhiteText(color); }

void Theme::mendFileDialogs(QQuickItem* inWindow) const {
    // An item that has not been placed in a scene has no window yet.
    if (inWindow && inWindow->window()) mendDrawnFileDialogs(*inWindow->window());
}

bool Theme::fileDialogDrawn(QQuickItem* inWindow) const {
    return inWindow && inWindow->window() && drawnFileDialogShown(*inWindow->window());
}

QColor Theme::withAlpha(const QColor& color, qreal alpha) const {
    QColor c = color;
    c.setAlphaF(float(alpha));
    return c;
}

QString Theme::initials(const QString& name, const QString& email) const {
    return QString::fromStdString(nimbra::app::initials(Address{name.toStdString(), email.toStdString()}));
}

QString Theme::accountTitle(const QVariant& label, const QString& email) const {
    Account account;
    account.email = email.toStdString();
    // A null or undefined label from QML stays unset, so the e-mail address becomes the title.
    if (label.isValid() && !label.isNull()) account.label = label.toString().toStdString();
    return QString::fromStdString(nimbra::app::accountTitle(account));
}

}  // namespace nimbra::app

namespace nimbra::app {

QString Theme::providerIcon(const QString& provider) const {
    static const QStringList withIcons{QStringLiteral("gmail"), QStringLiteral("icloud"), QStringLiteral("outlook"),
                                       QStringLiteral("fastmail"), QStringLiteral("zoho")};
    // The match is exact, case included, and only listed names become part of a path.
    if (!withIcons.contains(provider)) return {};
    const QString path = QStringLiteral(":/Tandor/kit/ProviderIcons/") + provider + QStringLiteral(".png");
    // QFile wants the path as ":/..." while QML wants a URL, so putting "qrc" in front gives
    // "qrc:/Tandor/kit/ProviderIcons/gmail.png".
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

}  // namespace nimbra::app
