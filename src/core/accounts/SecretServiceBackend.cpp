#include "accounts/SecretServiceBackend.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "accounts/SecretOperation.h"

namespace nimbra {
namespace {

// Matched by attributes only, so items written by other Secret Service clients with the
// same service and account are found (and replaced) as well.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "app.tandor.Tandor.Item",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

struct ErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
struct HashDeleter {
    void operator()(GHashTable* h) const { g_hash_table_unref(h); }
};
struct ValueDeleter {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ListDeleter {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// What the user can do about an error of the Secret Service or of the bus to it.
KeychainProblem problemOf(const GError* error) {
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:  // no keyring is running, none can be started
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:  // one could not be started
            case G_DBUS_ERROR_SPAWN_FORK_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_DISCONNECTED:
                return KeychainProblem::unavailable;
            default:
                return KeychainProblem::refused;
        }
    }
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))  // the unlock prompt was dismissed
        return KeychainProblem::locked;
    // The session bus itself could not be reached (no address, no socket).
    if (error->domain == G_IO_ERROR) return KeychainProblem::unavailable;
    return KeychainProblem::refused;
}

KeychainFailure failureOf(const GError* error) {
    if (!error) return {-1, "the Secret Service gave no reason", KeychainProblem::refused};
    return {error->code, error->message ? error->message : "", problemOf(error)};
}

std::unique_ptr<GHashTable, HashDeleter> attributes(const std::string& service, const std::string& account) {
    return std::unique_ptr<GHashTable, HashDeleter>(
        secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr));
}

// A request that ran out of time: the keyring did not answer, or its unlock prompt was not.
KeychainFailure timedOut() { return {-1, "the keyring did not answer in time", KeychainProblem::locked}; }

// The failure of a call of `operation`, which its time limit may have cut short.
KeychainFailure failureOf(const SecretOperation& operation, const GError* error) {
    return operation.timedOut() ? timedOut() : failureOf(error);
}

// Ends a call with `finish(result, &error)`, keeping its error in `error`. A call left
// behind at the limit ends as a cancelled one.
template <typename Finish>
auto ended(const AsyncResultPtr& result, ErrorPtr& error, Finish finish) {
    using Value = decltype(finish(result.get(), nullptr));
    if (!result) {
        error.reset(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "left behind at the time limit"));
        return Value{};
    }
    GError* raw = nullptr;
    Value value = finish(result.get(), &raw);
    error.reset(raw);
    return value;
}

using ServicePtr = std::unique_ptr<SecretService, GObjectDeleter>;

// A connection to the keyring for one request. libsecret's shared one stays bound to the
// keyring that answered it first: once that keyring is gone, a keyring started in its
// place would never be asked.
ServicePtr openService(SecretOperation& operation, ErrorPtr& error) {
    auto result = operation.run([&](GAsyncReadyCallback done, gpointer data) {
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, operation.cancellable(), done,
                            data);
    });
    return ServicePtr(ended(result, error, secret_service_open_finish));
}

std::unique_ptr<GList, ListDeleter> search(SecretOperation& operation, SecretService* service, GHashTable* attributes,
                                           SecretSearchFlags flags, ErrorPtr& error) {
    auto result = operation.run([&](GAsyncReadyCallback done, gpointer data) {
        secret_service_search(service, schema(), attributes, flags, operation.cancellable(), done, data);
    });
    return std::unique_ptr<GList, ListDeleter>(ended(result, error, [service](GAsyncResult* r, GError** e) {
        return secret_service_search_finish(service, r, e);
    }));
}

// Whether an item of this address is there but locked. A lookup finds nothing then, and
// no error either, when the keyring's unlock prompt was dismissed or could not be shown.
bool lockedItemExists(SecretOperation& operation, SecretService* service, GHashTable* attributes) {
    ErrorPtr error;
    auto items = search(operation, service, attributes, SECRET_SEARCH_ALL, error);
    for (GList* l = items.get(); l; l = l->next)
        if (secret_item_get_locked(static_cast<SecretItem*>(l->data))) return true;
    return false;
}

}  // namespace

std::optional<KeychainFailure> SecretServiceBackend::store(std::string_view serviceName, std::string_view accountName,
                                                           std::string_view value) {
    const std::string service(serviceName), account(accountName);
    SecretOperation operation(limit_);
    ErrorPtr error;
    auto keyring = openService(operation, error);
    if (!keyring) return failureOf(operation, error.get());

    // Update in place when the item exists; add it only when there is none.
    auto attrs = attributes(service, account);
    auto items = search(operation, keyring.get(), attrs.get(),
                        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), error);
    if (error) return failureOf(operation, error.get());

    std::unique_ptr<SecretValue, ValueDeleter> secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));

    if (items) {
        auto* first = static_cast<SecretItem*>(items->data);
        auto result = operation.run([&](GAsyncReadyCallback done, gpointer data) {
            secret_item_set_secret(first, secret.get(), operation.cancellable(), done, data);
        });
        if (!ended(result, error, [first](GAsyncResult* r, GError** e) { return secret_item_set_secret_finish(first, r, e); }))
            return failureOf(operation, error.get());
        // Duplicates left by other tools would make later reads ambiguous.
        for (GList* l = items->next; l; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            auto removed = operation.run([&](GAsyncReadyCallback done, gpointer data) {
                secret_item_delete(item, operation.cancellable(), done, data);
            });
            ended(removed, error, [item](GAsyncResult* r, GError** e) { return secret_item_delete_finish(item, r, e); });
        }
        return std::nullopt;
    }

    const std::string label = "Tandor: " + account;
    auto result = operation.run([&](GAsyncReadyCallback done, gpointer data) {
        secret_service_store(keyring.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                             secret.get(), operation.cancellable(), done, data);
    });
    if (!ended(result, error, [&keyring](GAsyncResult* r, GError** e) {
            return secret_service_store_finish(keyring.get(), r, e);
        }))
        return failureOf(operation, error.get());
    return std::nullopt;
}

KeychainLookup SecretServiceBackend::read(std::string_view serviceName, std::string_view accountName) {
    const std::string service(serviceName), account(accountName);
    SecretOperation operation(limit_);
    ErrorPtr error;
    auto keyring = openService(operation, error);
    if (!keyring) return KeychainLookup::unreadable(failureOf(operation, error.get()));
    auto attrs = attributes(service, account);
    auto result = operation.run([&](GAsyncReadyCallback done, gpointer data) {
        secret_service_lookup(keyring.get(), schema(), attrs.get(), operation.cancellable(), done, data);
    });
    std::unique_ptr<SecretValue, ValueDeleter> value(ended(result, error, [&keyring](GAsyncResult* r, GError** e) {
        return secret_service_lookup_finish(keyring.get(), r, e);
    }));
    if (error || operation.timedOut()) return KeychainLookup::unreadable(failureOf(operation, error.get()));
    if (!value) {
        if (lockedItemExists(operation, keyring.get(), attrs.get()))
            return KeychainLookup::unreadable({-1, "the item is locked and was not unlocked", KeychainProblem::locked});
        if (operation.timedOut()) return KeychainLookup::unreadable(timedOut());
        return KeychainLookup::missing();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return KeychainLookup::found(std::string(bytes ? bytes : "", bytes ? length : 0));
}

void SecretServiceBackend::remove(std::string_view serviceName, std::string_view accountName) {
    const std::string service(serviceName), account(accountName);
    SecretOperation operation(limit_);
    ErrorPtr error;  // deleting never fails for the caller
    auto keyring = openService(operation, error);
    if (!keyring) return;
    auto attrs = attributes(service, account);
    auto result = operation.run([&](GAsyncReadyCallback done, gpointer data) {
        secret_service_clear(keyring.get(), schema(), attrs.get(), operation.cancellable(), done, data);
    });
    ended(result, error, [&keyring](GAsyncResult* r, GError** e) {
        return secret_service_clear_finish(keyring.get(), r, e);
    });
}

}  // namespace nimbra
