// Opens the main window headless and checks what the user first sees of it.
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(TandorPlugin)

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithTitleAndSizes() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QQmlApplicationEngine engine;
        engine.load(QUrl(QStringLiteral("qrc:/Tandor/views/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), QStringLiteral("Tandor"));
        QCOMPARE(window->size(), QSize(1360, 840));
        QCOMPARE(window->minimumSize(), QSize(1040, 620));
        window->close();
        QTRY_VERIFY(!window->isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
