#pragma once
// The shared colours of the windows: label, separator and card tints that follow the
// light or dark appearance, the accent, the six account colours and an address's colour.
#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <string_view>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace nimbra::app {

class Prefs;

// A steady colour for a text (case ignored): its djb2 hash picks the hue.
QColor avatarColor(std::string_view text);
// The account colour for a colour index: |index| modulo 6.
QColor accountColor(std::int64_t colorIndex);

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY appearanceChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY appearanceChanged)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY appearanceChanged)
    Q_PROPERTY(QColor card READ card NOTIFY appearanceChanged)
    Q_PROPERTY(QColor windowColor READ windowColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor panelColor READ panelColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY accentChanged)
    // The accent as the fill under white text (a prominent button, a chosen day, a
    // selected row): darkened where white would not read on it.
    Q_PROPERTY(QColor accentFill READ accentFill NOTIFY accentChanged)
    Q_PROPERTY(QVariantList accountColors READ accountColors CONSTANT)

public:
    explicit Theme(const Prefs& prefs, QObject* parent = nullptr);
    static Theme* create(QQmlEngine*, QJSEngine*);

    bool dark() const { return dark_; }
    QColor primary() const;
    QColor secondary() const;
    QColor hairline() const;  // primary at 0.09
    QColor card() const;      // primary at 0.05
    QColor windowColor() const;
    QColor panelColor() const;
    QColor accent() const;
    QColor accentFill() const;
    QVariantList accountColors() const;

    Q_INVOKABLE QColor avatarColor(const QString& text) const;
    Q_INVOKABLE QColor accountColor(qint64 colorIndex) const;
    Q_INVOKABLE QColor withAlpha(const QColor& color, qreal alpha) const;
    // A fill colour darkened, where needed, for white text on it to read.
    Q_INVOKABLE QColor underWhiteText(const QColor& color) const;
    Q_INVOKABLE QString initials(const QString& name, const QString& email) const;
    Q_INVOKABLE QString accountTitle(const QVariant& label, const QString& email) const;
    // The icon the app ships for a provider ("ProviderIcons/<raw value>.png"), or "" when
    // it ships none; looked for again at each call.
    Q_INVOKABLE QString providerIcon(const QString& provider) const;
    // Mends the colours of the drawn file dialogs open in the item's window; called as one
    // opens.
    Q_INVOKABLE void mendFileDialogs(QQuickItem* inWindow) const;
    // Whether the file dialog open in the item's window is the drawn one (no chooser of the
    // desktop's own).
    Q_INVOKABLE bool fileDialogDrawn(QQuickItem* inWindow) const;

signals:
    void appearanceChanged();
    void accentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    const Prefs& prefs_;
    bool dark_ = false;
};

}  // namespace nimbra::app
