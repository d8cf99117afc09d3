#include "reader/MessageWeb.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>

#include "AppConfig.h"
#include "mime/MailMarkup.h"
#include "platform/MailtoHandOff.h"
#include "reader/CarriedSelection.h"
#include "reader/LongTables.h"
#include "reader/MailHTML.h"
#include "reader/MessageSchemeHandler.h"
#include "reader/PreparedBody.h"
#include "reader/RemoteLoadGuard.h"
#include "reader/WebViewFit.h"

namespace nimbra::app::reader {

MessageWeb::MessageWeb()
    : handler_(std::make_unique<MessageSchemeHandler>(documents_)),
      guard_(std::make_unique<RemoteLoadGuard>(documents_)) {
    MessageSchemeHandler::registerScheme();
}

MessageWeb::~MessageWeb() {
    // The profile refers to the handler and the guard: it goes first.
    delete profile_;
}

MessageWeb* MessageWeb::create(QQmlEngine*, QJSEngine*) {
    MessageWeb* web = &shared();
    QQmlEngine::setObjectOwnership(web, QQmlEngine::CppOwnership);
    return web;
}

MessageWeb& MessageWeb::shared() {
    static auto* web = new MessageWeb();  // lives as long as the process
    return *web;
}

QQuickWebEngineProfile* MessageWeb::profile() {
    if (!profile_) {
        // No storage name: the profile is off the record, so nothing of a message reaches
        // disk. Every message view shares it, so it keeps no state a request could carry
        // from one message to another: mail never needs cookies, and nothing is cached.
        profile_ = new QQuickWebEngineProfile();
        profile_->setOffTheRecord(true);
        profile_->setHttpCacheType(QQuickWebEngineProfile::NoCache);
        profile_->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
        profile_->cookieStore()->setCookieFilter([](const QWebEngineCookieStore::FilterRequest&) { return false; });
        profile_->setUrlRequestInterceptor(guard_.get());
        profile_->installUrlSchemeHandler(MessageDocuments::scheme, handler_.get());
        QQmlEngine::setObjectOwnership(profile_, QQmlEngine::CppOwnership);
    }
    return profile_;
}

QString MessageWeb::sizeScript() {
    // Runs in the app's own script world, so it runs although the page's scripts are off.
    // It reports the content's height, its width and the viewport's size at once (and how
    // many device pixels a CSS pixel takes, which gives the viewport in the window's points
    // whatever the zoom), whenever the document or its body changes size, the viewport
    // changes (a new size or zoom), and on the load event; and, asked for one, two frames
    // later (`framed`), when the engine has drawn with every size it was given: that one
    // is sent even while the rows of long tables are measured, for its viewport alone. The height is the body's own (its box, or what overflows it
    // such as a float, plus its bottom margin), not the root's scroll height: that never
    // drops below the view's height, so a view could grow with its mail but never shrink
    // back when the mail grows shorter. While the rows of long tables are being measured
    // the height means nothing yet: the report waits, and the rows script asks for it when
    // it is done.
    return QStringLiteral(
        "(function () {\n"
        "  var root = document.documentElement;\n"
        "  function contentHeight() {\n"
        "    var body = document.body;\n"
        "    if (!body) return root.scrollHeight;\n"
        "    var box = body.getBoundingClientRect();\n"
        "    var top = box.top + window.scrollY;\n"
        "    var margin = parseFloat(getComputedStyle(body).marginBottom) || 0;\n"
        "    return Math.ceil(Math.max(top + box.height, top + body.scrollHeight) + margin);\n"
        "  }\n"
        "  function report(framed) {\n"
        "    if (framed !== true && window.tandorRows && window.tandorRows.pending) return;\n"
        "    var wide = Math.max(root.scrollWidth, document.body ? document.body.scrollWidth : 0);\n"
        "    console.log('tandor-size ' + JSON.stringify({ h: contentHeight(), cw: wide, vw: root.clientWidth,\n"
        "                                                  ih: window.innerHeight, dpr: window.devicePixelRatio,\n"
        "                                                  framed: framed === true }));\n"
        "  }\n"
        "  window.tandorReport = report;\n"
        "  window.tandorReportFramed = function () {\n"
        "    requestAnimationFrame(function () { requestAnimationFrame(function () { report(true); }); });\n"
        "  };\n"
        "  new ResizeObserver(report).observe(root);\n"
        "  if (document.body) { new ResizeObserver(report).observe(document.body); }\n"
        "  window.addEventListener('load', report);\n"
        "  window.addEventListener('resize', report);\n"
        "  report();\n"
        "})();");
}

QString MessageWeb::guardScript() {
    // A link's address is read as the engine follows it: resolved against the document,
    // and for a link in SVG from its animated value. Events from inside a part's shadow root
    // reach the document as if from the part's box: the element is read from the event's
    // path. A form's submission stays within the shadow root it starts in, so each part's
    // root turns it down itself.
    //
    // Select All selects the parts, from the beginning of the first to the end of the last:
    // the engine's own finds nothing to select in a page whose text is all in shadow roots.
    // In a field of the mail it selects the field's text, as it always does.
    return QStringLiteral(
        "(function () {\n"
        "  function openable(href) {\n"
        "    try {\n"
        "      var scheme = new URL(href, document.baseURI).protocol;\n"
        "      return scheme === 'http:' || scheme === 'https:' || scheme === 'mailto:';\n"
        "    } catch (e) { return false; }\n"
        "  }\n"
        "  function elementOf(event) {\n"
        "    var element = event.composedPath ? event.composedPath()[0] : event.target;\n"
        "    if (element && element.nodeType !== 1) element = element.parentElement;\n"
        "    return element;\n"
        "  }\n"
        "  document.addEventListener('click', function (event) {\n"
        "    var element = elementOf(event);\n"
        "    var link = element && element.closest ? element.closest('a, area') : null;\n"
        "    if (!link || !link.hasAttribute('href') && !link.hasAttribute('xlink:href')) return;\n"
        "    var href = link.href && typeof link.href === 'object' ? link.href.baseVal : link.href;\n"
        "    if (!openable(String(href))) event.preventDefault();\n"
        "  }, true);\n"
        "  function refuse(event) { event.preventDefault(); }\n"
        "  document.addEventListener('submit', refuse, true);\n"
        "  function parts() {\n"
        "    var roots = [], boxes = document.querySelectorAll('body > .tandor-part');\n"
        "    for (var i = 0; i < boxes.length; ++i) if (boxes[i].shadowRoot) roots.push(boxes[i].shadowRoot);\n"
        "    return roots;\n"
        "  }\n"
        "  window.tandorParts = parts;\n"
        "  document.addEventListener('DOMContentLoaded', function () {\n"
        "    parts().forEach(function (root) { root.addEventListener('submit', refuse, true); });\n"
        "  });\n"
        "  function bodyOf(root) {\n"
        "    for (var child = root.firstElementChild; child; child = child.nextElementSibling)\n"
        "      if (child.localName === '%1') return child;\n"
        "    return null;\n"
        "  }\n"
        "  window.tandorPartBody = bodyOf;\n"
        "  // The selection where it stands within one part: the page's own where a script set it\n"
        "  // (it keeps the nodes it was given), else the part's (the engine tells only the part of\n"
        "  // a selection the user drew in it; whether that is collapsed its range tells, as the\n"
        "  // part answers that question as the page). None when no part alone holds one.\n"
        "  window.tandorPartSelection = function () {\n"
        "    var roots = parts(), page = getSelection();\n"
        "    if (page.rangeCount && page.anchorNode && page.focusNode && !page.getRangeAt(0).collapsed) {\n"
        "      var at = roots.indexOf(page.anchorNode.getRootNode());\n"
        "      if (at >= 0 && page.focusNode.getRootNode() === roots[at])\n"
        "        return { part: at, root: roots[at], selection: page, range: page.getRangeAt(0) };\n"
        "    }\n"
        "    for (var i = 0; i < roots.length; ++i) {\n"
        "      var own = roots[i].getSelection();\n"
        "      if (!own || !own.rangeCount || own.getRangeAt(0).collapsed || !own.anchorNode || !own.focusNode ||\n"
        "          own.anchorNode.getRootNode() !== roots[i] || own.focusNode.getRootNode() !== roots[i]) continue;\n"
        "      return { part: i, root: roots[i], selection: own, range: own.getRangeAt(0) };\n"
        "    }\n"
        "    return null;\n"
        "  };\n"
        "  // Where the selection stands, as every root that could hold it sees it.\n"
        "  function where() {\n"
        "    var seen = [];\n"
        "    [document].concat(parts()).forEach(function (root) {\n"
        "      var s = root.getSelection();\n"
        "      seen.push(s.anchorNode, s.anchorOffset, s.focusNode, s.focusOffset, s.rangeCount);\n"
        "    });\n"
        "    return seen;\n"
        "  }\n"
        "  var all = null;\n"
        "  window.tandorSelectAll = function () {\n"
        "    var roots = parts(), first = roots.length && bodyOf(roots[0]), last = roots.length && bodyOf(roots[roots.length - 1]);\n"
        "    if (!first || !last) return false;\n"
        "    getSelection().setBaseAndExtent(first, 0, last, last.childNodes.length);\n"
        "    all = where();\n"
        "    return true;\n"
        "  };\n"
        "  // Whether the selection is still the one Select All made.\n"
        "  window.tandorSelectedAll = function () {\n"
        "    if (!all) return false;\n"
        "    var now = where();\n"
        "    for (var i = 0; i < now.length; ++i) if (now[i] !== all[i]) return false;\n"
        "    return now.length === all.length;\n"
        "  };\n"
        "  function inField(element) {\n"
        "    return !!element && (element.isContentEditable || /^(input|textarea|select)$/.test(element.localName));\n"
        "  }\n"
        "  document.addEventListener('keydown', function (event) {\n"
        "    if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey || String(event.key).toLowerCase() !== 'a') return;\n"
        "    if (inField(elementOf(event))) return;\n"
        "    if (window.tandorSelectAll()) event.preventDefault();\n"
        "  }, true);\n"
        "})();")
        .arg(QLatin1String(shadowBodyElement.data(), qsizetype(shadowBodyElement.size())));
}

QString MessageWeb::rowsScript() { return LongTables::script(); }

QString MessageWeb::selectionReader() { return CarriedSelection::read(); }

QString MessageWeb::selectionWriter(const QString& carried) { return CarriedSelection::apply(carried); }

namespace {
const QLatin1String fieldIn("tandor-field in"), fieldOut("tandor-field out");
}  // namespace

QString MessageWeb::fieldScript() {
    // Runs in every frame. Whatever frame hears a change, it reports the focus of the whole
    // page: from the top document down through the frames that hold the focus (a frame of
    // the mail's own document can be seen into) and the open shadow roots. A frame of
    // another origin cannot be seen into from above: while it holds the focus it counts as
    // a field, and from inside it reports what it holds. Nor can a shadow root the mail
    // keeps closed: its host then holds the focus though it cannot take the focus itself,
    // and counts as a field too. An editable body or a document in design mode counts as a
    // field; a check box, a radio button, a button or a link does not.
    // While a focus moves from one field to another, the page reports it left the first and
    // came to the next; the page's own reports are only ever the ones that change. After
    // each press of the mouse and each Tab it reports where the focus went, changed or not:
    // the window waits for that word before it hands the Ctrl keys to the mail's commands
    // again.
    return QStringLiteral(
               "(function () {\n"
               "  var texts = ['text', 'search', 'email', 'url', 'tel', 'password', 'number', 'date',\n"
               "               'datetime-local', 'month', 'week', 'time'];\n"
               "  function pageDocument() {\n"
               "    try { return window.top.document; } catch (e) { return document; }\n"
               "  }\n"
               "  function holdsField(doc) {\n"
               "    if (!doc) return true;\n"
               "    if (String(doc.designMode).toLowerCase() === 'on') return true;\n"
               "    var element = doc.activeElement;\n"
               "    while (element && element.shadowRoot && element.shadowRoot.activeElement)\n"
               "      element = element.shadowRoot.activeElement;\n"
               "    if (!element) return false;\n"
               "    var name = element.localName;\n"
               "    if (name === 'iframe' || name === 'frame') return holdsField(element.contentDocument);\n"
               "    if (element.isContentEditable) return true;\n"
               "    if (name === 'textarea' || name === 'select') return true;\n"
               "    if (name === 'input') return texts.indexOf(String(element.type).toLowerCase()) >= 0;\n"
               "    return element !== doc.body && element !== doc.documentElement &&\n"
               "           !element.hasAttribute('tabindex') && element.tabIndex < 0;\n"
               "  }\n"
               "  var reported = false;\n"
               "  function report(always) {\n"
               "    var now = holdsField(pageDocument());\n"
               "    if (now === reported && always !== true) return;\n"
               "    reported = now;\n"
               "    console.log(now ? '%1' : '%2');\n"
               "  }\n"
               "  document.addEventListener('focusin', report, true);\n"
               "  document.addEventListener('focusout', report, true);\n"
               "  document.addEventListener('mouseup', function () { report(true); }, true);\n"
               "  document.addEventListener('keyup', function (e) { if (e.key === 'Tab') report(true); }, true);\n"
               "})();")
        .arg(fieldIn, fieldOut);
}

int MessageWeb::parseFieldReport(const QString& message) {
    // Whole lines only: the engine's own messages about a mail (a blocked image, say) may
    // quote what the mail wrote, but never begin with these.
    if (message == fieldIn) return 1;
    if (message == fieldOut) return 0;
    return -1;
}

QUrl MessageWeb::documentURL(const QString& html, bool allowsRemoteImages, bool dark) {
    QByteArray bytes = html.toUtf8();
    const auto text = [&bytes] { return std::string_view(bytes.constData(), bytes.size()); };
    if (dark) bytes = QByteArray::fromStdString(MailHTML::inDarkAppearance(text()));
    // As long as the documents shown first in part: only these can hold tables long enough to matter.
    if (std::size_t(bytes.size()) > 2 * PreparedBody::htmlBeginningBytes)
        bytes = QByteArray::fromStdString(LongTables::inParts(text()));
    return documents_.publish(bytes, allowsRemoteImages);
}

bool MessageWeb::isOpenableLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

void MessageWeb::endViews(QObject* owner) {
    if (!owner) return;
    const QObjectList children = owner->children();
    for (QObject* child : children) {
        if (!child->inherits("QQuickWebEngineView")) continue;
        // Silent while it goes: a load it ends would otherwise reach the card's handlers,
        // which could send the page being deleted somewhere new.
        child->blockSignals(true);
        delete child;
    }
}

bool MessageWeb::openLink(const QUrl& url) {
    if (!isOpenableLink(url)) return false;
    if (url.scheme().toLower() != QLatin1String("mailto")) return QDesktopServices::openUrl(url);
    MailtoHandOff::open(url, QString::fromLatin1(appconfig::appID) + QStringLiteral(".desktop"), this,
                        [this](const QUrl& link) { emit writeRequested(link.toString()); });
    return true;
}

namespace {
SizeReport sizeReport(const QVariantMap& report) {
    const auto value = [&report](const char* key) { return report.value(QLatin1String(key)).toDouble(); };
    return {value("h"), value("cw"), value("vw"), value("ih"), value("dpr")};
}
}  // namespace

QVariantMap MessageWeb::parseSizeReport(const QString& message) {
    if (!message.startsWith(sizeReportPrefix())) return {};
    const auto json = QJsonDocument::fromJson(message.mid(sizeReportPrefix().size()).toUtf8());
    if (!json.isObject()) return {};
    const QJsonObject object = json.object();
    QVariantMap report;
    for (const char* key : {"h", "cw", "vw", "ih", "dpr"}) {
        const auto value = object.value(QLatin1String(key));
        if (!value.isDouble()) return {};
        report.insert(QLatin1String(key), value.toDouble());
    }
    const auto framed = object.value(QLatin1String("framed"));
    if (!framed.isBool()) return {};
    report.insert(QStringLiteral("framed"), framed.toBool());
    return report;
}

bool MessageWeb::engineFollows(const QVariantMap& report, double width, double height, double scale) {
    return reader::engineFollows(sizeReport(report), width, height, scale);
}

QVariantMap MessageWeb::fit(const QVariantMap& report, double width, double zoom, double fittedWidth, double height,
                            bool ready) {
    const auto step = fitStep(sizeReport(report), {width, zoom, fittedWidth, height, ready});
    QVariantMap out{{QStringLiteral("fittedWidth"), step.fittedWidth}, {QStringLiteral("ready"), step.ready}};
    if (step.zoom) out.insert(QStringLiteral("zoom"), *step.zoom);
    if (step.height) out.insert(QStringLiteral("height"), *step.height);
    return out;
}

}  // namespace nimbra::app::reader
