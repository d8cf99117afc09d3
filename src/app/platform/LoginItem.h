#pragma once
// Launch at login through an XDG autostart entry: a desktop file in the user's
// autostart folder that starts this executable.
#include <QString>

namespace nimbra::app {

class LoginItem {
public:
    // `autostartDir` empty: $XDG_CONFIG_HOME/autostart. `executable` empty: this process's.
    explicit LoginItem(QString autostartDir = {}, QString executable = {});

    // True when the entry exists and is not hidden or switched off.
    bool enabled() const;
    // Writes or removes the entry; false when the file system refuses.
    bool setEnabled(bool on) const;

    QString entryPath() const;

    // The Exec value for a program path, quoted as desktop entries require.
    static QString execLine(const QString& program);

private:
    QString dir_;
    QString executable_;
};

}  // namespace nimbra::app
