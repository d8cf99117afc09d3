// The start-up load: AI settings read from the store, the first load of the lists, and
// which first-run sheet the window shows.
#include <QtTest>

#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

// Seeds a store and preferences through AppModelFixture, builds the model on them, runs start() to
// its end and checks what the model then holds. The seeding comes first because start() reads the
// stored state as it finds it. In the table-driven tests the columns read by QFETCH are inputs,
// while the ones named in QTEST are expected results. An empty f.service->states() serves as the
// sign that the mail engine has not started yet.
class AppModelStartupTest : public QObject {
    Q_OBJECT
private slots:
    void firstRunSheets_data() {
        QTest::addColumn<bool>("hasAccount");
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<bool>("accountSetup");
        QTest::addColumn<bool>("onboardedAfter");
        // Showing the onboarding sheet does not mark it as done: the preference is still false
        // after the start.
        QTest::newRow("first launch") << false << false << true << false << false;
        // An existing account counts as having been onboarded, so no sheet shows and the start
        // itself turns the preference from false to true.
        QTest::newRow("accounts, preferences reset") << true << false << false << false << true;
        // Without an account but with onboarding done, the user gets the account sheet alone, not
        // the whole introduction again.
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
        // start() reports its end through the callback, so the checks below have to wait for it.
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
        // The \Seen flag makes this the read message of the two, which is why two threads give an
        // unread count of 1.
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
        // Calling back() on an empty list is undefined, so this check must come first. Only the
        // last badge is compared; earlier values may differ.
        QVERIFY(!f.badges.empty());
        QCOMPARE(f.badges.back(), std::optional<std::int64_t>(1));
    }

    // The first lists come from the store alone: the mail engine, whose sign-in and first
    // sync would take the processor from the window while it loads, starts after them.
    void showsTheFirstListsBeforeTheEngineStarts() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        // Enough mail that reading the first lists takes a while.
        std::vector<IMAPFetched> items;
        // Each letter has its own Message-ID and subject, so none are joined into one thread.
        // Dates rise by one second per UID, which makes 20000 the newest.
        for (std::uint32_t uid = 1; uid <= 20000; ++uid) {
            IMAPFetched item;
            item.uid = item.sequence = uid;
            item.internalDate = Date{1'700'000'000.0 + uid};
            item.size = 1000;
            item.header = "Message-ID: <m" + std::to_string(uid) + "@x>\r\nSubject: Letter " + std::to_string(uid) +
                          "\r\nFrom: Ann <ann@example.com>\r\n\r\n";
            items.push_back(std::move(item));
        }
        f.store->insertHeaders(*f.store->folder("A", FolderRole::inbox), items);
        AppModel& model = f.makeModel();
        // Empty until the first list signal, so the comparison below fails both when the engine
        // was already running and when no signal came at all.
        std::optional<bool> engineRanAtFirstList;
        connect(&model, &AppModel::threadsChanged, this, [&] {
            // Only the first signal counts. The reload after the engine's start may signal again,
            // and by then states() is no longer empty.
            if (!engineRanAtFirstList) engineRanAtFirstList = !f.service->states().empty();
        });
        f.await([&](auto done) { model.start(done); });
        QCOMPARE(engineRanAtFirstList, std::optional<bool>(false));
        // Of the 20000 stored letters 300 are listed: the first load is capped, and a change to
        // that cap has to be made here too.
        QCOMPARE(model.threads().size(), 300u);
        // Started once the lists were in; the reload after it brings its state.
        QCOMPARE(f.service->states().size(), 1u);
        QCOMPARE(model.syncStates().size(), 1u);
    }

    // Where the window asks for it, the engine also waits until the first lists are on
    // screen; the start finishes once it has started.
    void theEngineWaitsUntilTheWindowShowsTheLists() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "one@example.com", .subject = "One"});
        std::function<void()> heldStart;
        // Set before makeModel() so that the model is built with the hook. The hook keeps the
        // start function instead of running it, which leaves the test to choose the moment.
        f.adjust = [&heldStart](AppModelEnvironment& environment) {
            environment.afterListsShown = [&heldStart](std::function<void()> start) { heldStart = std::move(start); };
        };
        AppModel& model = f.makeModel();
        bool finished = false;
        // Not wrapped in await(): the callback cannot come until heldStart is called, so waiting
        // here would never end.
        model.start([&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(heldStart != nullptr, nimbra::testing::qtHangGuardMs);
        QCOMPARE(model.threads().size(), 1u);
        // Without this the three checks below could pass merely because queued work had not run
        // yet.
        drain();  // whatever else the start does runs to its end
        QVERIFY(f.service->states().empty());
        QVERIFY(!finished);
        QVERIFY(!model.hasLoaded());

        heldStart();
        QTRY_VERIFY_WITH_TIMEOUT(finished, nimbra::testing::qtHangGuardMs);
        QVERIFY(model.hasLoaded());
        QCOMPARE(f.service->states().size(), 1u);
        QCOMPARE(model.syncStates().size(), 1u);
    }

    void aiSettings_data() {
        QTest::addColumn<QString>("autoTriage");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("autoTriageOn");
        QTest::addColumn<QString>("providerAfter");
        // QString() is null, not just empty, and the test then writes no setting. This row
        // therefore shows the defaults: triage on, provider "nimbra".
        QTest::newRow("unset") << QString() << QString() << true << "nimbra";
        QTest::newRow("off") << "off" << "ownKey" << false << "ownKey";
        // The match is exact, including case: "Off" is not "off", so triage stays on. An unknown
        // provider falls back to "nimbra".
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
        // Converted to QString because QTEST needs the same type as the column it compares with.
        QTEST(QString::fromStdString(rawValue(model.aiProvider())), "providerAfter");
        QCOMPARE(model.aiModel(), std::string("claude-haiku-5-5"));
        QVERIFY(!model.aiConfigured());  // no client for either provider here
    }

    void assistantExistsWhenAClientIsAvailable() {
        AppModelFixture f;
        // Has to be in place before makeModel(), since the start decides from it whether there is
        // an assistant.
        f.client = ClaudeClient("test-key", "claude-haiku-5-5");
        AppModel& model = f.makeModel();
        QSignalSpy assistant(&model, &AppModel::assistantChanged);
        f.await([&](auto done) { model.start(done); });
        QVERIFY(model.aiConfigured());
        model.configureAssistant();  // rebuilding always announces, even unchanged
        // One signal comes from the start and one from the explicit call above.
        QCOMPARE(assistant.count(), 2);
    }

    void installIDIsCreatedOnceAndKept() {
        AppModelFixture f;
        const std::string first = AppModel::installID(*f.prefs);
        QCOMPARE(first.size(), 36u);
        // Equal to its own upper-case form, so the ID holds no lower-case letters; digits and
        // punctuation do not affect this.
        QCOMPARE(QString::fromStdString(first), QString::fromStdString(first).toUpper());
        // A second call on the same preferences must return the stored ID rather than make
        // another.
        QCOMPARE(AppModel::installID(*f.prefs), first);
    }
};

// Supplies main(). The .moc include follows the class because Q_OBJECT is used in a .cpp file, and
// the generated code needs the full class definition.
QTEST_MAIN(AppModelStartupTest)
#include "app_model_startup_test.moc"
