/*
 * Sends one HTTP POST through libcurl and hands the response to a sink as it arrives. httpPost
 * checks the address, fills a libcurl handle and blocks until the transfer ends. Meanwhile libcurl
 * calls back into onWrite, onProgress and, when an extra CA file is set, onSSLContext, which share
 * one Exchange on httpPost's stack. Afterwards the flags in that Exchange are read before
 * libcurl's result code, because a stop by the sink or an exception also shows up there as an
 * error.
 */
#include "ai/HttpPost.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

namespace nimbra {

namespace {

// libcurl's global setup has to come before its other calls, and call_once keeps threads that
// start together from running it twice. Both isAllowedEndpoint and httpPost call this, so either
// may be used first.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
// Receives a string that libcurl allocates through an out-parameter; such strings must be released
// with curl_free. It may stay null when the call fails.
struct CurlString {
    char* text = nullptr;
    ~CurlString() { curl_free(text); }
};

// The pointers borrow from httpPost's arguments and locals, so an Exchange is valid only while
// that call is running.
struct Exchange {
    CURL* handle = nullptr;
    std::exception_ptr failure;  // thrown by the sink; carried across the C callback
    const HttpBodySink* sink = nullptr;
    std::stop_token stop;
    // Tells a deliberate stop by the sink from a real write error, as libcurl reports both with
    // the same code.
    bool sinkStopped = false;
    const std::string* extraCAFile = nullptr;
};

// An exception must not pass through libcurl's C frames, so it is stored here and rethrown by
// httpPost. Returning the full byte count continues the transfer; CURL_WRITEFUNC_ERROR ends it.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(ex->handle, CURLINFO_RESPONSE_CODE, &status);
    try {
        if ((*ex->sink)(status, std::string_view(data, n))) return n;
        ex->sinkStopped = true;
    } catch (...) {
        ex->failure = std::current_exception();
    }
    return CURL_WRITEFUNC_ERROR;
}

// A non-zero result makes libcurl abort with CURLE_ABORTED_BY_CALLBACK. It is also called while no
// data moves, so a stop request works during a silent wait.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ex = static_cast<Exchange*>(user);
    return ex->stop.stop_requested() ? 1 : 0;
}

// Adds the test CA to the verification store on top of the system's certificates.
CURLcode onSSLContext(CURL*, void* sslContext, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    // A file that cannot be loaded fails the connection instead of going on with the system's
    // certificates alone; the user then gets the insecure-connection sentence.
    if (!store || X509_STORE_load_file(store, ex->extraCAFile->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// The user's sentence for a failed transfer; the library's words are for the log only.
const char* sentenceFor(CURLcode rc) {
    // Codes not listed, such as CURLE_OUT_OF_MEMORY, get the general sentence. Cancellation does
    // not arrive here because httpPost handles it earlier.
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return transport::unreachable;
        case CURLE_OPERATION_TIMEDOUT: return transport::timedOut;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_READ_ERROR:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_WEIRD_SERVER_REPLY:
            return transport::cutOff;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
            return transport::insecure;
        default: return transport::failed;
    }
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
    // libcurl's URL parser returns an IPv6 host in brackets, so "[::1]" becomes "::1" before the
    // comparison.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host == "::1") return true;
    // 127.0.0.0/8 written as a dotted quad.
    if (host.substr(0, 4) != "127.") return false;
    int parts = 0, digits = 0;
    for (char c : host) {
        if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3) return false;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

bool isAllowedEndpoint(std::string_view url) {
    initCurlOnce();
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) return false;
    const std::string text(url);
    // libcurl does the parsing, so the host judged here is the one its own parser finds. With no
    // flags set it does not guess a scheme, and an address without one is refused.
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    CurlString scheme, host;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK) return false;
    if (curl_url_get(u.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK) return false;
    const std::string_view s(scheme.text);
    if (s == "https") return true;
    return s == "http" && isLoopbackHost(host.text);
}

long httpPost(const PostRequest& request, const HttpOptions& options, const HttpBodySink& sink,
              std::stop_token stop) {
    initCurlOnce();
    if (!isAllowedEndpoint(request.url))
        throw PostError("Requests go only to https addresses.", false);

    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) throw PostError("Could not start a network request.", false);
    CURL* h = handle.get();

    Exchange ex;
    ex.handle = h;
    ex.sink = &sink;
    ex.stop = stop;
    ex.extraCAFile = &options.extraCAFile;

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        // On failure the old list is untouched and still owned by headers, so throwing frees it.
        // On success the returned pointer heads the same list, so ownership is released before
        // reset; otherwise reset would free the list just extended.
        if (!next) throw PostError("Could not start a network request.", false);
        (void)headers.release();
        headers.reset(next);
    }
    // No "Expect: 100-continue" round trip for larger bodies.
    if (curl_slist* next = curl_slist_append(headers.get(), "Expect:")) {
        (void)headers.release();
        headers.reset(next);
    }
    std::unique_ptr<curl_slist, SlistDeleter> connectTo;
    for (const auto& entry : options.connectTo) {
        curl_slist* next = curl_slist_append(connectTo.get(), entry.c_str());
        if (!next) throw PostError("Could not start a network request.", false);
        (void)connectTo.release();
        connectTo.reset(next);
    }

    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
    // A redirect could lead to an address that isAllowedEndpoint has not checked, and the
    // request's headers might go with it.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so the body must stay alive and unchanged until
    // the transfer ends. The explicit size below lets it contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // This limits the whole transfer, streaming included: the default of 600 seconds becomes
    // 600000 ms. A value under a millisecond turns into 0, which libcurl takes as no limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 60000L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    // Without this libcurl would not call onProgress, and a stop request would go unnoticed during
    // the transfer.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    if (connectTo) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get());
    if (!options.extraCAFile.empty()) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, onSSLContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &ex);
    }

    const CURLcode rc = curl_easy_perform(h);
    // Checked first, since the result code would show just a write error in place of the sink's
    // own exception.
    if (ex.failure) std::rethrow_exception(ex.failure);
    if (ex.sinkStopped) {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    // A stop requested during the transfer counts as cancellation even if the transfer failed for
    // another reason or had just finished.
    if (rc == CURLE_ABORTED_BY_CALLBACK || stop.stop_requested())
        throw PostError("The request was cancelled.", true);
    if (rc != CURLE_OK) {
        // libcurl does not fill the buffer for every error, so its general text for the code is
        // the fallback.
        const std::string detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
        // The request's URL and headers stay out of the line: only the library's words,
        // which name at most the host.
        std::fprintf(stderr, "Tandor AI: the request failed (curl %d): %s\n", static_cast<int>(rc), detail.c_str());
        throw PostError(sentenceFor(rc), false, detail);
    }
    // An HTTP error such as 404 or 500 is not an exception: its body has gone to the sink and the
    // caller must look at the status.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace nimbra
