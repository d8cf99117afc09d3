import QtQuick
import QtQuick.Window
import Tandor

// The content of a compose window: the editor for the window's draft, or nothing, in
// which case the window closes itself. A window whose draft is sent, scheduled or
// discarded closes as soon as the draft leaves the app model.
Rectangle {
    id: root
    property var appModel: Shell.model
    property string draftID: Window.window && Window.window.draftID !== undefined ? Window.window.draftID : ""

    color: Theme.panelColor
    implicitWidth: 640
    implicitHeight: 560

    function dismiss() {
        if (root.Window.window) root.Window.window.close();
    }
    function dismissIfGone() {
        if (root.gone) root.dismiss();
    }

    ComposeEditor {
        id: editor
        anchors.fill: parent
        appModel: root.appModel
        draftID: root.draftID
        inline: false
        visible: editor.composer.hasDraft
        onClosed: root.dismiss()
    }

    // Checked after the first frame too: a window opened for a missing draft closes at once.
    readonly property bool gone: !editor.composer.hasDraft
    onGoneChanged: if (gone) Qt.callLater(root.dismissIfGone)
    Component.onCompleted: if (gone) Qt.callLater(root.dismissIfGone)

    Binding {
        target: root.Window.window
        when: !!root.Window.window
        property: "title"
        value: editor.composer.windowTitle
    }
    Binding {
        target: root.Window.window
        when: !!root.Window.window
        property: "minimumWidth"
        value: 560
    }
    Binding {
        target: root.Window.window
        when: !!root.Window.window
        property: "minimumHeight"
        value: 460
    }
}
