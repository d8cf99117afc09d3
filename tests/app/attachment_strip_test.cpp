// A message's attachment chips drawn headless: a name that hides its type behind a line
// break, a separator, a long gap or its length shows on one line with its real extension
// in sight, the tooltip gives it whole, and a wheel turned with Shift moves the row.
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <memory>

#include "support/QuickItems.h"
#include "support/WindowTestSetup.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra::app::testing;

namespace {

const char* stripQML = R"(
import QtQuick
import Tandor
Window {
    width: 640; height: 200; visible: true
    property alias strip: strip
    AttachmentStrip { id: strip; y: 20; width: 600 }
}
)";

QVariantMap attachment(int id, const QString& filename) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("filename"), filename},
            {QStringLiteral("mimeType"), QStringLiteral("application/octet-stream")}, {QStringLiteral("size"), 15}};
}

// No control, separator, tab or run of spaces: what one line of text shows as it is.
bool oneLine(const QString& text) {
    for (const QChar c : text) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
            (category == QChar::Separator_Space && c != QLatin1Char(' ')))
            return false;
    }
    return !text.contains(QStringLiteral("  ")) && text.trimmed() == text;
}

}  // namespace

class AttachmentStripTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QQmlApplicationEngine engine_;
    std::unique_ptr<QObject> top_;
    QQuickWindow* window_ = nullptr;
    QQuickItem* strip_ = nullptr;

    // The first chip's name: the first text it draws, above its size.
    QQuickItem* chipName() const {
        std::vector<QQuickItem*> all;
        collect(strip_, all);
        for (QQuickItem* item : all)
            if (item->inherits("QQuickText") && item->isVisible()) return item;
        return nullptr;
    }

private slots:
    void initTestCase() {
        isolateWindowTest(dir_);
        engine_.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine_);
        component.setData(stripQML, QUrl(QStringLiteral("qrc:/attachment_strip_test.qml")));
        top_.reset(component.create());
        QVERIFY2(top_, qPrintable(component.errorString()));
        window_ = qobject_cast<QQuickWindow*>(top_.get());
        strip_ = top_->property("strip").value<QQuickItem*>();
        QVERIFY(window_ && strip_ && QTest::qWaitForWindowExposed(window_, nimbra::testing::qtHangGuardMs));
    }

    // The chip's name is one line that ends with the extension the file opens as, also
    // when the name is too long for the chip and is cut; the tooltip gives it whole.
    void aChipShowsTheRealExtension_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");  // the whole name shown, or where a cut one begins
        QTest::addColumn<QString>("ending");
        const QString longStem = QStringLiteral("a-very-long-quarterly-report-name-that-goes-on-and-on-for-the-whole-region-2025-final-v7");
        QTest::newRow("a line feed") << QStringLiteral("invoice.pdf\n.exe") << QStringLiteral("invoice.pdf .exe") << QStringLiteral(".exe");
        QTest::newRow("a carriage return and a line feed")
            << QStringLiteral("invoice.pdf\r\n.exe") << QStringLiteral("invoice.pdf .exe") << QStringLiteral(".exe");
        QTest::newRow("120 spaces") << QStringLiteral("statement.pdf") + QString(120, QLatin1Char(' ')) + QStringLiteral(".exe")
                                    << QStringLiteral("statement.pdf .exe") << QStringLiteral(".exe");
        QTest::newRow("a line separator") << QStringLiteral("scan.pdf\u2028.js") << QStringLiteral("scan.pdf .js") << QStringLiteral(".js");
        QTest::newRow("a paragraph separator and wide spaces")
            << QStringLiteral("scan.pdf\u2029\u3000\u2003.js") << QStringLiteral("scan.pdf .js") << QStringLiteral(".js");
        QTest::newRow("11 tabs") << QStringLiteral("photo.jpg") + QString(11, QLatin1Char('\t')) + QStringLiteral(".exe")
                                 << QStringLiteral("photo.jpg .exe") << QStringLiteral(".exe");
        QTest::newRow("a direction override") << QStringLiteral("invoice\u202Efdp.exe") << QStringLiteral("invoicefdp.exe")
                                              << QStringLiteral(".exe");
        QTest::newRow("too long for the chip, a line feed before the extension")
            << longStem + QStringLiteral(".pdf\n.exe") << QStringLiteral("a-very-long-quarterly") << QStringLiteral("….exe");
        QTest::newRow("too long for the chip, 300 characters")
            << QString(150, QLatin1Char('x')) + QStringLiteral("-report-") + QString(142, QLatin1Char('y')) + QStringLiteral(".pdf")
            << QStringLiteral("xxxxxxxx") << QStringLiteral("….pdf");
        QTest::newRow("too long for the chip, no extension")
            << QString(300, QLatin1Char('z')) << QStringLiteral("zzzzzzzz") << QStringLiteral("…");
        QTest::newRow("too long for the chip, accents on the extension")
            << QString(45, QLatin1Char('a')) + QStringLiteral(".pdf.") + QString(12, QChar(0x0301)) + QStringLiteral("exe")
            << QStringLiteral("aaaaaaaa") << QStringLiteral(".") + QString(12, QChar(0x0301)) + QStringLiteral("exe");
        QTest::newRow("a short name") << QStringLiteral("notes.txt") << QStringLiteral("notes.txt") << QStringLiteral(".txt");
    }
    void aChipShowsTheRealExtension() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, ending);
        strip_->setProperty("attachments", QVariantList{attachment(1, stored)});
        QQuickItem* name = nullptr;
        QTRY_VERIFY((name = chipName()));
        const QString text = name->property("text").toString();
        QVERIFY2(oneLine(text), qPrintable(text));
        QVERIFY2(text.startsWith(shown) && text.endsWith(ending), qPrintable(text));
        // Drawn as it reads: nothing of it cut again by the item, inside the chip's room.
        QVERIFY2(!name->property("truncated").toBool(), qPrintable(text));
        QVERIFY2(name->width() <= 250, qPrintable(QString::number(name->width())));

        // The tooltip names the file whole, on one line, above what a click does.
        QQuickItem* chip = name;
        while (chip && !chip->inherits("QQuickAbstractButton")) chip = chip->parentItem();
        QVERIFY(chip);
        QTest::mouseMove(window_, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
        QQuickItem* tip = nullptr;
        const auto tipShown = [&] {
            for (QQuickItem* item : items(window_))
                if (item->inherits("QQuickText") && item->isVisible() &&
                    item->property("text").toString().endsWith(QStringLiteral("\nClick to open. Right-click to save.")))
                    return item;
            return static_cast<QQuickItem*>(nullptr);
        };
        QTRY_VERIFY((tip = tipShown()));
        const QString whole = tip->property("text").toString().section(QLatin1Char('\n'), 0, 0);
        const QString extension = ending.startsWith(QStringLiteral("…")) ? ending.mid(1) : ending;
        QVERIFY2(oneLine(whole) && whole.endsWith(extension) && !whole.contains(QStringLiteral("…")),
                 qPrintable(whole));
        if (text.contains(QStringLiteral("…"))) QVERIFY(whole.size() > text.size());
        else QCOMPARE(whole, text);
        QTest::mouseMove(window_, QPoint(5, 190));
        QTRY_VERIFY(!tipShown());
    }

    // A wheel turned with Shift held moves a row wider than the card sideways, as it moves
    // wide mail; turned without, it leaves the row for the conversation to scroll.
    void shiftAndTheWheelMoveTheRow() {
        QVariantList many;
        for (int i = 0; i < 12; ++i) many << attachment(i, QStringLiteral("quarterly-statement-%1.pdf").arg(i));
        strip_->setProperty("attachments", many);
        QTRY_VERIFY(strip_->property("contentWidth").toDouble() > strip_->width() + 200);
        strip_->setProperty("contentX", 0);
        const QPointF over = strip_->mapToScene(QPointF(300, strip_->height() / 2));
        const auto turn = [&](Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(over, window_->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                              Qt::NoScrollPhase, false);
            static ulong moment = 0;
            event.setTimestamp(moment += 1000);
            QGuiApplication::sendEvent(window_, &event);
        };
        turn(Qt::NoModifier);
        QCOMPARE(strip_->property("contentX").toDouble(), 0.0);
        turn(Qt::ShiftModifier);
        QTRY_VERIFY(strip_->property("contentX").toDouble() > 10);
        // Never past the end of the row.
        for (int i = 0; i < 40; ++i) turn(Qt::ShiftModifier);
        QTRY_COMPARE(strip_->property("contentX").toDouble(), strip_->property("contentWidth").toDouble() - strip_->width());
    }
};

QTEST_MAIN(AttachmentStripTest)
#include "attachment_strip_test.moc"
