import QtQuick

// A counter that rises whenever the app model announces a change of reader state, so
// that bindings over the model's lookup functions are evaluated again.
QtObject {
    id: root
    property var model
    property int value: 0

    property Connections watcher: Connections {
        target: root.model ? root.model : null
        ignoreUnknownSignals: true
        function onExpandedChanged() { root.value++ }
        function onBodiesChanged() { root.value++ }
        function onPreparedChanged() { root.value++ }
        function onBodyErrorsChanged() { root.value++ }
        function onLoadingBodiesChanged() { root.value++ }
        function onSenderWarningsChanged() { root.value++ }
        function onInvitesChanged() { root.value++ }
        function onInviteAnswersChanged() { root.value++ }
        function onAnsweringInviteChanged() { root.value++ }
        function onForeignLanguagesChanged() { root.value++ }
        function onTranslationsChanged() { root.value++ }
        function onTranslatingChanged() { root.value++ }
        function onImagesAllowedChanged() { root.value++ }
        function onSummariesChanged() { root.value++ }
        function onSummarizingChanged() { root.value++ }
        function onUnsubscribeOptionsChanged() { root.value++ }
        function onUnsubscribingChanged() { root.value++ }
        function onUnsubscribedSendersChanged() { root.value++ }
        function onQuickRepliesChanged() { root.value++ }
        function onLoadingRepliesChanged() { root.value++ }
        function onAsksChanged() { root.value++ }
        function onAssistantChanged() { root.value++ }
        function onConversationKeyChanged() { root.value++ }
    }

    // Calls a lookup of the model when the model has it, else gives the fallback.
    function call(name, args, fallback) {
        value;  // evaluated again on every change
        if (!root.model || typeof root.model[name] !== "function") return fallback;
        const result = root.model[name].apply(root.model, args || []);
        return result === undefined || result === null ? fallback : result;
    }
    function has(name) { return !!root.model && typeof root.model[name] === "function"; }
    function invoke(name, args) {
        if (has(name)) root.model[name].apply(root.model, args || []);
    }
}
