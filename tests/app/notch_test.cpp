// The notch panel's center over a real model and store, on the test's clock: which new
// mail it takes and which it leaves to the system notifications, which message it shows,
// when it hides (hover, typed reply, actions, a show during the exit), the brief, the body
// that refines the card, the actions; and the panel's window drawn headless.
#include <QQuickItem>
#include <QQuickView>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "model/AppModelEnvironment.h"
#include "notch/NotchCenter.h"
#include "notch/NotchPanel.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"

// Drives a notch center by hand: each test starts from a fresh fixture with three inbox messages,
// calls the center as the model or the card would, and moves the fixture's clock to reach its
// timeouts. The center's effects come back through callbacks that bump counters, so most tests
// need no window. Body reads and mailbox changes finish only after a drain, while clock advances
// cover the card's hide and exit delays. The last test connects a real panel to the center and
// checks the items in its QML scene by object name.
Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// Collects the item tree anew on each call, so items created since the last lookup are found. It
// returns null for an unknown name and the callers use the result directly, so the object names
// here and in the QML must change together.
QQuickItem* named(QQuickView* view, const QString& name) {
    std::vector<QQuickItem*> all;
    collect(view->rootObject(), all);
    for (QQuickItem* item : all)
        if (item->objectName() == name) return item;
    return nullptr;
}

}  // namespace

// The fixture owns the model that model_ points to, and the center works on that model and on the
// fixture's clock. The fixture is therefore declared before the center and outlives it.
class NotchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppModelFixture> f_;
    AppModel* model_ = nullptr;
    std::unique_ptr<NotchCenter> center_;
    // Bumped by the callbacks that makeCenter installs. The panel test builds its own environment,
    // so these stay untouched there.
    int presented_ = 0, orderedOut_ = 0, raised_ = 0, sounds_ = 0;
    QStringList copied_;
    MessageSummary dana_, login_, shop_;

    // Replaces the center with a new one that has no card, reply or notice. The preferences are
    // not part of the environment: they come with the model passed to each show, while quiet is
    // fixed here for the center's lifetime.
    void makeCenter(bool quiet = false) {
        NotchEnvironment environment;
        environment.clock = f_->time;
        environment.quiet = quiet;
        environment.present = [this] { ++presented_; };
        environment.orderOut = [this] { ++orderedOut_; };
        environment.bringMainToFront = [this] { ++raised_; };
        environment.copy = [this](const QString& text) { copied_ << text; };
        environment.playSound = [this] { ++sounds_; };
        center_ = std::make_unique<NotchCenter>(std::move(environment));
    }
    // An empty card name is how the center says nothing is up. It turns empty when the exit
    // starts, which is before the panel is ordered out.
    bool showing() const { return !center_->card().isEmpty(); }

private slots:
    // The Quick Controls style has to be chosen before any QML that uses the controls is loaded,
    // so it is set once ahead of all tests.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void init() {
        presented_ = orderedOut_ = raised_ = sounds_ = 0;
        copied_.clear();
        f_ = std::make_unique<AppModelFixture>();
        f_->addAccount("A", "me@example.com");
        const double now = AppModelFixture::start;
        // The three messages are 60, 30 and 10 seconds older than the clock's start, so among them
        // the shop mail is the newest and Dana's the oldest.
        dana_ = f_->insert(FolderRole::inbox, 1, mailFrom("1@x", "Quarterly numbers", "Dana Lee <dana@example.com>", now - 60));
        login_ = f_->insert(FolderRole::inbox, 2, mailFrom("2@x", "Your verification code is 482913", "no-reply@service.example", now - 30));
        // The category is set on the local summary after the insert. It is what the center sees
        // when a test passes this summary to show.
        login_.category = MailCategory::updates;
        shop_ = f_->insert(FolderRole::inbox, 3, mailFrom("3@x", "Weekly deals", "deals@shop.example", now - 10));
        shop_.category = MailCategory::updates;
        model_ = &f_->makeModel();
        f_->reload();
        makeCenter();
    }
    void cleanup() {
        // The center goes first because it still refers to the model and clock that the fixture
        // holds.
        center_.reset();
        f_.reset();
    }

    void whatItTakes_data() {
        QTest::addColumn<bool>("notifyEnabled");
        QTest::addColumn<bool>("notchEnabled");
        QTest::addColumn<bool>("peopleOnly");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QList<int>>("taken");  // indexes into {dana, login, shop}
        // Dana's mail counts as from a person. The login mail is in updates but is let through for
        // the code in its subject, and the shop mail, in updates without a code, is left out.
        QTest::newRow("people only: updates only with a code") << true << true << true << false << false << QList<int>{0, 1};
        QTest::newRow("everyone") << true << true << false << false << false << QList<int>{0, 1, 2};
        QTest::newRow("notch off") << true << false << true << false << false << QList<int>{};
        QTest::newRow("notifications off") << false << true << true << false << false << QList<int>{};
        QTest::newRow("development run") << true << true << true << true << false << QList<int>{};
        // Force overrides both switches, the people filter and quiet at once, so even the shop
        // mail is taken.
        QTest::newRow("forced past everything") << false << false << true << true << true << QList<int>{0, 1, 2};
    }
    void whatItTakes() {
        QFETCH(bool, notifyEnabled);
        QFETCH(bool, notchEnabled);
        QFETCH(bool, peopleOnly);
        QFETCH(bool, quiet);
        QFETCH(bool, force);
        QFETCH(QList<int>, taken);
        f_->prefs->setNotifyEnabled(notifyEnabled);
        f_->prefs->setNotchEnabled(notchEnabled);
        f_->prefs->setNotifyPeopleOnly(peopleOnly);
        // Sound is on in every row, so a silent row is silent because nothing was taken or the
        // show was forced, not because of this preference.
        f_->prefs->setNotifySound(true);
        makeCenter(quiet);
        const std::vector<MessageSummary> all{dana_, login_, shop_};
        std::set<std::int64_t> expected;
        for (int i : taken) expected.insert(all[static_cast<std::size_t>(i)].id);
        // The returned ids are the messages the panel took over; the ones missing from the set are
        // left to the system notifications. For the row {0, 1} that means the ids of Dana's and
        // the login mail, without the shop's.
        QCOMPARE(center_->show(all, *model_, force), expected);
        QCOMPARE(showing(), !taken.isEmpty());
        // One presentation for the whole batch, however many messages were taken.
        QCOMPARE(presented_, taken.isEmpty() ? 0 : 1);
        QCOMPARE(sounds_, !taken.isEmpty() && !force ? 1 : 0);  // never a sound when forced
        // An empty batch takes nothing, even when forced.
        QVERIFY(center_->show({}, *model_, force).empty());
    }

    void theNewestIsShownWithTheRestCounted() {
        MessageSummary a = dana_, b = login_, c = dana_;
        a.date = Date{100};
        b.date = Date{105};
        // c starts as a copy of Dana's summary, so it needs an id of its own; otherwise the set of
        // taken ids would hold two entries instead of three.
        c.id = 99;
        c.date = Date{105};
        const auto ids = center_->show({a, b, c}, *model_, false);
        QCOMPARE(ids, (std::set<std::int64_t>{a.id, b.id, c.id}));
        QCOMPARE(center_->message()->id, b.id);  // the earliest of the equal newest
        // Three were taken and one is on the card, which leaves two to count.
        QCOMPARE(center_->extra(), 2);
        QCOMPARE(center_->code(), std::optional<std::string>("482913"));
        QCOMPARE(center_->card(), QStringLiteral("message"));
    }

    void messageHidesAfterEightSecondsThenLeaves() {
        center_->show({dana_}, *model_, false);
        // The hide falls at 8 seconds: 7.9 is just short of it and the next 0.1 reaches it. The
        // exit then takes up to 0.3 more before the panel is ordered out.
        f_->time->advance(7.9);
        QVERIFY(showing());
        f_->time->advance(0.1);
        QVERIFY(!showing());
        QCOMPARE(orderedOut_, 0);  // the card's exit plays first
        f_->time->advance(0.3);
        QCOMPARE(orderedOut_, 1);
    }

    void hoverAndReplyKeepTheCard() {
        center_->show({dana_}, *model_, false);
        center_->hover(true);
        QVERIFY(center_->expanded());
        // Far beyond the 8 seconds, which shows that the pointer holds the card rather than
        // extending its time once.
        f_->time->advance(30);
        QVERIFY(showing());
        center_->hover(false);
        QVERIFY(center_->expanded());  // leaving does not collapse
        // Leaving starts a shorter countdown of 2.5 seconds, tested at 2.4 and then at 2.5.
        f_->time->advance(2.4);
        QVERIFY(showing());
        f_->time->advance(0.1);
        QVERIFY(!showing());

        center_->show({dana_}, *model_, false);
        center_->hover(true);
        // A typed reply holds the card without the pointer, so 60 seconds pass with no hide.
        // Clearing the text lets the countdown run again, and the card is gone within 3 seconds.
        center_->setReply("On it");
        center_->hover(false);
        f_->time->advance(60);
        QVERIFY(showing());
        center_->setReply("");
        f_->time->advance(3);
        QVERIFY(!showing());
    }

    void aNewShowReplacesTheCardAndItsReply() {
        center_->show({dana_}, *model_, false);
        center_->hover(true);
        center_->setReply("typing");
        center_->hover(false);
        f_->time->advance(5);
        // The old reply has to be dropped along with the old card, because a leftover text would
        // keep the new one from ever hiding. This show comes 5 seconds into the test, so the card
        // still being up 7.9 seconds later also proves that no earlier countdown survived.
        center_->show({login_}, *model_, true);
        QCOMPARE(center_->message()->id, login_.id);
        QCOMPARE(center_->replyValue(), std::string());
        QVERIFY(!center_->expanded());
        f_->time->advance(7.9);
        QVERIFY(showing());  // the timer restarted at 8 s
        f_->time->advance(0.1);
        QVERIFY(!showing());
    }

    void aShowDuringTheExitKeepsThePanel() {
        center_->show({dana_}, *model_, false);
        center_->dismiss();
        // The dismissal has a 0.3 second exit pending and this stops inside it. The next show must
        // cancel the pending order-out, or the panel would vanish under the new card; the one
        // second advance below passes that moment and stays short of the new card's 8 seconds.
        f_->time->advance(0.1);
        center_->show({login_}, *model_, true);
        f_->time->advance(1);
        QCOMPARE(orderedOut_, 0);
        QVERIFY(showing());
    }

    void theBriefWaitsForNoMessage() {
        center_->show({dana_}, *model_, false);
        // A brief offered while a message is up is dropped, not queued: it is absent now and does
        // not appear after the dismissal either.
        center_->showBrief("- one\n- two", *model_);
        QVERIFY(!center_->brief());
        center_->dismiss();
        QVERIFY(!center_->brief());
        center_->showBrief("- one\n- two", *model_);
        QCOMPARE(center_->card(), QStringLiteral("brief"));
        QVERIFY(center_->briefHtml().contains(QStringLiteral("two")));
        // A message hides the brief; the brief stays underneath until the dismissal.
        center_->show({dana_}, *model_, false);
        // The message takes precedence in card() while brief() still holds its text. One dismissal
        // clears both, so the brief does not come back.
        QCOMPARE(center_->card(), QStringLiteral("message"));
        QVERIFY(center_->brief());
        center_->dismiss();
        QVERIFY(!center_->brief());
        // A runaway brief: the card renders its start only (it shows a few lines).
        std::string runaway;
        for (int i = 0; runaway.size() < 1'000'000; ++i) runaway += "- line " + std::to_string(i) + " of a runaway brief\n";
        center_->showBrief(runaway, *model_);
        QVERIFY(center_->briefHtml().contains(QStringLiteral("line 0 of a runaway brief")));
        QVERIFY2(center_->briefHtml().size() < 20'000, qPrintable(QString::number(center_->briefHtml().size())));
        center_->dismiss();
        center_->showBrief("text", *model_);
        // The brief stays for 10 seconds, two longer than a message.
        f_->time->advance(9.9);
        QVERIFY(showing());
        f_->time->advance(0.1);
        QVERIFY(!showing());
        // Quiet or switched off: nothing.
        f_->prefs->setNotchEnabled(false);
        // The preference was changed without making a new center, so it must be read at the time
        // of the call.
        center_->showBrief("text", *model_);
        QVERIFY(!showing());
    }

    void theBodyRefinesTheCurrentCardOnly() {
        f_->saveBody(dana_, "Subject: Quarterly numbers\r\nFrom: dana@example.com\r\n",
                     "\r\n  Numbers are in. Your verification code is 777123.\r\n");
        // This body carries a different code from the subject on purpose, so that the test can
        // tell which of the two the card uses.
        f_->saveBody(login_, "Subject: x\r\nFrom: no-reply@service.example\r\n", "Your verification code is 999999");
        // The login card keeps the code of its subject even though the body holds another.
        center_->show({login_}, *model_, true);
        // The body is read asynchronously after show returns; the drain lets the read finish and
        // its result reach the card.
        drain();
        QCOMPARE(center_->code(), std::optional<std::string>("482913"));
        QCOMPARE(center_->previewValue(), std::string("Your verification code is 999999"));
        // A code only in the body appears once the body is read; the preview is trimmed.
        center_->show({dana_}, *model_, true);
        // Checked before the drain: the subject has no code, so there is none until the body has
        // been read.
        QVERIFY(!center_->code());
        drain();
        QCOMPARE(center_->code(), std::optional<std::string>("777123"));
        QCOMPARE(center_->previewValue(), std::string("Numbers are in. Your verification code is 777123."));
        // A body that arrives after a newer show changes nothing.
        center_->show({dana_}, *model_, true);
        // Both reads are now outstanding. When Dana's body lands, the card belongs to the login
        // mail, so its 777123 must not replace 482913.
        center_->show({login_}, *model_, true);
        drain();
        QCOMPARE(center_->code(), std::optional<std::string>("482913"));
        // A body that cannot be had (no stored copy, no server) leaves the snippet.
        MessageSummary shop = shop_;
        shop.snippet = "Deals inside";
        center_->show({shop}, *model_, true);
        drain();
        QCOMPARE(center_->previewValue(), std::string("Deals inside"));
    }

    void archiveConfirmsAndLeavesEvenUnderThePointer() {
        center_->show({dana_}, *model_, false);
        // A hover would normally hold the card open. The notice has to override that and collapse
        // the card, since the message it belonged to is gone from the inbox.
        center_->hover(true);
        center_->archive();
        QCOMPARE(center_->notice(), std::optional<std::string>("Archived"));
        QCOMPARE(center_->card(), QStringLiteral("notice"));
        QVERIFY(!center_->expanded());
        drain();
        // The thread list is read again once the archive has gone through, so the check below sees
        // the stored result.
        f_->reload();
        QVERIFY(std::none_of(model_->threads().begin(), model_->threads().end(),
                             [&](const ThreadSummary& t) { return t.threadKey == dana_.threadKey; }));
        // A notice has a shorter life than a message: it is gone after 1.4 seconds although the
        // pointer never left.
        f_->time->advance(1.4);
        QVERIFY(!showing());
    }

    void markReadAndCopyCode() {
        center_->show({login_}, *model_, true);
        center_->copyCode();
        QCOMPARE(copied_, QStringList{QStringLiteral("482913")});
        QCOMPARE(center_->notice(), std::optional<std::string>("Code 482913 copied"));
        drain();
        // Copying the code also marks the thread as read, without a separate call to markRead.
        QCOMPARE(f_->store->thread("A", login_.threadKey)->unreadCount, 0);

        center_->show({dana_}, *model_, true);
        center_->copyCode();  // no code: nothing
        QVERIFY(!center_->notice());
        center_->markRead(false);
        QCOMPARE(center_->notice(), std::optional<std::string>("Marked as read"));
        drain();
        QCOMPARE(f_->store->thread("A", dana_.threadKey)->unreadCount, 0);
    }

    void replyNeedsText() {
        center_->show({dana_}, *model_, true);
        // Whitespace alone counts as no text, so the send is ignored: no notice appears.
        center_->setReply("  \n ");
        center_->sendReply();
        QVERIFY(!center_->notice());
        center_->setReply(" Thanks! ");
        center_->sendReply();
        QCOMPARE(center_->notice(), std::optional<std::string>("Reply sent to Dana Lee"));
        QCOMPARE(center_->replyValue(), std::string());
        // The notice is shown and the field cleared while the message is still waiting in the
        // model's send queue, so the confirmation does not wait for delivery.
        QVERIFY(model_->hasPendingSends());
    }

    // A sender with a name and no address (a bounce) gets no reply field and no reply.
    void noReplyToASenderWithoutAnAddress() {
        center_->show({dana_}, *model_, true);
        QVERIFY(center_->canReply());
        const auto bounce = f_->insert(FolderRole::inbox, 4,
                                       mailFrom("4@x", "Undelivered Mail", "MAILER DAEMON <>", AppModelFixture::start));
        // A new center, so that nothing from Dana's card above can affect the checks on the
        // bounce.
        makeCenter();
        center_->show({bounce}, *model_, true);
        QCOMPARE(center_->senderName(), QStringLiteral("MAILER DAEMON"));
        QVERIFY(!center_->canReply());
        // The reply is set and sent from code, past the hidden field: sendReply must itself refuse
        // a sender without an address, and neither a notice nor a queued message may result.
        center_->setReply("Thanks");
        center_->sendReply();
        QVERIFY(!center_->notice());
        QVERIFY(!model_->hasPendingSends());
    }

    void openShowsTheThreadInTheWindow() {
        // Starts from a filtered list so that the test can see open() clear the filter, which the
        // empty optional below stands for.
        model_->setAccountFilter("A");
        drain();
        center_->show({dana_}, *model_, true);
        center_->open();
        drain();
        QVERIFY(!showing());
        QCOMPARE(raised_, 1);
        QCOMPARE(model_->accountFilter(), std::optional<std::string>());
        QCOMPARE(model_->selectedThread()->threadKey, dana_.threadKey);
        // A conversation that is gone keeps the card up.
        MessageSummary gone = dana_;
        // No thread has this key, so open() finds nothing to select and leaves the card where it
        // is.
        gone.threadKey = "nothing-here";
        center_->show({gone}, *model_, true);
        center_->open();
        drain();
        QVERIFY(showing());
        // Opening the brief hides whatever card is up, here still the message, and opens the
        // assistant in the model.
        center_->openBrief();
        QVERIFY(!showing());
        QVERIFY(model_->assistantOpen());
    }

    void theModelOffersNewMailToTheApplicationsPanel() {
        AppModelEnvironment environment;
        auto model = std::make_shared<QPointer<AppModel>>();
        // Fills in the environment's notch callbacks. They look the model up through the shared
        // pointer at each call, so they can be installed before a model exists and take nothing
        // until it is set.
        connectNotch(environment, model);
        QVERIFY(environment.notchShow({dana_}).empty());  // no model yet: nothing taken
        *model = model_;
        // Goes through the normal, unforced filter: the shop mail is not among the ids taken.
        QCOMPARE(environment.notchShow({dana_, shop_}), std::set<std::int64_t>{dana_.id});
        QCOMPARE(NotchCenter::shared().message()->id, dana_.id);
        // The shared center outlives this test and its model, so each card put on it is dismissed
        // before going on.
        NotchCenter::shared().dismiss();
        environment.notchShowBrief("Today: nothing urgent.");
        QCOMPARE(NotchCenter::shared().card(), QStringLiteral("brief"));
        NotchCenter::shared().dismiss();
        *model = nullptr;
    }

    void panelFrameHangsFromTheAvailableTop() {
        // The 520 by 360 panel is centered and hangs 6 pixels below the available top: x is (1920
        // - 520) / 2 = 700 and y is 32 + 6 = 38. The second screen starts at 1920, so x is 1920 +
        // (1280 - 520) / 2 = 2300.
        QCOMPARE(NotchPanel::frame(QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)), QRect(700, 38, 520, 360));
        QCOMPARE(NotchPanel::frame(QRect(1920, 0, 1280, 800), QRect(1920, 0, 1280, 800)), QRect(2300, 6, 520, 360));
    }

    void panelDrawsTheCard() {
        NotchPanel* panel = nullptr;
        NotchEnvironment environment;
        environment.clock = f_->time;
        // The center is needed to build the panel and the callbacks need the panel, so they
        // capture the pointer by reference. It is filled in below, before the first show can call
        // them.
        environment.present = [&] { panel->present(); };
        environment.orderOut = [&] { panel->orderOut(); };
        center_ = std::make_unique<NotchCenter>(std::move(environment));
        NotchPanel owned(*center_);
        panel = &owned;

        MessageSummary hostile = dana_;
        hostile.subject = "<b>Win</b> now";
        // With no display name the card has to fall back to the address, as the sender and reply
        // placeholder checks below expect.
        hostile.from = Address{"", "prize@spam.example"};
        center_->show({hostile, login_}, *model_, true);
        QQuickView* view = panel->window();
        QVERIFY(view && view->rootObject());
        QVERIFY(QTest::qWaitForWindowExposed(view, nimbra::testing::qtHangGuardMs));
        QCOMPARE(view->size(), QSize(520, 360));
        QVERIFY(view->flags().testFlag(Qt::WindowStaysOnTopHint));
        // The newest is the login message with its code chip and no close button.
        QCOMPARE(named(view, "notchCode")->isVisible(), true);
        QCOMPARE(named(view, "notchClose")->isVisible(), false);
        QCOMPARE(named(view, "notchMore")->property("text").toString(), QStringLiteral("+1 more"));
        QCOMPARE(named(view, "notchCard")->width(), 400.0);

        // Shown alone, so there is nothing to count and the label for further messages hides.
        // Without a code the chip gives way to the close button.
        center_->show({hostile}, *model_, true);
        QCOMPARE(named(view, "notchSender")->property("text").toString(), QStringLiteral("prize@spam.example"));
        QCOMPARE(named(view, "notchSubject")->property("text").toString(), QStringLiteral("<b>Win</b> now"));
        QCOMPARE(named(view, "notchSubject")->property("textFormat").toInt(), 0);  // plain text
        QVERIFY(!named(view, "notchMore")->isVisible());
        QVERIFY(named(view, "notchClose")->isVisible());
        center_->hover(true);
        // The width is polled because the card may need time to grow from 400 to its expanded 460.
        // That runs in real time, not on the test's clock.
        QTRY_COMPARE(named(view, "notchCard")->width(), 460.0);
        QCOMPARE(named(view, "notchReply")->property("placeholderText").toString(),
                 QStringLiteral("Reply to prize@spam.example\u2026"));
        QVERIFY(!named(view, "notchSend")->isVisible());
        center_->setReply("ok");
        QVERIFY(named(view, "notchSend")->isVisible());
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR");
        // Screenshots are written only when the variable names a folder; otherwise the extra waits
        // are skipped too.
        if (!folder.isEmpty()) {
            QTest::qWait(300);  // the symbols draw a frame later
            view->grabWindow().save(folder + QStringLiteral("/notch-panel.png"));
        }

        center_->archive();
        QCOMPARE(named(view, "notchNotice")->property("text").toString(), QStringLiteral("Archived"));
        QVERIFY(named(view, "notchNotice")->isVisible());
        // Two seconds cover the notice's 1.4 and the exit's 0.3, after which the order-out
        // callback must have hidden the window.
        f_->time->advance(2);
        QVERIFY(!view->isVisible());
        drain();

        // The brief's text is styled by the app; markup in it stays text.
        center_->showBrief("# Today\n- <b>Pay</b> the *rent*", *model_);
        QVERIFY(view->isVisible());
        QVERIFY(!named(view, "notchBriefText")->isVisible());
        // The brief's text is shown only while the card is expanded, so it is hovered before the
        // text is examined.
        center_->hover(true);
        QQuickItem* brief = named(view, "notchBriefText");
        QVERIFY(brief->isVisible());
        // The brief is rendered as rich text, so angle brackets from its source have to arrive
        // escaped or they would act as tags.
        QVERIFY(brief->property("text").toString().contains(QStringLiteral("&lt;b&gt;Pay&lt;/b&gt;")));
        if (!folder.isEmpty()) {
            QTest::qWait(300);
            view->grabWindow().save(folder + QStringLiteral("/notch-brief.png"));
        }
    }
};

QTEST_MAIN(NotchTest)
#include "notch_test.moc"
