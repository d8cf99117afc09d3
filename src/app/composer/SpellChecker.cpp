/*
 * Loads the Hunspell dictionary that best fits a locale and answers whether a word is spelt right
 * and what could replace it. Hunspell works on bytes in the dictionary's encoding, so words go
 * through `encoded` on the way in and suggestions through `decoded` on the way out. The session's
 * shared checker is built on a worker by the first `whenShared` call. Callers queue up until a
 * queued call on the application object stores the checker and serves them.
 */
#include "composer/SpellChecker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <hunspell/hunspell.hxx>
#include <utility>
#include <vector>

#include "model/Background.h"

namespace nimbra::app {

namespace {

// The base name ("en_US") of the best dictionary for the locale in the folders.
std::optional<QString> dictionaryFor(const QString& locale, const QStringList& folders, QString& affix) {
    // For "de_CH" the language is "de", and the names are tried in this order: de_CH, the de_*.aff
    // files found in each folder, de, en_US.
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    QStringList candidates{locale};
    for (const QString& folder : folders)
        for (const QString& file : QDir(folder).entryList({language + QStringLiteral("_*.aff")}, QDir::Files, QDir::Name))
            candidates << QFileInfo(file).completeBaseName();
    candidates << language << QStringLiteral("en_US");
    // Names are the outer loop, so a better name in a later folder wins over a worse one in an
    // earlier folder. A name counts only when its .aff and .dic files lie in the same folder.
    for (const QString& name : candidates)
        for (const QString& folder : folders) {
            const QString aff = QDir(folder).filePath(name + QStringLiteral(".aff"));
            if (QFileInfo::exists(aff) && QFileInfo::exists(QDir(folder).filePath(name + QStringLiteral(".dic")))) {
                affix = aff;
                return name;
            }
        }
    return std::nullopt;
}

// Works on UTF-16 units: a letter stored as a surrogate pair is not seen as a letter here, so a
// word made only of such letters is left unchecked.
bool worthChecking(const QString& word) {
    if (word.size() < 2) return false;
    bool letter = false;
    for (QChar c : word) {
        if (c.isDigit()) return false;
        letter = letter || c.isLetter();
    }
    return letter;
}

}  // namespace

SpellChecker::SpellChecker(const QString& locale, const QStringList& folders) {
    QString affix;
    const auto name = dictionaryFor(locale, folders, affix);
    if (!name) return;
    // `affix` ends in ".aff", so cutting four characters leaves the path to which ".dic" belongs.
    const QString dictionary = affix.left(affix.size() - 4) + QStringLiteral(".dic");
    hunspell_ = std::make_unique<Hunspell>(QFile::encodeName(affix).constData(), QFile::encodeName(dictionary).constData());
    language_ = *name;
    encoding_ = QByteArray::fromStdString(hunspell_->get_dict_encoding());
    if (!QStringEncoder(encoding_.constData()).isValid()) hunspell_.reset();  // a dictionary it cannot talk to
}

// Defined here because the header only declares Hunspell, and the unique_ptr needs the complete
// class to delete it.
SpellChecker::~SpellChecker() = default;

namespace {

// The shared checker, and who waits for it while it is read. Touched on the GUI thread
// only: the worker makes the checker and hands it over by a queued call.
struct SharedChecker {
    std::shared_ptr<const SpellChecker> checker;
    bool reading = false;
    // The QPointer turns null when its receiver is destroyed, which is how a callback for a closed
    // editor gets skipped.
    std::vector<std::pair<QPointer<QObject>, std::function<void(const SpellChecker&)>>> waiting;
};

SharedChecker& sharedChecker() {
    static SharedChecker shared;
    return shared;
}

}  // namespace

bool SpellChecker::isShared() { return sharedChecker().checker != nullptr; }

void SpellChecker::whenShared(QObject* receiver, std::function<void(const SpellChecker&)> use) {
    SharedChecker& shared = sharedChecker();
    if (shared.checker) {
        use(*shared.checker);
        return;
    }
    shared.waiting.emplace_back(receiver, std::move(use));
    if (shared.reading) return;
    shared.reading = true;
    // Locale and folders are worked out on the calling thread and copied into the task; the worker
    // never touches `shared`.
    workerPool().start([locale = QLocale().name(), folders = systemFolders()] {
        std::shared_ptr<const SpellChecker> checker = std::make_shared<SpellChecker>(locale, folders);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [checker = std::move(checker)]() mutable {
                SharedChecker& shared = sharedChecker();
                shared.checker = std::move(checker);
                // The list is emptied before the callbacks run, so one that calls `whenShared`
                // again cannot change the list being walked. The checker is already set by then,
                // so such a call is served at once.
                for (auto& [receiver, use] : std::exchange(shared.waiting, {}))
                    if (receiver) use(*shared.checker);
            },
            Qt::QueuedConnection);
    });
}

QStringList SpellChecker::systemFolders() {
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(data).filePath(QStringLiteral("hunspell"));
    // Order matters, because `dictionaryFor` takes the first folder that has a name: the standard
    // data locations come before these fixed paths, and removing duplicates keeps the earlier
    // entry.
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell/dicts");
    folders.removeDuplicates();
    return folders;
}

std::optional<std::string> SpellChecker::encoded(const QString& word) const {
    QStringEncoder encode(encoding_.constData());
    const QByteArray bytes = encode(word);
    // The encoder converts when its result becomes the byte array above, so the error can only be
    // asked for after that line.
    if (encode.hasError()) return std::nullopt;
    return bytes.toStdString();
}

QString SpellChecker::decoded(const std::string& text) const {
    QStringDecoder decode(encoding_.constData());
    return decode(QByteArray::fromStdString(text));
}

bool SpellChecker::isCorrect(const QString& word) const {
    if (!hunspell_ || !worthChecking(word)) return true;
    const auto bytes = encoded(word);
    // A word that the dictionary's encoding cannot express counts as misspelt, and `suggestions`
    // has nothing to offer for it.
    return bytes && hunspell_->spell(*bytes);
}

QStringList SpellChecker::suggestions(const QString& word, int limit) const {
    QStringList out;
    const auto bytes = hunspell_ ? encoded(word) : std::nullopt;
    if (!bytes) return out;
    for (const std::string& s : hunspell_->suggest(*bytes)) {
        if (out.size() >= limit) break;
        out << decoded(s);
    }
    return out;
}

}  // namespace nimbra::app
