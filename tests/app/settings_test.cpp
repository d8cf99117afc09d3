// The settings window's categories and search, the stored category, and the Accounts
// pane's work over a real store: card status lines, renames, removal and the user's own
// browser sign-in clients.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include "../support/Eventually.h"
#include "settings/AccountsPaneModel.h"
#include "settings/SettingsCategory.h"
#include "support/AppModelFixture.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

class SettingsTest : public QObject {
    Q_OBJECT

    static QStringList ids(const std::vector<SettingsCategory>& categories) {
        QStringList list;
        for (const auto c : categories) list << QString::fromStdString(rawValue(c));
        return list;
    }

    static OAuthClients bothBuiltIn(bool google, bool microsoft) {
        OAuthClients clients;
        if (google) clients.setBuiltInClient({"g-built-in", "s"}, AuthKind::oauthGoogle);
        if (microsoft) clients.setBuiltInClient({"m-built-in", ""}, AuthKind::oauthMicrosoft);
        return clients;
    }

private slots:
    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"general", "notifications", "appearance", "accounts", "inbox",
                              "reading", "composing",     "privacy",    "assistant", "shortcuts"};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("blanks") << "  \t " << all;
        QTest::newRow("keyword, any case") << "DOCK" << QStringList{"general"};
        QTest::newRow("spans two keywords") << "sign in" << QStringList{"accounts"};
        QTest::newRow("key") << "key" << QStringList{"privacy", "assistant", "shortcuts"};
        QTest::newRow("signature") << "signature" << QStringList{"accounts", "composing"};
        QTest::newRow("part of a word") << "tion" << QStringList{"notifications", "reading"};
        QTest::newRow("row titles are not searched") << "Launch at login" << QStringList{};
        QTest::newRow("title of the assistant") << "tandor" << QStringList{"assistant"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(visibleCategories(query.toStdString())), expected);
    }

    void categoriesByRawValue() {
        QCOMPARE(settingsCategoryFromRaw("accounts"), std::optional(SettingsCategory::accounts));
        QCOMPARE(settingsCategoryFromRaw("Accounts"), std::nullopt);
        QCOMPARE(settingsCategoryFromRaw(""), std::nullopt);
        QCOMPARE(info(SettingsCategory::assistant).title, std::string("Tandor AI"));
        QCOMPARE(info(SettingsCategory::notifications).title, std::string("Notifications"));
    }

    void storedCategoryFallsBackWithoutRewriting() {
        QTemporaryDir dir;
        QSettings store(dir.filePath("prefs.ini"), QSettings::IniFormat);
        SettingsCatalog catalog(store);
        QCOMPARE(catalog.stored(), QString("general"));
        store.setValue("settings.category", "Accounts");  // a foreign value
        catalog.refresh();
        QCOMPARE(catalog.current(catalog.stored()), QString("general"));
        QCOMPARE(store.value("settings.category").toString(), QString("Accounts"));
        QSignalSpy spy(&catalog, &SettingsCatalog::storedChanged);
        catalog.setStored("composing");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store.value("settings.category").toString(), QString("composing"));
        // Another part of the app (the model's openSettings) writes the key directly.
        store.setValue("settings.category", "assistant");
        catalog.refresh();
        QCOMPARE(catalog.stored(), QString("assistant"));
        QCOMPARE(spy.count(), 2);
    }

    void cardStatus() {
        QCOMPARE(accountStatus(std::nullopt), (AccountStatus{"Connected", "green"}));
        QCOMPARE(accountStatus(SyncState::idle()), (AccountStatus{"Connected", "green"}));
        QCOMPARE(accountStatus(SyncState::syncing()), (AccountStatus{"Syncing…", "secondary"}));
        QCOMPARE(accountStatus(SyncState::offline("Offline")), (AccountStatus{"Offline", "orange"}));
        QCOMPARE(accountStatus(SyncState::authFailed("Sign in again.")), (AccountStatus{"Sign in again.", "red"}));
        QCOMPARE(accountStatus(SyncState::paused("The disk is full.")), (AccountStatus{"The disk is full.", "orange"}));
    }

    void renameRules() {
        Account a;
        a.id = "A";
        a.displayName = "Ann";
        QCOMPARE(renamed(a, "", "Ann"), std::nullopt);  // nothing changed
        const auto labelled = renamed(a, " Work\t", "Ann");
        QVERIFY(labelled);
        QCOMPARE(labelled->label, std::optional<std::string>("Work"));
        const auto cleared = renamed(a, "", "  ");
        QVERIFY(cleared);
        QCOMPARE(cleared->displayName, std::string("Ann"));  // an empty name keeps the old one
    }

    // A card saves only what the user changed from what it showed: a card made before the
    // account was renamed elsewhere, going because the list was read again, writes nothing
    // back (it used to write its old label, whose reload made the next card write the new
    // one, and so on for ever).
    void aCardSavesOnlyWhatTheUserChanged() {
        Account stored;
        stored.id = "B";
        stored.displayName = "Bob";
        stored.label = "Personal";  // renamed since the card was made
        stored.colorIndex = 1;
        QCOMPARE(edited(stored, {"", "Bob"}, {"", "Bob"}), std::nullopt);
        const auto relabelled = edited(stored, {"", "Bob"}, {"Home", "Bob"});
        QVERIFY(relabelled);
        QCOMPARE(relabelled->label, std::optional<std::string>("Home"));
        QCOMPARE(relabelled->colorIndex, 1);
        const auto renamedOnly = edited(stored, {"", "Bob"}, {"", "Robert"});
        QVERIFY(renamedOnly);
        QCOMPARE(renamedOnly->label, std::optional<std::string>("Personal"));  // not the card's old ""
        QCOMPARE(renamedOnly->displayName, std::string("Robert"));
    }

    void savedClientNeedsBothMembers() {
        QCOMPARE(savedClient(R"({"clientID":"id","clientSecret":"s"})"), (OAuthClient{"id", "s"}));
        QCOMPARE(savedClient(R"({"clientID":"id"})"), OAuthClient{});
        QCOMPARE(savedClient("not json"), OAuthClient{});
        QCOMPARE(savedClient(std::nullopt), OAuthClient{});
    }

    void clientGroupShowsUnlessBothAreBuiltIn() {
        QVERIFY(!AccountsPaneModel({}, bothBuiltIn(true, true)).needsClients());
        QVERIFY(AccountsPaneModel({}, bothBuiltIn(true, false)).needsClients());
        QVERIFY(AccountsPaneModel({}, bothBuiltIn(false, false)).needsClients());
    }

    void clientsRoundTripThroughTheStore() {
        AppModelFixture f;
        auto& model = f.makeModel();
        f.store->setSetting("oauth.client.oauthGoogle", R"({"clientID":"g"})");  // lacks its secret
        AccountsPaneModel pane({}, {});
        pane.setAppModel(&model);
        pane.loadClients();
        drain();
        QCOMPARE(pane.google(), OAuthClient{});
        pane.setGoogleClientID("g-id");
        pane.setGoogleClientSecret("g-secret");
        pane.saveClients();
        QTRY_VERIFY(pane.savedClients());
        QCOMPARE(f.store->setting("oauth.client.oauthGoogle"),
                 std::optional<std::string>(R"({"clientID":"g-id","clientSecret":"g-secret"})"));
        // Empty fields are written as they are.
        QCOMPARE(f.store->setting("oauth.client.oauthMicrosoft"),
                 std::optional<std::string>(R"({"clientID":"","clientSecret":""})"));
        AccountsPaneModel again({}, {});
        again.setAppModel(&model);
        again.loadClients();
        drain();
        QCOMPARE(again.google(), (OAuthClient{"g-id", "g-secret"}));
        QVERIFY(!again.savedClients());
    }

    void cardSavesAndRemovalGoThroughTheStore() {
        AppModelFixture f;
        f.addAccount("A", "ann@example.com", "Ann");
        f.addAccount("B", "bob@example.com", "Bob");
        auto& model = f.makeModel();
        f.reload();
        AccountsPaneModel pane;
        pane.setAppModel(&model);
        QCOMPARE(model.accounts().size(), std::size_t(2));
        QCOMPARE(pane.status("A").value("text").toString(), QString("Connected"));

        pane.saveCard("A", "", "Ann", "", "Ann");  // nothing changed: no store write
        // Two quick saves land in the order they were made.
        pane.saveCard("A", "", "Ann", "Ann", "Ann");
        pane.saveCard("A", "Ann", "Ann", " Work ", "");
        drain();
        auto storedAccount = [&](const std::string& id) -> std::optional<Account> {
            for (const auto& a : f.store->accounts())
                if (a.id == id) return a;
            return std::nullopt;
        };
        // Saving replaces the account's running session, which can take a while on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(storedAccount("A")->label, std::optional<std::string>("Work"), qtHangGuardMs);
        QCOMPARE(storedAccount("A")->displayName, std::string("Ann"));

        pane.remove("B");
        QTRY_COMPARE_WITH_TIMEOUT(model.accounts().size(), std::size_t(1), qtHangGuardMs);
        QCOMPARE(model.accounts().front().id, std::string("A"));
        QVERIFY(!storedAccount("B"));
    }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
