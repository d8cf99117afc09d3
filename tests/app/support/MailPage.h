#pragma once
// A message web view in a window of its own, as a window test drives it: a document shown,
// expressions evaluated in the app's own script world of its page, and the words of the
// page probed where the page draws them. The view is as tall as the window, as a browser's
// is, and does not follow the height its page reports: a document without a doctype (as
// sent mail often is) is drawn in quirks mode, where the body stretches to the view, so a
// view that took each reported height would grow by the body's margins at every report,
// without end, and every page shown after it would load in a view thousands of pixels tall.
// Words below the window are probed with the page scrolled to them for the moment.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>
#include <string>

namespace nimbra::app::testing {

class MailPage {
public:
    // How long a step waits for the web engine: a limit against a hang, for loaded cores.
    explicit MailPage(QQmlEngine& engine, int limitMs) : limitMs_(limitMs) {
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Tandor
Window {
    width: 700; height: 900; visible: true
    property alias web: web
    function inspect(script) { web.view.runJavaScript(script, 1) }
    MessageWebView {
        id: web
        width: 700
        height: 900
        onHeightReported: (h) => contentHeight = h
        onReadyReported: ready = true
    }
}
)",
                          QUrl(QStringLiteral("qrc:/mail_page.qml")));
        window_.reset(component.create());
        if (!window_) qWarning() << component.errorString();
        web_ = window_ ? window_->property("web").value<QQuickItem*>() : nullptr;
    }

    bool ready() const { return web_ != nullptr; }
    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(window_.get()); }
    QQuickItem* web() const { return web_; }

    // Shows the document; true once it is on screen, with nothing loading behind it.
    bool show(const std::string& html) {
        const QString text = QString::fromStdString(html);
        if (web_->property("loaded").toString() == text) return true;  // shown already
        web_->setProperty("ready", false);
        web_->setProperty("html", text);
        return QTest::qWaitFor(
            [&] {
                return web_->property("ready").toBool() && web_->property("loaded").toString() == text &&
                       !web_->property("replacing").toBool() && web_->property("published").toUrl().isValid() &&
                       web_->property("shown") == web_->property("published");
            },
            limitMs_);
    }

    // The value of a script expression, as text; empty when no answer came.
    QString evaluate(const QString& expression) {
        const QString label = QStringLiteral("answer%1 ").arg(++asked_);
        run(QStringLiteral("document.title = '%1' + (%2);").arg(label, expression));
        return answered(label) ? title().mid(label.size()) : QString();
    }

    // How the text holding `words` is drawn: whether it has a box on screen ("drawn"),
    // whether that box is what the page shows at its place ("onTop": nothing covers it, read
    // down through the shadow roots of the page's parts), its colour and opacity, whether it
    // sits in a link ("inLink") or a folded disclosure ("folded"), whether a box around it
    // clips or scrolls it away ("boxed"), and its top and bottom in the page. Empty when the
    // words are not there.
    QJsonObject probe(const QString& words) {
        const QString label = QStringLiteral("probe%1 ").arg(++asked_);
        const QByteArray arguments = QJsonDocument(QJsonArray{words, label}).toJson(QJsonDocument::Compact);
        run(QStringLiteral(R"(
(function (words, label) {
    const roots = [document];
    for (let i = 0; i < roots.length; ++i)
        roots[i].querySelectorAll('*').forEach((e) => { if (e.shadowRoot) roots.push(e.shadowRoot); });
    let node = null;
    for (const root of roots) {
        const walker = document.createTreeWalker(root === document ? document.body : root, NodeFilter.SHOW_TEXT);
        while (!node && walker.nextNode()) if (walker.currentNode.data.indexOf(words) >= 0) node = walker.currentNode;
        if (node) break;
    }
    const found = {};
    if (node) {
        const range = document.createRange();
        range.setStart(node, node.data.indexOf(words));
        range.setEnd(node, node.data.indexOf(words) + words.length);
        const scrolledX = window.scrollX, scrolledY = window.scrollY;
        let box = range.getBoundingClientRect();
        if (box.top < 0 || box.bottom > innerHeight) {
            window.scrollTo(scrolledX, scrolledY + box.top - innerHeight / 2);
            box = range.getBoundingClientRect();
        }
        const element = node.parentElement;
        const style = getComputedStyle(element);
        const x = box.left + Math.min(box.width / 2, 4), y = box.top + box.height / 2;
        let seen = document.elementFromPoint(x, y);
        while (seen && seen.shadowRoot) {
            const inner = seen.shadowRoot.elementFromPoint(x, y);
            if (!inner || inner === seen) break;
            seen = inner;
        }
        found.drawn = box.width > 0 && box.height > 0 && style.visibility === 'visible';
        found.onTop = !!seen && (seen === element || element.contains(seen) || seen.contains(element));
        found.colour = style.color;
        found.opacity = style.opacity;
        found.inLink = !!element.closest('a');
        let folded = false, boxed = false;
        for (let e = element; e; e = e.parentElement || (e.getRootNode().host || null)) {
            if (e.tagName === 'DETAILS' && !e.open) folded = true;
            const overflow = getComputedStyle(e).overflowY;
            if (e !== document.documentElement && overflow !== 'visible' && e.scrollHeight > e.clientHeight + 1) boxed = true;
        }
        found.folded = folded;
        found.boxed = boxed;
        found.top = box.top + window.scrollY;
        found.bottom = box.bottom + window.scrollY;
        found.left = box.left + window.scrollX;
        window.scrollTo(scrolledX, scrolledY);
    }
    document.title = label + JSON.stringify(found);
}).apply(null, %1);
)")
                .arg(QString::fromUtf8(arguments)));
        return answered(label) ? QJsonDocument::fromJson(title().mid(label.size()).toUtf8()).object() : QJsonObject();
    }

private:
    void run(const QString& script) { QMetaObject::invokeMethod(window_.get(), "inspect", Q_ARG(QVariant, QVariant(script))); }
    QString title() const {
        QObject* view = web_->property("view").value<QObject*>();
        return view ? view->property("title").toString() : QString();
    }
    bool answered(const QString& label) {
        return QTest::qWaitFor([&] { return title().startsWith(label); }, limitMs_);
    }

    int limitMs_;
    std::unique_ptr<QObject> window_;
    QQuickItem* web_ = nullptr;
    int asked_ = 0;
};

}  // namespace nimbra::app::testing
