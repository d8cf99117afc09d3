// The start-up load: AI settings read from the store, the first load of the lists, and
// which first-run sheet the window shows.
#include <QtTest>

#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

class AppModelStartupTest : public QObject {
    Q_OBJECT
private slots:
    void firstRunSheets_data() {
        QTest::addColumn<bool>("hasAccount");
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<bool>("accountSetup");
        QTest::addColumn<bool>("onboardedAfter");
        QTest::newRow("first launch") << false << false << true << false << false;
        QTest::newRow("accounts, preferences reset") << true << false << false << false << true;
        QTest::newRow("every account removed") << false << true << false << true << true;
        QTest::newRow("usual launch") << true << true << false << false << true;
    }
    void firstRunSheets() {
        QFETCH(bool, hasAccount);
        QFETCH(bool, onboarded);
        AppModelFixture f;
        if (hasAccount) f.addAccount("A", "me@example.com");
        f.prefs->setOnboarded(onboarded);
        AppModel& model = f.makeModel();
        f.await([&](auto done) { model.start(done); });
        QVERIFY(model.hasLoaded());
        QTEST(model.showingOnboarding(), "onboarding");
        QTEST(model.showingAccountSetup(), "accountSetup");
        QTEST(f.prefs->onboarded(), "onboardedAfter");
    }

    void loadsListsAndOutboxBeforeReportingLoaded() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "m1@x", .subject = "Quarterly plan", .flags = {}});
        f.insert(FolderRole::inbox, 2, {.messageID = "m2@x", .subject = "Lunch", .flags = {"\\Seen"}});
        AppModel& model = f.makeModel();
        QSignalSpy loaded(&model, &AppModel::hasLoadedChanged);
        f.await([&](auto done) { model.start(done); });
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(model.accounts().size(), 1u);
        QCOMPARE(model.folders().at("A").size(), 6u);
        QCOMPARE(model.threads().size(), 2u);
        QCOMPARE(model.unreadCounts().at("A"), 1);
        QCOMPARE(model.totalUnread(), 1);
        QVERIFY(!f.badges.empty());
        QCOMPARE(f.badges.back(), std::optional<std::int64_t>(1));
    }

    void aiSettings_data() {
        QTest::addColumn<QString>("autoTriage");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("autoTriageOn");
        QTest::addColumn<QString>("providerAfter");
        QTest::newRow("unset") << QString() << QString() << true << "nimbra";
        QTest::newRow("off") << "off" << "ownKey" << false << "ownKey";
        QTest::newRow("any other text keeps triage on") << "Off" << "other" << true << "nimbra";
    }
    void aiSettings() {
        QFETCH(QString, autoTriage);
        QFETCH(QString, provider);
        AppModelFixture f;
        if (!autoTriage.isNull()) f.store->setSetting("ai.autoTriage", autoTriage.toStdString());
        if (!provider.isNull()) f.store->setSetting("ai.provider", provider.toStdString());
        f.store->setSetting("ai.model", "claude-haiku-5-5");
        AppModel& model = f.makeModel();
        f.await([&](auto done) { model.start(done); });
        QTEST(model.autoTriage(), "autoTriageOn");
        QTEST(QString::fromStdString(rawValue(model.aiProvider())), "providerAfter");
        QCOMPARE(model.aiModel(), std::string("claude-haiku-5-5"));
        QVERIFY(!model.aiConfigured());  // no client for either provider here
    }

    void assistantExistsWhenAClientIsAvailable() {
        AppModelFixture f;
        f.client = ClaudeClient("test-key", "claude-haiku-5-5");
        AppModel& model = f.makeModel();
        QSignalSpy assistant(&model, &AppModel::assistantChanged);
        f.await([&](auto done) { model.start(done); });
        QVERIFY(model.aiConfigured());
        model.configureAssistant();  // rebuilding always announces, even unchanged
        QCOMPARE(assistant.count(), 2);
    }

    void installIDIsCreatedOnceAndKept() {
        AppModelFixture f;
        const std::string first = AppModel::installID(*f.prefs);
        QCOMPARE(first.size(), 36u);
        QCOMPARE(QString::fromStdString(first), QString::fromStdString(first).toUpper());
        QCOMPARE(AppModel::installID(*f.prefs), first);
    }
};

QTEST_MAIN(AppModelStartupTest)
#include "app_model_startup_test.moc"
