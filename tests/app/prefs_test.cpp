// Preferences over a throwaway INI store: defaults, write-through, change announcements,
// the store chosen by the environment, theme, signatures, templates and sections.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "prefs/Palettes.h"
#include "prefs/Prefs.h"

using namespace nimbra::app;

// Checks Prefs against real INI files in a temporary folder. Most functions take a new path from
// freshPath(), give Prefs a store from open() on it, and then look at the outcome through the
// getters, through the raw store behind defaults(), or through a second store on the same path.
// Raw values written before Prefs is built stand for files with odd content. The environment and
// the application's palette belong to the whole process, so the functions that change them put
// them back at their end.
class PrefsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Raised before use, so the files are prefs-1.conf, prefs-2.conf and so on. Each function and
    // each data row that asks for a path gets an unused one, and no stored value leaks into the
    // next.
    int counter_ = 0;

    QString freshPath() { return dir_.filePath(QStringLiteral("prefs-%1.conf").arg(++counter_)); }
    // Prefs takes over the store it is given, so each call makes a new one. IniFormat ties it to
    // exactly this path instead of the platform's default place.
    static std::unique_ptr<QSettings> open(const QString& path) {
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Set before any store is opened here, so that the stores makeStore() picks for itself
        // land under dir_ and not in the user's own configuration.
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        // A value inherited from the shell would make makeStore() choose the development file.
        qunsetenv("NIMBRA_DATA_DIR");
    }

    void freshStoreGivesDefaultsAndWritesNothing() {
        const QString path = freshPath();
        Prefs prefs(open(path));
        QCOMPARE(prefs.theme(), AppTheme::system);
        QCOMPARE(prefs.accentIndex(), 0);
        QVERIFY(prefs.translucent());
        QVERIFY(!prefs.compact());
        QVERIFY(prefs.showAvatars() && prefs.showSenderLogos() && prefs.showPreview() && prefs.sidebarVisible());
        QVERIFY(!prefs.splitInbox());
        QVERIFY(prefs.groupByDate());
        QCOMPARE(prefs.markRead(), MarkReadMode::afterPause);
        QVERIFY(!prefs.expandAll() && !prefs.blockRemoteImages() && !prefs.composeInWindow() && !prefs.onboarded());
        QCOMPARE(prefs.undoSeconds(), 5.0);
        QCOMPARE(prefs.defaultAccountID(), QString());
        QVERIFY(prefs.quoteOnReply() && prefs.swipeEnabled());
        QCOMPARE(prefs.swipeRightPrimary(), SwipeAction::read);
        QCOMPARE(prefs.swipeRightSecondary(), SwipeAction::star);
        QCOMPARE(prefs.swipeLeftPrimary(), SwipeAction::archive);
        QCOMPARE(prefs.swipeLeftSecondary(), SwipeAction::trash);
        QVERIFY(prefs.notifyEnabled() && prefs.notchEnabled() && prefs.dailyBrief() && prefs.autoSummary());
        QCOMPARE(prefs.autoArchiveDays(), 0);
        QVERIFY(!prefs.summaryCollapsed());
        QVERIFY(prefs.notifyPeopleOnly() && prefs.notifySound() && prefs.dockBadge());
        // The default language is not pinned to a value, only required to be there.
        QVERIFY(!prefs.readingLanguage().isEmpty());
        QVERIFY(prefs.templates().empty());
        QVERIFY(prefs.collapsed().isEmpty());
        QCOMPARE(prefs.signatureRevision(), 0);
        // All the getters above have run by now, so this shows that reading a default does not
        // store it. QSettings makes the file only when there is something to write, hence no file
        // either.
        QVERIFY(prefs.defaults().allKeys().isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    // Stored texts must match exactly: "Dark" is not folded to "dark" and " spam" is not trimmed,
    // so both give the default. The "known" rows show that a valid text does get through under the
    // same key.
    void unknownOrMistypedTextsReadAsDefaults_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("theme other case") << "theme" << "Dark" << "system";
        QTest::newRow("theme unknown") << "theme" << "sepia" << "system";
        QTest::newRow("theme known") << "theme" << "dark" << "dark";
        QTest::newRow("markRead unknown") << "markRead" << "later" << "afterPause";
        QTest::newRow("markRead known") << "markRead" << "manually" << "manually";
        QTest::newRow("swipe other case") << "swipeLeftPrimary" << "Archive" << "archive";
        QTest::newRow("swipe padded") << "swipeLeftPrimary" << " spam" << "archive";
        QTest::newRow("swipe known") << "swipeLeftPrimary" << "spam" << "spam";
    }
    void unknownOrMistypedTextsReadAsDefaults() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const QString path = freshPath();
        // The temporary store is destroyed at the end of this statement, which writes out its
        // change, so the text is in place before Prefs opens the file.
        open(path)->setValue(key, stored);
        Prefs prefs(open(path));
        // The key serves both as the name in the store and as the name of the Qt property, so a
        // new data row works only for a setting where the two are the same.
        QCOMPARE(prefs.property(key.toLatin1().constData()).toString(), expected);
        QCOMPARE(prefs.defaults().value(key).toString(), stored);  // left as it was
    }

    void storedValuesReadBackWithTheirTypes() {
        const QString path = freshPath();
        {
            // This object is gone before the second one is built, so what is read back below can
            // come only from the store. Values such as false for translucent and 0 for the undo
            // time differ from their defaults, so a lost write would show.
            Prefs prefs(open(path));
            prefs.setCompact(true);
            prefs.setTranslucent(false);
            prefs.setAccentIndex(3);
            prefs.setUndoSeconds(0);
            prefs.setAutoArchiveDays(30);
            prefs.setDefaultAccountID(QStringLiteral("acc-1"));
            prefs.setMarkRead(MarkReadMode::immediately);
            prefs.setSwipeRightSecondary(SwipeAction::snooze);
            prefs.setReadingLanguage(QStringLiteral("de"));
        }
        Prefs again(open(path));
        QVERIFY(again.compact());
        QVERIFY(!again.translucent());
        QCOMPARE(again.accentIndex(), 3);
        QCOMPARE(again.undoSeconds(), 0.0);  // a stored 0 is not the default 5
        QCOMPARE(again.autoArchiveDays(), 30);
        QCOMPARE(again.defaultAccountID(), QStringLiteral("acc-1"));
        QCOMPARE(again.markRead(), MarkReadMode::immediately);
        QCOMPARE(again.swipeRightSecondary(), SwipeAction::snooze);
        QCOMPARE(again.readingLanguage(), QStringLiteral("de"));
        QCOMPARE(again.readingLanguageName(), QStringLiteral("German"));
    }

    void assignmentWritesEveryTimeAndAnnouncesOnlyChanges() {
        const QString path = freshPath();
        Prefs prefs(open(path));
        QSignalSpy spy(&prefs, &Prefs::compactChanged);
        prefs.setCompact(true);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(open(path)->value(QStringLiteral("compact")).toBool(), true);  // on disk at once

        // Removes the key behind the object's back while it still holds true. The next
        // setCompact(true) is then no change and sends no signal, so the count stays 1, but the
        // key must come back: the write may not be skipped for an equal value.
        prefs.defaults().remove(QStringLiteral("compact"));
        prefs.setCompact(true);
        QCOMPARE(spy.count(), 1);
        QVERIFY(prefs.defaults().contains(QStringLiteral("compact")));

        QSignalSpy raw(&prefs, &Prefs::themeChanged);
        // Goes through the property as text, not through the typed setter. The first call changes
        // system to dark and the second changes nothing, hence one signal.
        prefs.setProperty("theme", QStringLiteral("dark"));
        prefs.setProperty("theme", QStringLiteral("dark"));
        QCOMPARE(raw.count(), 1);
        QCOMPARE(prefs.defaults().value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));
    }

    void accentOutsideTheTableKeepsIndexAndShowsBlue() {
        const QString path = freshPath();
        // The table has 6 entries, so valid indexes run from 0 to 5. The 9 is kept as the index,
        // while the colour falls back to entry 0.
        open(path)->setValue(QStringLiteral("accent"), 9);
        Prefs prefs(open(path));
        QCOMPARE(prefs.accentIndex(), 9);
        QCOMPARE(prefs.accentColor(), Prefs::accents().front().color);
        QSignalSpy spy(&prefs, &Prefs::accentIndexChanged);
        // Going from 9 to 4 is a change of index, so one signal comes and the colour is then taken
        // from entry 4.
        prefs.setAccentIndex(4);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(prefs.accentColor().name(), Prefs::accents()[4].color.name());
        // The table sizes are pinned, so adding or removing an accent or a language means changing
        // these counts too.
        QCOMPARE(Prefs::accents().size(), std::size_t(6));
        QCOMPARE(Prefs::languages().size(), std::size_t(18));
    }

    void themeIsAppliedOnEveryAssignment() {
        Prefs prefs(open(freshPath()));
        prefs.setTheme(AppTheme::system);
        // Taken after the system theme has been applied, as the baseline that the last check
        // compares with.
        const QColor systemWindow = QGuiApplication::palette().color(QPalette::Window);
        prefs.setTheme(AppTheme::dark);
        QVERIFY(isDark(QGuiApplication::palette()));
        // Swaps the application's palette without telling Prefs, which still holds dark. If the
        // setter returned early on an equal value, the palette would stay light and the next check
        // would fail.
        QGuiApplication::setPalette(palette(AppTheme::light));
        prefs.setTheme(AppTheme::dark);  // same value: applied again
        QVERIFY(isDark(QGuiApplication::palette()));
        prefs.setTheme(AppTheme::light);
        QVERIFY(!isDark(QGuiApplication::palette()));
        prefs.setTheme(AppTheme::system);
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window), systemWindow);
    }

    void toggleTwiceRestoresAndWritesEachTime() {
        const QString path = freshPath();
        Prefs prefs(open(path));
        QSignalSpy spy(&prefs, &Prefs::collapsedChanged);
        prefs.toggle(QStringLiteral("accounts"));
        QCOMPARE(prefs.collapsed(), QStringList{QStringLiteral("accounts")});
        QCOMPARE(open(path)->value(QStringLiteral("collapsed")).toStringList(), QStringList{QStringLiteral("accounts")});
        prefs.toggle(QStringLiteral("accounts"));
        QVERIFY(prefs.collapsed().isEmpty());
        // Closing the last section stores an empty list; the key itself is not removed.
        QVERIFY(prefs.defaults().contains(QStringLiteral("collapsed")));
        QCOMPARE(spy.count(), 2);

        prefs.toggle(QStringLiteral("b"));
        prefs.toggle(QStringLiteral("a"));
        Prefs again(open(path));
        // The names were added as b, then a, and come back as a, b: the list is kept in sorted
        // order, not in the order of the toggles.
        QCOMPARE(again.collapsed(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    void signaturesAndTheirRevision() {
        Prefs prefs(open(freshPath()));
        QCOMPARE(prefs.signature(QStringLiteral("acc")), QString());
        QSignalSpy spy(&prefs, &Prefs::signatureRevisionChanged);
        // The text comes first and the account second. An empty signature on an account without
        // one reads the same before and after, yet it is still written and still raises the
        // revision to 1: the revision follows assignments, not differences.
        prefs.setSignature(QString(), QStringLiteral("acc"));
        QVERIFY(prefs.defaults().contains(QStringLiteral("signature.acc")));
        QCOMPARE(prefs.signature(QStringLiteral("acc")), QString());
        QCOMPARE(prefs.signatureRevision(), 1);
        prefs.setSignature(QStringLiteral("-- \nAda"), QStringLiteral("acc"));
        QCOMPARE(prefs.signature(QStringLiteral("acc")), QStringLiteral("-- \nAda"));
        QCOMPARE(prefs.signatureRevision(), 2);
        QCOMPARE(spy.count(), 2);
    }

    // A name comes back for each of these codes: "xq" falls back to English, and "PT" gives the
    // same name as "pt".
    void readingLanguageNames_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("from the table") << "pt" << "Portuguese";
        QTest::newRow("known to the system") << "sv" << "Swedish";
        QTest::newRow("unknown code") << "xq" << "English";
        QTest::newRow("other case is not in the table") << "PT" << "Portuguese";
    }
    void readingLanguageNames() {
        QFETCH(QString, code);
        QFETCH(QString, name);
        Prefs prefs(open(freshPath()));
        prefs.setReadingLanguage(code);
        QCOMPARE(prefs.readingLanguageName(), name);
    }

    void templatesRoundTripAndBadDataGivesAnEmptyList() {
        const QString path = freshPath();
        std::vector<MailTemplate> list{MailTemplate::make("Thanks", "Hi {name},\nthanks!"),
                                       MailTemplate::make("Later", "Will reply later.")};
        {
            Prefs prefs(open(path));
            QSignalSpy spy(&prefs, &Prefs::templatesChanged);
            prefs.setTemplates(list);
            prefs.setTemplates(list);
            // The second assignment brings an equal list, so only the first is announced.
            QCOMPARE(spy.count(), 1);
        }
        QCOMPARE(Prefs(open(path)).templates(), list);

        // Well-formed JSON that still does not read as a template list. The result is an empty
        // list, and the stored bytes must stay as they are, since reading may not overwrite what
        // it could not use.
        const QByteArray broken("[{\"id\":\"nope\",\"name\":\"x\",\"body\":\"y\"}]");
        open(path)->setValue(QStringLiteral("templates"), broken);
        Prefs prefs(open(path));
        QVERIFY(prefs.templates().empty());
        QCOMPARE(prefs.defaults().value(QStringLiteral("templates")).toByteArray(), broken);

        const QString id = prefs.addTemplate(QStringLiteral("Intro"), QStringLiteral("Dear {name}"));
        // {name} becomes the first word of the sender's display name, without the surname or the
        // address, so "Dear {name}" gives "Dear Grace".
        QCOMPARE(prefs.fillTemplate(id, QStringLiteral("Grace Hopper <grace@example.com>")), QStringLiteral("Dear Grace"));
        prefs.removeTemplate(id);
        QVERIFY(prefs.templates().empty());
    }

    void developmentSuiteIsASeparateFile() {
        const QString config = dir_.filePath(QStringLiteral("config"));
        {
            auto standard = Prefs::makeStore();
            // Opening a store and asking for its name writes nothing, so this block leaves no file
            // for the later check to find.
            QCOMPARE(standard->fileName(), config + QStringLiteral("/Tandor/Tandor.conf"));
        }
        qputenv("NIMBRA_DATA_DIR", "");  // presence alone counts
        {
            Prefs prefs(Prefs::makeStore());
            QCOMPARE(prefs.defaults().fileName(), config + QStringLiteral("/Tandor/app.tandor.Tandor.dev.conf"));
            prefs.setCompact(true);
        }
        // Unset before the last checks, so that makeStore() picks the standard file again. The
        // compact setting made above must be in the development file alone: the standard file does
        // not exist, and its compact still reads false.
        qunsetenv("NIMBRA_DATA_DIR");
        QVERIFY(!QFile::exists(config + QStringLiteral("/Tandor/Tandor.conf")));
        QVERIFY(!Prefs(Prefs::makeStore()).compact());
    }
};

// The theme test reads and sets QGuiApplication's palette, so this program needs a GUI application
// and not the guiless main.
QTEST_MAIN(PrefsTest)
#include "prefs_test.moc"
