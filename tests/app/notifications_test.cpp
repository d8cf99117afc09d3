// Desktop notifications: what the preferences let through, and the Notify calls that a
// notification service on a private session bus receives.
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/DBusNotifications.h"
#include "prefs/Prefs.h"
#include "shell/Notifier.h"
#include "support/PrivateBus.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// Drives Notifier against two kinds of sink. Four tests hand it a sink that only stores what is
// posted, so ids, order, text and sound can be compared without a bus. One test builds the Notify
// message alone and inspects its arguments, and the last sends through DBusNotifications to a fake
// service and waits for the calls to arrive. Each test gets its own preferences file from init(),
// so a switch turned off in one does not reach the next.
struct RecordingSink : NotificationSink {
    std::vector<DesktopNotification> posted;
    void post(const DesktopNotification& n) override { posted.push_back(n); }
};

// Subject and snippet are derived from the id (1 gives "Subject 1" and "Snippet 1"), so a
// notification's text tells which message it came from.
MessageSummary message(std::int64_t id, std::string name, std::string email, MailCategory category) {
    MessageSummary m;
    m.id = id;
    m.from = Address{std::move(name), std::move(email)};
    m.subject = "Subject " + std::to_string(id);
    m.snippet = "Snippet " + std::to_string(id);
    m.category = category;
    return m;
}

}  // namespace

// Stands in for the desktop's notification service.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Notify fills this by position, so the fields must keep the order of its arguments; the
    // actions list is not kept.
    struct Call {
        QString app;
        uint replaces;
        QString icon, summary, body;
        QVariantMap hints;
        int timeout;
    };
    QList<Call> calls;
    // Starts above zero because a replaces value of 0 means a new notification. The first new call
    // is answered with 100 and leaves 101 here.
    uint next = 100;

public slots:
    // QtDBus finds the slot by its name and argument types, so the actions parameter has to stay
    // in the signature though it is unused. The returned id goes back to the caller as the reply.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int timeout) {
        calls.append({app, replaces, icon, summary, body, hints, timeout});
        // A replacement keeps its id and uses up no new one: replaces 100 is answered with 100,
        // and next stays as it was.
        return replaces ? replaces : next++;
    }
};

class NotificationsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<Prefs> prefs_;
    // Qt Test runs the test functions on one object with one dir_, so this number gives p1.conf,
    // p2.conf and so on. A reused name would bring back settings saved earlier.
    int counter_ = 0;

    Prefs& prefs() { return *prefs_; }

private slots:
    // Qt Test calls this before each test function and each data row, so prefs() is valid in all
    // of them and starts from a file that does not exist yet.
    void init() {
        prefs_ = std::make_unique<Prefs>(
            std::make_unique<QSettings>(dir_.filePath(QStringLiteral("p%1.conf").arg(++counter_)), QSettings::IniFormat));
    }

    // Message 2 is the one in the updates category, so it alone separates the two rows.
    void announceTakesTheFirstThreeAllowed_data() {
        QTest::addColumn<bool>("peopleOnly");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("people only") << true << QStringList{"mail-1", "mail-3"};
        QTest::newRow("everyone") << false << QStringList{"mail-1", "mail-2", "mail-3"};
    }
    void announceTakesTheFirstThreeAllowed() {
        QFETCH(bool, peopleOnly);
        QFETCH(QStringList, ids);
        prefs().setNotifyPeopleOnly(peopleOnly);
        RecordingSink sink;
        Notifier notifier(prefs(), sink, QStringLiteral("app.tandor.Tandor"));
        notifier.announce({message(1, "Ann", "ann@x.org", MailCategory::people),
                           message(2, "Shop", "news@shop.example", MailCategory::updates),
                           message(3, "", "bob@y.org", MailCategory::people)});
        QStringList posted;
        for (const auto& n : sink.posted) posted << n.id;
        // QCOMPARE leaves the test on a mismatch, so front() and back() below are not reached with
        // an empty list. Message 3 is last in both rows, which lets one check on back() serve
        // both.
        QCOMPARE(posted, ids);
        QCOMPARE(sink.posted.front().title, QStringLiteral("Ann"));
        QCOMPARE(sink.posted.front().subtitle, QStringLiteral("Subject 1"));
        QCOMPARE(sink.posted.front().body, QStringLiteral("Snippet 1"));
        QCOMPARE(sink.posted.back().title, QStringLiteral("bob@y.org"));  // no name: the address
    }

    void fiveFromPeopleGiveThreeInOrder() {
        RecordingSink sink;
        Notifier notifier(prefs(), sink, QStringLiteral("app.tandor.Tandor"));
        std::vector<MessageSummary> five;
        // The ids run from 5 down to 1 so that the order given differs from the order by id:
        // keeping the first three gives 5, 4, 3, while sorting would give 1, 2, 3.
        for (int i = 5; i >= 1; --i) five.push_back(message(i, "P", "p@x.org", MailCategory::people));
        notifier.announce(five);
        QCOMPARE(sink.posted.size(), std::size_t(3));
        QCOMPARE(sink.posted[0].id, QStringLiteral("mail-5"));
        QCOMPARE(sink.posted[2].id, QStringLiteral("mail-3"));
    }

    // Every call goes to the same sink, so the one check at the end covers the empty app ID, the
    // empty list and the preference turned off.
    void nothingWhenOffOrWithoutAnAppID() {
        RecordingSink sink;
        Notifier noID(prefs(), sink, QString());
        noID.announce({message(1, "Ann", "ann@x.org", MailCategory::people)});
        noID.note(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("followup-1"));
        Notifier notifier(prefs(), sink, QStringLiteral("app.tandor.Tandor"));
        notifier.announce({});
        // Changed after the notifier was built, so the preference must be read at each call and
        // not once in the constructor.
        prefs().setNotifyEnabled(false);
        notifier.announce({message(1, "Ann", "ann@x.org", MailCategory::people)});
        notifier.note(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("followup-1"));
        QVERIFY(sink.posted.empty());
    }

    void soundFollowsThePreference() {
        RecordingSink sink;
        Notifier notifier(prefs(), sink, QStringLiteral("app.tandor.Tandor"));
        // Nothing has set the sound preference yet, so this note also checks that sound is on by
        // default.
        notifier.note(QStringLiteral("Reminder"), QStringLiteral("No reply yet"), QStringLiteral("followup-7"));
        prefs().setNotifySound(false);
        notifier.note(QStringLiteral("Not sent"), QStringLiteral("Failed"), QStringLiteral("scheduled-2"));
        QCOMPARE(sink.posted.size(), std::size_t(2));
        QVERIFY(sink.posted[0].sound);
        QVERIFY(!sink.posted[1].sound);
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments. A note leaves the subtitle and the last field empty.
        QCOMPARE(sink.posted[1], (DesktopNotification{"scheduled-2", "Not sent", {}, "Failed", false, {}}));
    }

    void notifyCallCarriesEscapedTextAndHints() {
        DesktopNotification n{"mail-9", "Ann <ann@x.org>", "Re: <b>hi</b>", "a & b", true, "email.arrived"};
        QDBusMessage call = DBusNotifications::notifyCall(n, 12, QStringLiteral("app.tandor.Tandor"));
        QCOMPARE(call.service(), QStringLiteral("org.freedesktop.Notifications"));
        QCOMPARE(call.member(), QStringLiteral("Notify"));
        const auto args = call.arguments();
        QCOMPARE(args.size(), 8);
        // The types are compared exactly because they decide the D-Bus signature: uint and int
        // travel as different types, and a service would not match a call with the wrong one.
        const QList<QMetaType> types{QMetaType::fromType<QString>(), QMetaType::fromType<uint>(),
                                     QMetaType::fromType<QString>(), QMetaType::fromType<QString>(),
                                     QMetaType::fromType<QString>(), QMetaType::fromType<QStringList>(),
                                     QMetaType::fromType<QVariantMap>(), QMetaType::fromType<int>()};
        for (int i = 0; i < args.size(); ++i) QCOMPARE(args[i].metaType(), types[i]);
        QCOMPARE(args[1].toUInt(), 12u);
        QCOMPARE(args[3].toString(), QStringLiteral("Ann <ann@x.org>"));  // the summary is plain text
        // Subtitle and body are joined by a newline and escaped, since a notification body may be
        // read as markup.
        QCOMPARE(args[4].toString(), QStringLiteral("Re: &lt;b&gt;hi&lt;/b&gt;\na &amp; b"));
        const auto hints = args[6].toMap();
        QCOMPARE(hints[QStringLiteral("desktop-entry")].toString(), QStringLiteral("app.tandor.Tandor"));
        QCOMPARE(hints[QStringLiteral("sound-name")].toString(), QStringLiteral("message-new-email"));
        n.sound = false;
        QVERIFY(DBusNotifications::notifyCall(n, 0, {}).arguments()[6].toMap()[QStringLiteral("suppress-sound")].toBool());
    }

    void aServiceOnThePrivateBusReceivesAndReplaces() {
        PrivateBus bus;
        if (bus.address().isEmpty()) QSKIP("dbus-daemon is not installed");
        const QString address = bus.address();
        {
            QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("server"));
            QVERIFY(server.isConnected());
            FakeNotificationServer fake;
            // The object is registered before the service name, so whoever finds the name finds
            // the object too. ExportAllSlots is what makes Notify callable over the bus.
            QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                          QDBusConnection::ExportAllSlots));
            QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

            DBusNotifications sink(QDBusConnection::connectToBus(address, QStringLiteral("client")),
                                   QStringLiteral("app.tandor.Tandor"));
            Notifier notifier(prefs(), sink, QStringLiteral("app.tandor.Tandor"));
            notifier.announce({message(1, "Ann", "ann@x.org", MailCategory::people)});
            // Both ends live in this thread, so the call reaches the fake only while the waiting
            // macro runs the event loop.
            QTRY_COMPARE(fake.calls.size(), 1);
            QCOMPARE(fake.calls[0].summary, QStringLiteral("Ann"));
            QCOMPARE(fake.calls[0].body, QStringLiteral("Subject 1\nSnippet 1"));
            QCOMPARE(fake.calls[0].replaces, 0u);
            QCOMPARE(fake.calls[0].timeout, -1);
            // The reply with the server's id has arrived once no call waits for one.
            QTRY_VERIFY(sink.findChildren<QDBusPendingCallWatcher*>().isEmpty());
            // The same message has the same id, "mail-1", so the sink must send the server's first
            // answer, 100, as the id to replace. It can know that number only after the reply,
            // hence the wait before.
            notifier.announce({message(1, "Ann", "ann@x.org", MailCategory::people)});
            QTRY_COMPARE(fake.calls.size(), 2);
            QCOMPARE(fake.calls[1].replaces, 100u);
        }
        // Done after the inner block, when the server handle and the sink are gone: Qt closes a
        // named connection only once no object refers to it.
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
};

QTEST_GUILESS_MAIN(NotificationsTest)
#include "notifications_test.moc"
