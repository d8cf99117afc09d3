/*
 * Shows a small QML window made by an engine of its own, or writes the texts to stderr when there
 * is no GUI application or the window cannot be made. Control comes back through a chain of
 * deletions: dismissal deletes the window, the window's end deletes the engine, and the engine's
 * end runs the callback. Each way out calls a callback that is set once.
 */
#include "shell/ModalAlert.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <cstdio>
#include <memory>

namespace nimbra::app {

namespace {

constexpr const char* alertWindow = R"(
    import QtQuick
    import QtQuick.Controls
    import QtQuick.Layouts
    ApplicationWindow {
        property string message
        property string detail
        signal dismissed()
        title: "Tandor"
        width: 420; height: 180
        visible: true
        flags: Qt.Dialog
        modality: Qt.ApplicationModal
        onClosing: dismissed()
        ColumnLayout {
            anchors.fill: parent; anchors.margins: 20; spacing: 10
            Label { text: message; font.bold: true; wrapMode: Text.Wrap; textFormat: Text.PlainText; Layout.fillWidth: true }
            Label { text: detail; wrapMode: Text.Wrap; textFormat: Text.PlainText; Layout.fillWidth: true }
            Item { Layout.fillHeight: true }
            Button { text: "OK"; Layout.alignment: Qt.AlignRight; onClicked: dismissed() }
        }
    })";

}  // namespace

void showAlert(const QString& message, const QString& detail, std::function<void()> dismissed) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n%s\n", message.toUtf8().constData(), detail.toUtf8().constData());
        if (dismissed) dismissed();
        return;
    }
    // Window and engine go once the alert is dismissed: the window first, then its engine.
    auto engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine.get());
    component.setData(alertWindow, QUrl());
    // The texts go in as property values, not as part of the QML source, so quotes or braces in
    // them cannot change the document.
    QObject* window = component.createWithInitialProperties({{"message", message}, {"detail", detail}});
    if (!window) {
        std::fprintf(stderr, "%s\n%s\n", message.toUtf8().constData(), detail.toUtf8().constData());
        if (dismissed) dismissed();
        return;
    }
    // From here the engine must outlive this function, since the window runs on it; the
    // connections below take over its deletion.
    QQmlEngine* owner = engine.release();
    // Shared so that the const lambda below can still empty the function it holds before calling
    // it.
    auto pending = std::make_shared<std::function<void()>>(std::move(dismissed));
    // Closing the window and pressing OK may both report; the first one counts.
    QObject::connect(window, SIGNAL(dismissed()), window, SLOT(deleteLater()));
    QObject::connect(window, &QObject::destroyed, owner, &QObject::deleteLater);
    QObject::connect(owner, &QObject::destroyed, [pending] {
        if (auto done = std::exchange(*pending, nullptr)) done();
    });
}

}  // namespace nimbra::app
