#include "accounts/SecretOperation.h"

namespace nimbra {
namespace {

// How long a cancelled call may take to end: the keyring answers a prompt's dismissal at
// once when it answers at all.
constexpr std::chrono::milliseconds cancelGrace{std::chrono::seconds(5)};

// Where a call's answer lands. A call left behind may still answer later, when this
// thread turns the request's context no more, or never: the slot is then freed by the
// answer, or stays as the call's only leftover.
struct AnswerSlot {
    GAsyncResult* result = nullptr;
    bool leftBehind = false;
};

}  // namespace

SecretOperation::SecretOperation(std::chrono::milliseconds limit)
    : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
    // The calls' answers, and libsecret's own handlers (the prompt's dismissal on a
    // cancel), arrive on this context, which only this thread turns.
    g_main_context_push_thread_default(context_.get());
    attach(timer_, limit, [](gpointer data) -> gboolean {
        auto* self = static_cast<SecretOperation*>(data);
        self->timedOut_ = true;
        g_cancellable_cancel(self->cancellable_.get());
        self->attach(self->graceTimer_, cancelGrace, [](gpointer data) -> gboolean {
            static_cast<SecretOperation*>(data)->givenUp_ = true;
            return G_SOURCE_REMOVE;
        });
        return G_SOURCE_REMOVE;
    });
}

SecretOperation::~SecretOperation() { g_main_context_pop_thread_default(context_.get()); }

void SecretOperation::attach(SourcePtr& slot, std::chrono::milliseconds after, GSourceFunc fire) {
    slot.reset(g_timeout_source_new(static_cast<guint>(after.count())));
    g_source_set_callback(slot.get(), fire, this, nullptr);
    g_source_attach(slot.get(), context_.get());
}

AsyncResultPtr SecretOperation::run(const std::function<void(GAsyncReadyCallback, gpointer)>& start) {
    if (givenUp_) return nullptr;
    auto* slot = new AnswerSlot;
    start(
        [](GObject*, GAsyncResult* done, gpointer data) {
            auto* answer = static_cast<AnswerSlot*>(data);
            if (answer->leftBehind) delete answer;
            else answer->result = G_ASYNC_RESULT(g_object_ref(done));
        },
        slot);
    while (!slot->result && !givenUp_) g_main_context_iteration(context_.get(), TRUE);
    if (!slot->result) {
        slot->leftBehind = true;
        return nullptr;
    }
    AsyncResultPtr result(slot->result);
    delete slot;
    return result;
}

}  // namespace nimbra
