// Key-value settings that belong with the mail data. Reads and writes never throw: a
// failed write leaves the setting as it was.
#include "store/Store.h"

namespace nimbra {

std::optional<std::string> Store::settingLocked(const std::string& key) {
    try {
        auto rows = db_->query("SELECT value FROM kv WHERE key = ?", {key}, [](const DBRow& row) { return row.text(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const DBError&) {
        return std::nullopt;
    }
}

void Store::writeSettingLocked(const std::string& key, const std::optional<std::string>& value) {
    try {
        if (value) db_->run("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {key, *value});
        else db_->run("DELETE FROM kv WHERE key = ?", {key});
    } catch (const DBError&) {
    }
}

std::optional<std::string> Store::setting(const std::string& key) {
    Lock lock(mutex_);
    return settingLocked(key);
}

void Store::setSetting(const std::string& key, const std::optional<std::string>& value) {
    Lock lock(mutex_);
    writeSettingLocked(key, value);
}

}  // namespace nimbra
