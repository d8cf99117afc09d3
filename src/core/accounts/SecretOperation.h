#pragma once
// One request to the Secret Service made of libsecret's asynchronous calls, each waited for
// in the calling thread on a main context of the request's own, under one time limit for
// the whole request. A keyring that never answers, or an unlock prompt nobody answers,
// would otherwise hold the caller for ever: once the limit has passed, the call under way
// is cancelled (a prompt on screen is dismissed). A call that has not ended a moment after
// its cancel (a keyring that does not answer the dismissal either) is left behind, and
// every later call of the request is not started at all.
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>

namespace nimbra {

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AsyncResultPtr = std::unique_ptr<GAsyncResult, GObjectDeleter>;

class SecretOperation {
public:
    explicit SecretOperation(std::chrono::milliseconds limit);
    ~SecretOperation();
    SecretOperation(const SecretOperation&) = delete;
    SecretOperation& operator=(const SecretOperation&) = delete;

    // What every call of the request is given to cancel it.
    GCancellable* cancellable() const { return cancellable_.get(); }
    // Starts a call with `start(callback, data)` and returns its result once it has ended;
    // none when it was left behind or not started, the limit having passed.
    AsyncResultPtr run(const std::function<void(GAsyncReadyCallback, gpointer)>& start);
    // Whether the limit has passed.
    bool timedOut() const { return timedOut_; }

private:
    struct ContextDeleter {
        void operator()(GMainContext* context) const { g_main_context_unref(context); }
    };
    struct SourceDeleter {
        void operator()(GSource* source) const {
            g_source_destroy(source);
            g_source_unref(source);
        }
    };
    using SourcePtr = std::unique_ptr<GSource, SourceDeleter>;
    void attach(SourcePtr& slot, std::chrono::milliseconds after, GSourceFunc fire);

    std::unique_ptr<GMainContext, ContextDeleter> context_;
    std::unique_ptr<GCancellable, GObjectDeleter> cancellable_;
    SourcePtr timer_, graceTimer_;
    bool timedOut_ = false;
    bool givenUp_ = false;
};

}  // namespace nimbra
