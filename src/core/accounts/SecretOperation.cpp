#include "accounts/SecretOperation.h"

namespace nimbra {

SecretOperation::SecretOperation(std::chrono::milliseconds limit)
    : context_(g_main_context_new()),
      cancellable_(g_cancellable_new()),
      timer_(g_timeout_source_new(static_cast<guint>(limit.count()))) {
    // The calls' answers, and libsecret's own handlers (the prompt's dismissal on a
    // cancel), arrive on this context, which only this thread turns.
    g_main_context_push_thread_default(context_.get());
    g_source_set_callback(
        timer_.get(),
        [](gpointer data) -> gboolean {
            auto* self = static_cast<SecretOperation*>(data);
            self->timedOut_ = true;
            g_cancellable_cancel(self->cancellable_.get());
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timer_.get(), context_.get());
}

SecretOperation::~SecretOperation() { g_main_context_pop_thread_default(context_.get()); }

AsyncResultPtr SecretOperation::run(const std::function<void(GAsyncReadyCallback, gpointer)>& start) {
    GAsyncResult* result = nullptr;
    start(
        [](GObject*, GAsyncResult* done, gpointer data) {
            *static_cast<GAsyncResult**>(data) = G_ASYNC_RESULT(g_object_ref(done));
        },
        &result);
    // A cancelled call ends at once; a prompt being dismissed ends once the keyring answers
    // the dismissal, or the bus gives up waiting for that answer.
    while (!result) g_main_context_iteration(context_.get(), TRUE);
    return AsyncResultPtr(result);
}

}  // namespace nimbra
