#include "composer/SpellChecker.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <future>
#include <hunspell/hunspell.hxx>

namespace nimbra::app {

namespace {

// The base name ("en_US") of the best dictionary for the locale in the folders.
std::optional<QString> dictionaryFor(const QString& locale, const QStringList& folders, QString& affix) {
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    QStringList candidates{locale};
    for (const QString& folder : folders)
        for (const QString& file : QDir(folder).entryList({language + QStringLiteral("_*.aff")}, QDir::Files, QDir::Name))
            candidates << QFileInfo(file).completeBaseName();
    candidates << language << QStringLiteral("en_US");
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
    const QString dictionary = affix.left(affix.size() - 4) + QStringLiteral(".dic");
    hunspell_ = std::make_unique<Hunspell>(QFile::encodeName(affix).constData(), QFile::encodeName(dictionary).constData());
    language_ = *name;
    encoding_ = QByteArray::fromStdString(hunspell_->get_dict_encoding());
    if (!QStringEncoder(encoding_.constData()).isValid()) hunspell_.reset();  // a dictionary it cannot talk to
}

SpellChecker::~SpellChecker() = default;

namespace {

// The shared checker, being made or made. The worker only makes it; every call on it comes
// after the future hands it over.
const std::shared_future<std::shared_ptr<SpellChecker>>& made() {
    static const std::shared_future<std::shared_ptr<SpellChecker>> checker =
        std::async(std::launch::async, [locale = QLocale().name()] {
            return std::make_shared<SpellChecker>(locale, SpellChecker::systemFolders());
        }).share();
    return checker;
}

}  // namespace

SpellChecker& SpellChecker::shared() {
    static SpellChecker& checker = *made().get();
    return checker;
}

void SpellChecker::prepare() { made(); }

QStringList SpellChecker::systemFolders() {
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(data).filePath(QStringLiteral("hunspell"));
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell/dicts");
    folders.removeDuplicates();
    return folders;
}

std::optional<std::string> SpellChecker::encoded(const QString& word) const {
    QStringEncoder encode(encoding_.constData());
    const QByteArray bytes = encode(word);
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
