#pragma once
// Spelling of the message body against a Hunspell dictionary of the system: the one for
// the user's language (e.g. en_GB for English in Britain), else another of the same
// language, else American English. Without any dictionary nothing is ever misspelled.
//
// GUI thread only, once made: Hunspell keeps state between calls.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Hunspell;
class QObject;

namespace nimbra::app {

class SpellChecker {
public:
    // The dictionary `locale` names ("de_CH"), looked for in `folders`; none when empty.
    SpellChecker(const QString& locale, const QStringList& folders);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // Hands `use` the checker of the user's language with the system's dictionaries, on
    // this (the GUI) thread: at once when it is made, else once a worker has read its
    // dictionary, unless `receiver` is gone by then. The first call starts the read: a
    // dictionary takes a tenth of a second and more to read and holds megabytes, so it is
    // read when the first editor of a session asks for it, not at start, and the editor does
    // not wait for it. Once read, it is kept for the session.
    static void whenShared(QObject* receiver, std::function<void(const SpellChecker&)> use);
    // True once the shared checker is read: `whenShared` then hands it over at once.
    static bool isShared();
    // Where the system keeps its Hunspell dictionaries.
    static QStringList systemFolders();

    bool hasDictionary() const { return hunspell_ != nullptr; }
    // The dictionary in use ("en_US"), empty without one.
    const QString& language() const { return language_; }
    // Whether the word is spelt right. Words with digits, single letters and words without
    // a letter are never flagged.
    bool isCorrect(const QString& word) const;
    // Replacements for a misspelt word, best first, at most `limit`.
    QStringList suggestions(const QString& word, int limit = 6) const;

private:
    // The word in the dictionary's own encoding; none when it cannot be written in it.
    std::optional<std::string> encoded(const QString& word) const;
    QString decoded(const std::string& text) const;

    std::unique_ptr<Hunspell> hunspell_;
    QString language_;
    QByteArray encoding_;  // "UTF-8", "ISO8859-1", …
};

}  // namespace nimbra::app
