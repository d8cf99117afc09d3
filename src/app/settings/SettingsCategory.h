#pragma once
// The categories of the settings window: their order, what the list shows for each, the
// words its search matches, and the search rule itself.
#include <QColor>
#include <QObject>
#include <QVariant>
#include <QSettings>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace nimbra::app {

enum class SettingsCategory {
    general, notifications, appearance, accounts, inbox, reading, composing, privacy, assistant, shortcuts
};

inline constexpr std::array<SettingsCategory, 10> allSettingsCategories{
    SettingsCategory::general,   SettingsCategory::notifications, SettingsCategory::appearance,
    SettingsCategory::accounts,  SettingsCategory::inbox,         SettingsCategory::reading,
    SettingsCategory::composing, SettingsCategory::privacy,       SettingsCategory::assistant,
    SettingsCategory::shortcuts};

struct SettingsCategoryInfo {
    std::string title;
    std::string icon;
    double red = 0, green = 0, blue = 0;
    std::string keywords;  // words separated by single blanks, searched as one text
};

std::string rawValue(SettingsCategory category);
std::optional<SettingsCategory> settingsCategoryFromRaw(std::string_view raw);
const SettingsCategoryInfo& info(SettingsCategory category);

// The categories the list shows for a search text: all of them for a blank search, else
// those whose title or keyword text holds the query (trimmed of spaces and tabs, case
// ignored), in table order.
std::vector<SettingsCategory> visibleCategories(std::string_view search);

// The same for QML, with the category stored in the preferences.
class SettingsCatalog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    // The raw value kept under "settings.category" in the preferences store.
    Q_PROPERTY(QString stored READ stored WRITE setStored NOTIFY storedChanged)

public:
    // Over the preferences store, which outlives the catalog.
    explicit SettingsCatalog(QSettings& store, QObject* parent = nullptr);
    static SettingsCatalog* create(QQmlEngine*, QJSEngine*);

    QString stored() const { return stored_; }
    void setStored(const QString& raw);
    // Reads the stored value again (another part of the app may have written it).
    Q_INVOKABLE void refresh();

    QVariantList categories() const;
    // The raw values of the categories the search shows.
    Q_INVOKABLE QStringList visible(const QString& search) const;
    // The category a stored raw value names; "general" for anything else.
    Q_INVOKABLE QString current(const QString& stored) const;
    Q_INVOKABLE QVariantMap category(const QString& raw) const;
    // Asks the app model to re-read its lists, counts and badge (after a setting that
    // changes them).
    Q_INVOKABLE void reloadModel(QObject* appModel) const;

signals:
    void storedChanged();

private:
    QSettings& store_;
    QString stored_;
};

}  // namespace nimbra::app
