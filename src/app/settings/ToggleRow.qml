import QtQuick
import Tandor

// A settings row whose control is a small switch. `checked` shows the value; `toggled`
// tells the user's flip with the new value.
SettingsRow {
    id: root
    property bool checked: false
    signal toggled(bool on)

    SmallSwitch {
        objectName: "switch"
        checked: root.checked
        onToggled: {
            root.toggled(checked);
            checked = Qt.binding(() => root.checked);  // the stored value has the last word
        }
    }
}
