// Two-finger swipes on thread rows: the action vocabulary, how far a row follows the
// fingers, when a gesture is a swipe rather than a scroll, what a release does, and that a
// finished swipe or a button runs the action through the app model.
#include <QtTest>

#include "list/SwipeActions.h"
#include "list/SwipeGesture.h"
#include "list/SwipeTracker.h"
#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;
using Phase = ScrollInput::Phase;

namespace {

// The right-hand list comes first, then the left. In each, the first action is the one a long
// swipe runs, so 201 runs read and -250 runs archive.
const SwipeActionLists twoEachSide{{SwipeAction::read, SwipeAction::star}, {SwipeAction::archive, SwipeAction::trash}};

// Deltas are the movement of this one event, not a running total: a swipe's length is the sum of
// its changed events. The pointer position stays where the gesture began, since the fingers move
// and the pointer does not.
ScrollInput at(Phase phase, double x, double y, double dx = 0, double dy = 0) {
    ScrollInput input;
    input.phase = phase;
    input.x = x;
    input.y = y;
    input.deltaX = dx;
    input.deltaY = dy;
    input.inverted = true;  // natural scrolling: the row follows the fingers' deltas
    return input;
}

// A gesture with two rows stacked 36 points high, 400 wide.
struct Rows {
    // Frames are x, y, width, height, so r1 covers y 0 to 36 and r2 covers 36 to 72. The tests aim
    // by y alone: 10 lands on r1, 50 on r2, and 90 on neither.
    Rows() {
        gesture.setFrame("r1", {0, 0, 400, 36});
        gesture.setFrame("r2", {0, 36, 400, 36});
    }
    // Swipes horizontally over a row by `distance` in steps, without releasing.
    void drag(double y, double distance, const SwipeActionLists& lists = twoEachSide) {
        gesture.handle(at(Phase::began, 100, y), lists);
        const int steps = 10;
        // The division is in doubles, so 300 becomes ten events of 30 and -80 ten of -8.
        for (int i = 0; i < steps; ++i) gesture.handle(at(Phase::changed, 100, y, distance / steps, 0), lists);
    }
    SwipeGesture gesture;
};

}  // namespace

// Qt Test runs the private slots in order of declaration, but each builds its own rows or fixture,
// so none depends on what another left behind. A slot ending in _data is not a test itself; it
// fills the table for the slot it is named after.
class SwipeActionsTest : public QObject {
    Q_OBJECT
private slots:
    void vocabulary() {
        QCOMPARE(fromRawValue<SwipeAction>("snooze"), std::optional(SwipeAction::snooze));
        QVERIFY(!fromRawValue<SwipeAction>(""));
        // "Delete" is the label of the trash action, checked below, and not a raw value: labels
        // cannot be read back as actions.
        QVERIFY(!fromRawValue<SwipeAction>("delete"));
        ThreadSummary unread;
        unread.unreadCount = 2;
        ThreadSummary read;
        read.flagged = true;
        // A label says what the action would do to this thread, so the same read action offers
        // "Read" for two unread messages and "Unread" for none. The picker has no thread to go by
        // and names both.
        QCOMPARE(label(SwipeAction::read, unread), std::string("Read"));
        QCOMPARE(icon(SwipeAction::read, unread), std::string("envelope.open.fill"));
        QCOMPARE(label(SwipeAction::read, read), std::string("Unread"));
        QCOMPARE(icon(SwipeAction::read, read), std::string("envelope.badge.fill"));
        QCOMPARE(label(SwipeAction::star, read), std::string("Unstar"));
        QCOMPARE(icon(SwipeAction::star, read), std::string("star.slash.fill"));
        QCOMPARE(label(SwipeAction::trash, read), std::string("Delete"));
        QCOMPARE(pickerTitle(SwipeAction::read), std::string("Read / Unread"));
        QCOMPARE(color(SwipeAction::archive), QColor::fromRgbF(0.49f, 0.38f, 0.96f));
        // An action of none takes no place in its list. Star, given second here, therefore moves
        // up to be the first and only action on the right.
        const auto lists = swipeActionLists(SwipeAction::none, SwipeAction::star, SwipeAction::none, SwipeAction::none);
        QCOMPARE(lists.right, std::vector<SwipeAction>{SwipeAction::star});
        QVERIFY(lists.left.empty());
    }

    void offsetsAreDampedAndBlockedWithoutActions() {
        // Short distances pass unchanged and long ones are held back equally on both sides. The
        // damped 268 is still past 200, so a long drag can still run its action.
        QCOMPARE(swipeOffset(300, twoEachSide), 268.0);
        QCOMPARE(swipeOffset(-300, twoEachSide), -268.0);
        QCOMPARE(swipeOffset(120, twoEachSide), 120.0);
        // The sign of the distance picks the side, and a side without actions holds the row at 0.
        const SwipeActionLists rightOnly{{SwipeAction::read}, {}};
        QCOMPARE(swipeOffset(-120, rightOnly), 0.0);
        QCOMPARE(swipeOffset(120, SwipeActionLists{}), 0.0);
    }

    // The offsets are the row's own at release, after damping. An open row rests at one slot per
    // button plus 8: 84 + 8 = 92 for one action, 2 * 84 + 8 = 176 for two.
    void releases_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("rightCount");
        QTest::addColumn<int>("action");  // -1: none
        QTest::addColumn<double>("rest");
        QTest::newRow("past the run distance") << 201.0 << 2 << int(SwipeAction::read) << 0.0;
        // Both limits are exclusive: an action runs only past 200, and a row stays open only past
        // 44.
        QTest::newRow("exactly 200 opens") << 200.0 << 2 << -1 << 176.0;
        QTest::newRow("open with one action") << 100.0 << 1 << -1 << 92.0;
        QTest::newRow("exactly 44 closes") << 44.0 << 2 << -1 << 0.0;
        QTest::newRow("left past the run distance") << -250.0 << 2 << int(SwipeAction::archive) << 0.0;
        QTest::newRow("left open") << -60.0 << 2 << -1 << -176.0;
    }
    void releases() {
        QFETCH(double, offset);
        QFETCH(int, rightCount);
        QFETCH(int, action);
        QFETCH(double, rest);
        SwipeActionLists lists = twoEachSide;
        // Shrinking drops actions from the end, so read stays the first one. The left list keeps
        // both actions in every row of the table.
        lists.right.resize(std::size_t(rightCount));
        const SwipeRelease release = swipeRelease(offset, lists);
        QCOMPARE(release.action ? int(*release.action) : -1, action);
        QCOMPARE(release.restOffset, rest);
    }

    void horizontalDragMovesTheRowUnderTheFingers() {
        Rows rows;
        rows.drag(50, 300);
        // Ten steps of 30 show the same 268 that swipeOffset gives for 300: damping applies to the
        // whole distance, not to each step.
        QCOMPARE(rows.gesture.offset("r2"), 268.0);
        QCOMPARE(rows.gesture.offset("r1"), 0.0);
        const auto end = rows.gesture.handle(at(Phase::ended, 100, 50), twoEachSide);
        QVERIFY(end.consumed);
        QCOMPARE(end.finished, std::optional<std::string>("r2"));
    }

    void verticalGestureIsLeftToTheList() {
        Rows rows;
        rows.gesture.handle(at(Phase::began, 100, 10), twoEachSide);
        QVERIFY(!rows.gesture.handle(at(Phase::changed, 100, 10, 0, 11), twoEachSide).consumed);
        QVERIFY(!rows.gesture.active());  // released to scrolling for the rest of the gesture
        // Even a clear sideways move of 50 is no longer taken, because the choice between swipe
        // and scroll is made once per gesture.
        QVERIFY(!rows.gesture.handle(at(Phase::changed, 100, 10, 50, 0), twoEachSide).consumed);
        QCOMPARE(rows.gesture.offset("r1"), 0.0);
        QVERIFY(!rows.gesture.handle(at(Phase::ended, 100, 10), twoEachSide).finished);
    }

    void gestureBetweenRowsMovesNothing() {
        Rows rows;
        rows.drag(90, 200);  // below both rows
        // A row that never moved also reads as offset 0.0, so the empty collection is the stricter
        // check: no row was touched at all.
        QVERIFY(rows.gesture.offsets().empty());
    }

    void wheelAndMomentumEvents() {
        Rows rows;
        ScrollInput wheel = at(Phase::began, 100, 10);
        wheel.precise = false;
        rows.gesture.handle(wheel, twoEachSide);
        QVERIFY(!rows.gesture.active());
        rows.drag(10, 120);
        rows.gesture.handle(at(Phase::ended, 100, 10), twoEachSide);
        ScrollInput momentum = at(Phase::none, 100, 10, 30, 0);
        momentum.momentum = true;
        QVERIFY(rows.gesture.handle(momentum, twoEachSide).consumed);  // a flick's inertia never scrolls
        // A new gesture, here below both rows, ends the hold on the old flick's inertia, so the
        // same event now goes to the list.
        rows.gesture.handle(at(Phase::began, 100, 200), twoEachSide);
        QVERIFY(!rows.gesture.handle(momentum, twoEachSide).consumed);
    }

    void lockingOneRowClosesTheOthers() {
        Rows rows;
        rows.gesture.setOffset("r1", 176);
        rows.drag(50, -80);
        // The open row closes while the other is still being dragged, without waiting for a
        // release.
        QCOMPARE(rows.gesture.offset("r1"), 0.0);
        QCOMPARE(rows.gesture.offset("r2"), -80.0);
    }

    void anOpenRowContinuesFromItsOffset() {
        Rows rows;
        rows.gesture.setOffset("r1", 176);
        rows.drag(10, -140);
        // 176 - 140 = 36, which is under 44, so letting go here closes the row and runs nothing.
        QCOMPARE(rows.gesture.offset("r1"), 36.0);
        QCOMPARE(swipeRelease(rows.gesture.offset("r1"), twoEachSide), SwipeRelease{});
    }

    // The tracker over a real model: a long swipe archives, a short one leaves the row open,
    // and a button runs its action.
    void trackerRunsActionsThroughTheModel() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        // The dates fix the order the checks below rely on: the newer "First" is at index 0,
        // "Second" at 1.
        const auto first = f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "First", .date = 1'699'000'000, .flags = {}});
        const auto second = f.insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "Second", .date = 1'698'000'000, .flags = {}});
        f.prefs->setSwipeLeftPrimary(SwipeAction::archive);
        f.prefs->setSwipeRightPrimary(SwipeAction::star);
        f.prefs->setSwipeRightSecondary(SwipeAction::read);
        AppModel& model = f.makeModel();
        f.reload();
        QCOMPARE(model.threads().size(), std::size_t(2));

        SwipeTracker tracker;
        tracker.setAppModel(&model);
        const QString firstID = QString::fromStdString(*f.threadID(first));
        const QString secondID = QString::fromStdString(*f.threadID(second));
        tracker.setFrame(firstID, 0, 0, 400, 36);
        tracker.setFrame(secondID, 0, 36, 400, 36);
        // Connected after the frames are set, so it counts only changes made from the swipe on.
        QSignalSpy moved(&tracker, &SwipeTracker::revisionChanged);

        // A short swipe right on the second row leaves it open on its buttons.
        tracker.handle(at(Phase::began, 100, 50));
        // 6 * 15 = 90, between 44 and 200, so the release opens the row instead of running star.
        for (int i = 0; i < 6; ++i) tracker.handle(at(Phase::changed, 100, 50, 15, 0));
        QCOMPARE(tracker.draggingRow(), secondID);
        tracker.handle(at(Phase::ended, 100, 50));
        QVERIFY(moved.count() > 0);
        QCOMPARE(tracker.offset(secondID), 2 * swipeButtonSlot + 8);  // star, then read
        const QVariantList buttons = tracker.buttons(QStringLiteral("right"), secondID);
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0].toMap()[QStringLiteral("label")].toString(), QStringLiteral("Star"));

        // Its star button stars the thread through the model and closes the row.
        tracker.run(QStringLiteral("star"), secondID);
        QCOMPARE(tracker.offset(secondID), 0.0);
        // The row's closing is checked straight away, the star only after the drain and a reload.
        drain();
        f.reload();
        QVERIFY(model.threads()[1].flagged);

        // A long swipe left on the first row archives it at once.
        tracker.handle(at(Phase::began, 100, 10));
        // Ten steps of -30 make -300, damped but still past the run distance, so the release runs
        // archive, the left side's primary action.
        for (int i = 0; i < 10; ++i) tracker.handle(at(Phase::changed, 100, 10, -30, 0));
        tracker.handle(at(Phase::ended, 100, 10));
        // The thread leaves the model's list at the release itself, before the drain; the toast is
        // looked for after it.
        QCOMPARE(model.threads().size(), std::size_t(1));
        QCOMPARE(model.threads()[0].subject, std::string("Second"));
        drain();
        QVERIFY(model.toast());
        QCOMPARE(model.toast()->text, std::string("Archived"));

        // Swipes do nothing while the preference is off.
        f.prefs->setSwipeEnabled(false);
        QVERIFY(!tracker.handle(at(Phase::began, 100, 50)));
        tracker.handle(at(Phase::changed, 100, 50, 100, 0));
        QCOMPARE(tracker.offset(secondID), 0.0);
    }

    // Without scroll phases (X11) a run of pixel scrolls is one swipe, ended by a short quiet.
    void phaselessScrollsMakeOneSwipe() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Only", .date = 1'699'000'000, .flags = {}});
        AppModel& model = f.makeModel();
        f.reload();
        SwipeTracker tracker;
        tracker.setAppModel(&model);
        const QString id = QString::fromStdString(model.threads()[0].id());
        tracker.setFrame(id, 0, 0, 400, 36);
        // Returns whether the tracker took the event; one it leaves is free to scroll the list.
        auto scroll = [&](QPoint pixels) {
            const QWheelEvent event(QPointF(100, 10), QPointF(100, 10), pixels, QPoint(), Qt::NoButton, Qt::NoModifier,
                                    Qt::NoScrollPhase, true);
            return tracker.handleWheel(event);
        };
        QVERIFY(!scroll({0, 0}));  // a wheel without pixels is a mouse: ignored
        QVERIFY(!scroll({-3, 0}));  // not yet a swipe
        for (int i = 0; i < 11; ++i) QVERIFY(scroll({-30, 0}));
        QVERIFY(tracker.offset(id) < -200);
        // Past the run distance, yet nothing is archived while the scrolls may still go on.
        QCOMPARE(model.threads().size(), std::size_t(1));
        QTRY_COMPARE(model.threads().size(), std::size_t(0));  // the quiet ended it: archived
        drain();
        QCOMPARE(model.toast()->text, std::string("Archived"));
    }

    void aRowThatLeftTheListClosesWithoutAction() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        f.reload();
        SwipeTracker tracker;
        tracker.setAppModel(&model);
        // No message was inserted, so the model has no thread for this row, as when it goes away
        // in mid-swipe. The drag of -300 would otherwise archive.
        tracker.setFrame(QStringLiteral("A|gone"), 0, 0, 400, 36);
        tracker.handle(at(Phase::began, 100, 10));
        for (int i = 0; i < 10; ++i) tracker.handle(at(Phase::changed, 100, 10, -30, 0));
        tracker.handle(at(Phase::ended, 100, 10));
        QCOMPARE(tracker.offset(QStringLiteral("A|gone")), 0.0);
        QVERIFY(!model.toast());
    }
};

// Defines main with an application object, whose event loop the timed waits above need. The class
// is declared in this .cpp, so its moc output is included after it.
QTEST_MAIN(SwipeActionsTest)
#include "swipe_actions_test.moc"
