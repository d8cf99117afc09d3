#pragma once
// What every message web view shares: one off-the-record profile without cookies or cache
// that serves the message documents on their own scheme and guards every request they make, the size
// script that runs in the app's own script world, and the opening of activated links.
#include <QObject>
#include <QQuickWebEngineProfile>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "reader/MessageDocuments.h"
#include "reader/RendererGarbage.h"

class QQmlEngine;
class QJSEngine;

namespace nimbra::app::reader {

class MessageSchemeHandler;
class RemoteLoadGuard;

class MessageWeb : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickWebEngineProfile* profile READ profile CONSTANT)
    Q_PROPERTY(QString sizeScript READ sizeScript CONSTANT)
    Q_PROPERTY(QString guardScript READ guardScript CONSTANT)
    Q_PROPERTY(QString rowsScript READ rowsScript CONSTANT)
    Q_PROPERTY(QString fieldScript READ fieldScript CONSTANT)
    Q_PROPERTY(QString sizeReportPrefix READ sizeReportPrefix CONSTANT)

public:
    ~MessageWeb() override;
    // The one instance, the QML engines' too: a second would make a profile of its own
    // (the engine's start for a second time on the window's thread) that no view uses.
    static MessageWeb* create(QQmlEngine*, QJSEngine*);
    static MessageWeb& shared();

    QQuickWebEngineProfile* profile();
    static QString sizeScript();
    // Runs from the document's creation in the app's own script world: activating a link
    // that could only navigate the view (any but http, https and mailto) does nothing, and
    // no form is ever sent. The engine goes to its own blank pages without asking the view.
    static QString guardScript();
    // Lays out the rows of a long document's very long tables near what is in sight only
    // (LongTables); runs before the size script, which waits for it.
    static QString rowsScript();
    // Runs from the document's creation in the app's own script world, in every frame:
    // reports whether the page's focus is on one of its own fields at any depth of its
    // frames (a text field or area, a part or a body that can be edited, a choice), whenever
    // that changes and after every click.
    static QString fieldScript();
    static QString sizeReportPrefix() { return QStringLiteral("tandor-size "); }
    // Run in the app's own script world: the page's selection as a text, and the selection
    // of such a text made in another page (CarriedSelection).
    Q_INVOKABLE static QString selectionReader();
    Q_INVOKABLE static QString selectionWriter(const QString& carried);

    MessageDocuments& documents() { return documents_; }
    const RemoteLoadGuard& guard() const { return *guard_; }

    // The address under which the view loads a document; `dark`: drawn for the dark
    // appearance when the mail sets no colours of its own. A long document lays out its
    // very long tables in parts. The document is served until the view releases it.
    Q_INVOKABLE QUrl documentURL(const QString& html, bool allowsRemoteImages, bool dark = false);
    Q_INVOKABLE void releaseDocument(const QUrl& url) { documents_.release(url); }
    // Deletes the web views among `owner`'s children now. A card a list lets go loses its
    // QML context at once but is deleted only later; meanwhile the engine would answer a
    // script or ask about a navigation of its views, which crashes a view without a context.
    Q_INVOKABLE static void endViews(QObject* owner);
    // `view` (a message view) shows its mail; once reading settles the renderer collects
    // the garbage the documents before it left.
    Q_INVOKABLE void mailShown(QObject* view) { garbage_.shown(view); }
    RendererGarbage& garbage() { return garbage_; }
    // Opens an activated link in the desktop's browser or mail application: http, https
    // and mailto only; anything else does nothing. True when it was handed on. A mailto
    // link this application is to write itself comes back as `writeRequested`.
    Q_INVOKABLE bool openLink(const QUrl& url);
    Q_INVOKABLE static bool isOpenableLink(const QUrl& url);
    // Reads a size report; an empty map when the line is not one.
    Q_INVOKABLE static QVariantMap parseSizeReport(const QString& message);
    // Reads a field report: 1 when the focus went to a field of the page, 0 when it left
    // one, -1 when the line is not a report.
    Q_INVOKABLE static int parseFieldReport(const QString& message);
    // Whether the engine's view, as a report gives it, is the page's size in the window's
    // points (each `scale` device pixels).
    Q_INVOKABLE static bool engineFollows(const QVariantMap& report, double width, double height, double scale);
    // One step of fitting the view to a report: {zoom?, height?, fittedWidth, ready}.
    Q_INVOKABLE static QVariantMap fit(const QVariantMap& report, double width, double zoom, double fittedWidth,
                                       double height, bool ready);

signals:
    // A mailto link to write in this application's own composer.
    void writeRequested(const QString& mailtoURL);

private:
    // Made by `shared` alone: a QML engine makes its singleton itself whenever it can
    // construct one, and asks `create` only when it cannot.
    MessageWeb();

    MessageDocuments documents_;
    std::unique_ptr<MessageSchemeHandler> handler_;
    std::unique_ptr<RemoteLoadGuard> guard_;
    QQuickWebEngineProfile* profile_ = nullptr;  // owned as a child
    RendererGarbage garbage_;
};

}  // namespace nimbra::app::reader
