#pragma once
// Spelling of the message body against a Hunspell dictionary of the system: the one for
// the user's language (e.g. en_GB for English in Britain), else another of the same
// language, else American English. Without any dictionary nothing is ever misspelled.
//
// GUI thread only, once made: Hunspell keeps state between calls.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

class Hunspell;

namespace nimbra::app {

class SpellChecker {
public:
    // The dictionary `locale` names ("de_CH"), looked for in `folders`; none when empty.
    SpellChecker(const QString& locale, const QStringList& folders);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // The checker of the user's language with the system's dictionaries, made on first use
    // or by prepare().
    static SpellChecker& shared();
    // Starts reading the shared checker's dictionary on a worker thread, so the first editor
    // does not wait for it (a dictionary takes tens of milliseconds to read). Once only.
    static void prepare();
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
