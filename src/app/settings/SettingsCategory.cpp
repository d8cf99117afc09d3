/*
 * Ties each settings category to a raw string, the title, icon and colour of its row, and the
 * words a search can match, then offers all of this to QML as maps and string lists. Raw strings
 * are the currency between QML, the preferences store and the enum; text that names no category
 * falls back to general. The catalog keeps a copy of the stored raw value, which setStored and
 * refresh bring in line with the store, signalling only when the copy changes.
 */
#include "settings/SettingsCategory.h"

#include <QQmlEngine>
#include <map>

#include "model/AppModel.h"
#include "platform/Text.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

std::string rawValue(SettingsCategory category) {
    switch (category) {
        case SettingsCategory::general: return "general";
        case SettingsCategory::notifications: return "notifications";
        case SettingsCategory::appearance: return "appearance";
        case SettingsCategory::accounts: return "accounts";
        case SettingsCategory::inbox: return "inbox";
        case SettingsCategory::reading: return "reading";
        case SettingsCategory::composing: return "composing";
        case SettingsCategory::privacy: return "privacy";
        case SettingsCategory::assistant: return "assistant";
        case SettingsCategory::shortcuts: return "shortcuts";
    }
    // Reached only by a value outside the enumerators, for instance one made by a cast.
    return "general";
}

// Runs rawValue over the list instead of keeping a second table, so the two directions cannot
// disagree. The match is exact: "inbox" is found, "Inbox" is not. A new category must also be in
// allSettingsCategories to be found here.
std::optional<SettingsCategory> settingsCategoryFromRaw(std::string_view raw) {
    for (const auto c : allSettingsCategories)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

// The table is built on the first call and then kept, so the returned reference stays good for
// later use. A category without a row makes at() throw, so every new enumerator needs one.
const SettingsCategoryInfo& info(SettingsCategory category) {
    static const std::map<SettingsCategory, SettingsCategoryInfo> table{
        {SettingsCategory::general,
         {"General", "gearshape.fill", 0.55, 0.57, 0.62, "launch login default mail app undo dock badge storage disk"}},
        {SettingsCategory::notifications, {"Notifications", "bell.fill", 0.96, 0.30, 0.30, "alerts sound banner people"}},
        {SettingsCategory::appearance,
         {"Appearance", "paintpalette.fill", 0.55, 0.42, 0.96,
          "theme dark light accent colour color translucent glass compact density avatars preview"}},
        {SettingsCategory::accounts,
         {"Accounts", "person.crop.circle.fill", 0.20, 0.56, 1.00,
          "email gmail outlook icloud imap signature label name remove add oauth sign in"}},
        {SettingsCategory::inbox,
         {"Inbox", "tray.fill", 0.98, 0.58, 0.14, "split important other group date swipe gesture trackpad"}},
        {SettingsCategory::reading, {"Reading", "book.fill", 0.16, 0.70, 0.56, "mark read expand conversation"}},
        {SettingsCategory::composing,
         {"Composing", "square.and.pencil", 0.30, 0.48, 0.98, "default account quote reply signature send"}},
        {SettingsCategory::privacy,
         {"Privacy", "hand.raised.fill", 0.18, 0.68, 0.36, "remote images trackers pixels keychain"}},
        {SettingsCategory::assistant,
         {"Tandor AI", "sparkles", 1.00, 0.42, 0.24,
          "ai assistant nimbra claude sonnet anthropic key byok model triage summary draft"}},
        {SettingsCategory::shortcuts, {"Shortcuts", "keyboard", 0.40, 0.44, 0.52, "keyboard keys"}},
    };
    return table.at(category);
}

std::vector<SettingsCategory> visibleCategories(std::string_view search) {
    std::size_t begin = 0, end = search.size();
    while (begin < end && (search[begin] == ' ' || search[begin] == '\t')) ++begin;
    while (end > begin && (search[end - 1] == ' ' || search[end - 1] == '\t')) --end;
    // Title and query are lowered but the keywords are compared as written, so keywords in the
    // table must stay lower case. " Signature " becomes "signature" and shows accounts and
    // composing, both through their keywords.
    const std::string query = text::lowercased(search.substr(begin, end - begin));
    std::vector<SettingsCategory> shown;
    for (const auto c : allSettingsCategories) {
        const auto& i = info(c);
        if (query.empty() || text::contains(text::lowercased(i.title), query) || text::contains(i.keywords, query))
            shown.push_back(c);
    }
    return shown;
}

namespace {
const QString storedKey = QStringLiteral("settings.category");
}

SettingsCatalog::SettingsCatalog(QSettings& store, QObject* parent) : QObject(parent), store_(store) {
    stored_ = store_.value(storedKey, QStringLiteral("general")).toString();
}

SettingsCatalog* SettingsCatalog::create(QQmlEngine*, QJSEngine*) {
    return new SettingsCatalog(Prefs::shared().defaults());
}

// The write comes before the comparison, so the store ends up with this value even if something
// else changed the key after stored_ was read.
void SettingsCatalog::setStored(const QString& raw) {
    store_.setValue(storedKey, raw);
    if (stored_ == raw) return;
    stored_ = raw;
    emit storedChanged();
}

void SettingsCatalog::refresh() {
    const QString raw = store_.value(storedKey, QStringLiteral("general")).toString();
    if (raw == stored_) return;
    stored_ = raw;
    emit storedChanged();
}

// The returned id is that of the category found, not the text passed in: an unknown raw value
// yields the whole general entry, id included.
QVariantMap SettingsCatalog::category(const QString& raw) const {
    const auto c = settingsCategoryFromRaw(raw.toStdString()).value_or(SettingsCategory::general);
    const auto& i = info(c);
    return {{"id", QString::fromStdString(rawValue(c))},
            {"title", QString::fromStdString(i.title)},
            {"icon", QString::fromStdString(i.icon)},
            {"color", QColor::fromRgbF(float(i.red), float(i.green), float(i.blue))}};
}

QVariantList SettingsCatalog::categories() const {
    QVariantList list;
    for (const auto c : allSettingsCategories) list.append(category(QString::fromStdString(rawValue(c))));
    return list;
}

QStringList SettingsCatalog::visible(const QString& search) const {
    QStringList ids;
    for (const auto c : visibleCategories(search.toStdString())) ids << QString::fromStdString(rawValue(c));
    return ids;
}

QString SettingsCatalog::current(const QString& stored) const {
    const auto c = settingsCategoryFromRaw(stored.toStdString()).value_or(SettingsCategory::general);
    return QString::fromStdString(rawValue(c));
}

}  // namespace nimbra::app

namespace nimbra::app {

// A null object, or one that is not an AppModel, fails the cast and nothing is reloaded.
void SettingsCatalog::reloadModel(QObject* appModel) const {
    if (auto* model = qobject_cast<AppModel*>(appModel)) model->reload();
}

}  // namespace nimbra::app
