#include "accounts/SecretServiceBackend.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>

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
struct ObjectDeleter {
    void operator()(gpointer o) const { g_object_unref(o); }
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

// Whether an item of this address is there but locked. A lookup finds nothing then, and
// no error either, when the keyring's unlock prompt was dismissed or could not be shown.
bool lockedItemExists(const std::string& service, const std::string& account) {
    GError* raw = nullptr;
    std::unique_ptr<SecretService, ObjectDeleter> secretService(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    if (!secretService) return false;
    auto attrs = attributes(service, account);
    raw = nullptr;
    std::unique_ptr<GList, ListDeleter> items(
        secret_service_search_sync(secretService.get(), schema(), attrs.get(), SECRET_SEARCH_ALL, nullptr, &raw));
    error.reset(raw);
    for (GList* l = items.get(); l; l = l->next)
        if (secret_item_get_locked(static_cast<SecretItem*>(l->data))) return true;
    return false;
}

}  // namespace

std::optional<KeychainFailure> SecretServiceBackend::store(std::string_view serviceName, std::string_view accountName,
                                                           std::string_view value) {
    const std::string service(serviceName), account(accountName);
    GError* raw = nullptr;

    std::unique_ptr<SecretService, ObjectDeleter> secretService(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    if (!secretService) return failureOf(error.get());

    // Update in place when the item exists; add it only when there is none.
    auto attrs = attributes(service, account);
    raw = nullptr;
    std::unique_ptr<GList, ListDeleter> items(secret_service_search_sync(
        secretService.get(), schema(), attrs.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &raw));
    error.reset(raw);
    if (error) return failureOf(error.get());

    std::unique_ptr<SecretValue, ValueDeleter> secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));

    if (items) {
        auto* first = static_cast<SecretItem*>(items->data);
        raw = nullptr;
        if (!secret_item_set_secret_sync(first, secret.get(), nullptr, &raw)) {
            error.reset(raw);
            return failureOf(error.get());
        }
        // Duplicates left by other tools would make later reads ambiguous.
        for (GList* l = items->next; l; l = l->next)
            secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, nullptr);
        return std::nullopt;
    }

    const std::string label = "Tandor: " + account;
    raw = nullptr;
    if (!secret_service_store_sync(secretService.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), secret.get(), nullptr, &raw)) {
        error.reset(raw);
        return failureOf(error.get());
    }
    return std::nullopt;
}

KeychainLookup SecretServiceBackend::read(std::string_view serviceName, std::string_view accountName) {
    const std::string service(serviceName), account(accountName);
    GError* raw = nullptr;
    std::unique_ptr<SecretValue, ValueDeleter> value(secret_password_lookup_binary_sync(
        schema(), nullptr, &raw, "service", service.c_str(), "account", account.c_str(), nullptr));
    ErrorPtr error(raw);
    if (error) return KeychainLookup::unreadable(failureOf(error.get()));
    if (!value) {
        if (lockedItemExists(service, account))
            return KeychainLookup::unreadable({-1, "the item is locked and was not unlocked", KeychainProblem::locked});
        return KeychainLookup::missing();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return KeychainLookup::found(std::string(bytes ? bytes : "", bytes ? length : 0));
}

void SecretServiceBackend::remove(std::string_view serviceName, std::string_view accountName) {
    const std::string service(serviceName), account(accountName);
    GError* raw = nullptr;
    secret_password_clear_sync(schema(), nullptr, &raw, "service", service.c_str(), "account", account.c_str(),
                               nullptr);
    ErrorPtr error(raw);  // deleting never fails for the caller
}

}  // namespace nimbra
