/*
 * Measures the mail folder on a worker and turns the sum into short text for the settings row.
 * Setting the app model starts one measurement; nothing here repeats it when mail arrives later.
 */
#include "settings/MailFolderSize.h"

#include <QLocale>

#include "model/AppModel.h"
#include "settings/DesktopPlaces.h"
#include "model/Background.h"
#include "sync/MailService.h"

namespace nimbra::app {

std::int64_t folderSize(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Links to directories are not followed, so the walk cannot loop. A folder that cannot be
    // opened counts as 0.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return 0;
    std::int64_t total = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        // A failed step ends the walk with the sum so far.
        if (error) break;
        // Kept apart from the walk's error, so a file that vanishes meanwhile is skipped without
        // ending the count.
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const auto size = it->file_size(sizeError);
            if (!sizeError) total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

QString byteCountText(std::int64_t bytes) {
    if (bytes <= 0) return QStringLiteral("Zero KB");
    if (bytes < 1000) return QStringLiteral("%1 bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // The limit is 999.5 because larger values would round to 1000: 999,600 bytes become 1.0 MB,
    // not 1000 KB.
    while (value >= 999.5 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    // One decimal only below 10 and from MB up: 2,340,000 bytes give 2.3 MB, 23,400,000 give 23
    // MB.
    const int decimals = unit == 0 ? 0 : (value < 10 ? 1 : 0);
    return QLocale().toString(value, 'f', decimals) + u' ' + QLatin1String(units[unit]);
}

MailFolderSize::MailFolderSize(QObject* parent) : QObject(parent), line_(std::make_shared<Lifeline>(this)) {}

MailFolderSize::~MailFolderSize() { line_->cut(); }

std::filesystem::path MailFolderSize::folder() const {
    if (auto* model = qobject_cast<AppModel*>(appModel_.data()); model && model->service())
        return model->service()->store()->directory();
    // Both callers take an empty path as nothing to do.
    return {};
}

void MailFolderSize::setAppModel(QObject* model) {
    if (appModel_ == model) return;
    appModel_ = model;
    emit appModelChanged();
    // Asked for on the GUI thread, so the worker gets a plain path and never touches the model.
    const auto path = folder();
    if (path.empty()) return;
    inBackground(line_, [path] { return folderSize(path); }, [this](Outcome<std::int64_t> outcome) {
        const QString text = byteCountText(outcome.value.value_or(0));
        if (text == text_) return;
        text_ = text;
        emit textChanged();
    });
}

void MailFolderSize::reveal() const { revealInFileManager(folder()); }

}  // namespace nimbra::app
