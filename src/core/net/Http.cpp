/*
 * Performs one blocking HTTP exchange with a fresh libcurl handle. The request and the client's
 * options are set on the handle, the reply's body is collected through a callback into a
 * size-limited buffer, and the outcome becomes either a response or an HttpError. An HTTP error
 * status such as 404 is returned like any other. The one-time library set-up is shared between
 * calls; the handle and buffer are not.
 */
#include "net/Http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

namespace nimbra {
namespace {

void globalInit() {
    // curl_global_init is to run once before a handle is made; call_once makes threads that arrive
    // together wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool overflow = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // The limit counts bytes after decompression, since curl hands over decoded data, and a body
    // of exactly the limit still passes.
    if (sink->body.size() + n > sink->limit) {
        sink->overflow = true;
        return 0;  // makes curl stop with a write error
    }
    sink->body.append(data, n);
    return n;
}

// Adds the extra CA file to the store libcurl already filled with the system's roots.
CURLcode addExtraCA(CURL*, void* sslctx, void* user) {
    auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    if (X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

void check(CURLcode code, const char* what) {
    if (code != CURLE_OK) throw HttpError(std::string(what) + ": " + curl_easy_strerror(code));
}

}  // namespace

HttpResponse HttpClient::perform(const HttpRequest& request) const {
    globalInit();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) throw HttpError("Could not start an HTTP request.");
    CURL* c = easy.get();

    Sink sink;
    sink.limit = request.maxResponseBytes;
    char errorText[CURL_ERROR_SIZE] = {};

    check(curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()), "Bad address");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout * 1000));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // whatever libcurl can decode
    if (request.followRedirects) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        // An http URL may start a request, but a redirect to http fails it.
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    if (options_.extraCAFile) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, addExtraCA);
        // Only a pointer into options_ is handed over, so the client must outlive the transfer.
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &*options_.extraCAFile);
    }

    std::unique_ptr<curl_slist, ListDeleter> connectTo;
    // Appending returns the head of the list, so the pointer gives up the old head first; a plain
    // reset would free the nodes the new list still holds.
    for (const auto& entry : options_.connectTo)
        connectTo.reset(curl_slist_append(connectTo.release(), entry.c_str()));
    if (connectTo) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo.get());

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers)
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl reads the body in place without copying it, and the explicit size lets it hold
        // zero bytes; request outlives the transfer because the call blocks.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body.empty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    const CURLcode code = curl_easy_perform(c);
    // Tested before the code, which for an overflow would only say that writing failed.
    if (sink.overflow) throw HttpError("The server's reply is too large.");
    if (code != CURLE_OK)
        throw HttpError(errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code)));

    HttpResponse response;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(sink.body);
    return response;
}

}  // namespace nimbra
