#pragma once
// The renderer collects its garbage when its heaps grow, not when the documents of mails
// read and let go become garbage: after a conversation it went on holding the documents
// of the mails before it (at times 9 MB more than at others) for as long as nothing else
// was shown. Once reading settles, a full collection is asked of it through the page the
// message view shown last shows then.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

namespace nimbra::app::reader {

class RendererGarbage final : public QObject {
public:
    // The script engine switch that lets the app's own scripts ask for a collection.
    static constexpr const char* engineFlags = "--expose-gc";

    explicit RendererGarbage(std::chrono::milliseconds settle = std::chrono::seconds(3), QObject* parent = nullptr);

    // `view` (a message web view, whose `view` is its page on screen) shows its mail: the
    // renderer collects once no other mail has been shown for the settle time.
    void shown(QObject* view);
    // How long reading rests before the collection; a wait under way starts over with it.
    void setSettle(std::chrono::milliseconds settle) { settle_.setInterval(settle); }

private:
    void collect();

    QTimer settle_;
    QPointer<QObject> view_;
};

}  // namespace nimbra::app::reader
