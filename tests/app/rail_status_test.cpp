// The rail's sync status mark in a real window: it shows how the last check ended and
// holds still through the checks in between.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "prefs/Prefs.h"
#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

// Refers to the plugin by symbol, so that a statically linked QML module isn't dropped by the
// linker. The `import Tandor` in the window's source below depends on its types being registered.
Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// The part of the app model the status reads. As the model does, a change sets every
// value before it announces any, the syncing flag first.
class StatusModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY statusDetailChanged)
    Q_PROPERTY(QString statusLine READ statusLine CONSTANT)
    Q_PROPERTY(QVariant backfill READ backfill CONSTANT)
    Q_PROPERTY(QVariantList accounts READ accounts CONSTANT)
    Q_PROPERTY(QString section READ section CONSTANT)

public:
    bool isSyncing() const { return syncing_; }
    QString statusDetail() const { return detail_; }
    QString statusLine() const { return QStringLiteral("Offline"); }
    QVariant backfill() const { return {}; }
    QVariantList accounts() const { return {}; }
    QString section() const { return QStringLiteral("mail"); }

    // Both members are written before either signal goes out, so a binding that runs on
    // isSyncingChanged already reads the new detail. A value that stays the same announces
    // nothing.
    void set(bool syncing, const QString& detail) {
        const bool syncingChanged = syncing != syncing_, detailChanged = detail != detail_;
        syncing_ = syncing;
        detail_ = detail;
        if (syncingChanged) emit isSyncingChanged();
        if (detailChanged) emit statusDetailChanged();
    }

signals:
    void isSyncingChanged();
    void statusDetailChanged();

private:
    bool syncing_ = false;
    QString detail_;
};

constexpr auto warning = "exclamationmark.icloud";
constexpr auto allClear = "checkmark.icloud";
const QString refused = QStringLiteral("me@example.com: Connection refused");

// One call of StatusModel::set: a check starting is {true, {}}, a check failing is {false,
// refused}.
struct Step {
    bool syncing;
    QString detail;
};

}  // namespace

// The data table keeps its columns as meta types, which is how a QList<Step> gets from addColumn
// to QFETCH.
Q_DECLARE_METATYPE(Step)

class RailStatusTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        Prefs::shared().setShowSenderLogos(false);
    }

    // Each row starts idle with `before` as the detail. While a check runs the detail is empty,
    // just as after a good check, so a mark that followed the detail alone would flash the
    // all-clear during a retry. The retry rows therefore list a single mark.
    void theMarkShowsHowTheLastCheckEnded_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("marks");  // every mark shown, the first one included
        QTest::newRow("an offline account's retry fails again")
            << refused << QList<Step>{{true, {}}, {false, refused}} << QStringList{warning};
        QTest::newRow("three retries")
            << refused << QList<Step>{{true, {}}, {false, refused}, {true, {}}, {false, refused}, {true, {}}, {false, refused}}
            << QStringList{warning};
        QTest::newRow("a check reaches the server again")
            << refused << QList<Step>{{true, {}}, {false, {}}} << QStringList{warning, allClear};
        QTest::newRow("a check loses the server") << QString() << QList<Step>{{true, {}}, {false, refused}}
                                                  << QStringList{allClear, warning};
        QTest::newRow("a quiet check") << QString() << QList<Step>{{true, {}}, {false, {}}} << QStringList{allClear};
    }
    void theMarkShowsHowTheLastCheckEnded() {
        QFETCH(QString, before);
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, marks);
        StatusModel model;
        // The state is in place before the window sees the model, so the first mark is already the
        // one that belongs to `before`.
        model.set(false, before);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.loadData(R"(
import QtQuick
import QtQuick.Window
import Tandor
Window {
    id: window
    property var appModel
    width: 80
    height: 700
    visible: true
    RailView { anchors.fill: parent; appModel: window.appModel }
}
)");
        QVERIFY(!engine.rootObjects().isEmpty());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        // The source leaves appModel undefined, and the status mark is looked up by polling
        // because it need not be visible until the bindings have run on the model.
        window->setProperty("appModel", QVariant::fromValue(static_cast<QObject*>(&model)));
        QQuickItem* mark = nullptr;
        QTRY_VERIFY((mark = visibleNamed(window, QStringLiteral("syncStatusMark"))));
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));

        // Every change of the mark, as the window would draw it.
        QSignalSpy changes(mark, SIGNAL(nameChanged()));
        // The spy names its signal as a string, since the mark is known here only as a QQuickItem.
        // A wrong name would leave the spy invalid and counting zero, which the quiet rows would
        // take for success.
        QVERIFY(changes.isValid());
        QCOMPARE(mark->property("name").toString(), marks.first());
        for (const Step& step : steps) {
            model.set(step.syncing, step.detail);
            window->update();
            QTest::qWait(20);  // drawn before the next change arrives, as in the app
        }
        // The first mark is no change, hence the minus one: three retries allow 1 - 1 = 0 changes.
        // A flicker from warning to all-clear and back would count 2, though the last name would
        // still be right.
        QCOMPARE(changes.count(), marks.size() - 1);
        QCOMPARE(mark->property("name").toString(), marks.last());
        QVERIFY(mark->isVisible());
    }
};


QTEST_MAIN(RailStatusTest)
#include "rail_status_test.moc"
