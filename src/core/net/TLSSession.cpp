/*
 * Drives the client side of TLS over a socket descriptor it does not own, one non-blocking step at
 * a time. The constructor takes a shared context from a cache keyed by trust setting, ties a new
 * SSL object to the descriptor through a custom BIO, and fixes the name or address the certificate
 * must match before any byte moves. read and write then make one OpenSSL call each and hand its
 * outcome to settle, which returns a status or throws. On wantRead or wantWrite the caller waits
 * for the socket and repeats the call.
 */
#include "net/TLSSession.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "net/TransportError.h"

namespace nimbra {

namespace {

[[noreturn]] void fail(const std::string& sentence) { throw TransportError(TransportError::Kind::tls, sentence); }

// A socket BIO that writes with MSG_NOSIGNAL, so a peer that vanished never raises SIGPIPE.
int bioWrite(BIO* bio, const char* data, int length) {
    // Retry flags left from an earlier call would make a real failure look like a wait, so they
    // are cleared before each attempt.
    BIO_clear_retry_flags(bio);
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    const ssize_t n = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    // The retry flag is what turns a full send buffer into SSL_ERROR_WANT_WRITE, and so into
    // Status::wantWrite, instead of a failed session.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int bioRead(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    const ssize_t n = ::recv(fd, data, static_cast<size_t>(length), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

// OpenSSL flushes the BIO during the handshake and needs a success answer. Writes go straight to
// the socket, so there is nothing to flush.
long bioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bioCreate(BIO* bio) {
    // OpenSSL refuses to read or write through a BIO that is not marked initialised.
    BIO_set_init(bio, 1);
    return 1;
}

// The method table is built once, on first use, under C++'s thread-safe static initialisation, and
// lives as long as the process because existing BIOs point to it.
const BIO_METHOD* socketMethod() {
    static const BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "nimbra socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioControl);
        BIO_meth_set_create(m, bioCreate);
        return m;
    }();
    return method;
}

struct ContextDeleter {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using Context = std::unique_ptr<SSL_CTX, ContextDeleter>;

Context makeContext(const std::string& extraCAFile) {
    Context ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) fail("The secure connection could not be prepared.");
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(ctx.get());
    if (!extraCAFile.empty() && SSL_CTX_load_verify_locations(ctx.get(), extraCAFile.c_str(), nullptr) != 1)
        fail("The certificate authority file “" + extraCAFile + "” could not be read.");
    // With partial writes a call may succeed after sending only part of the data, so callers must
    // advance by the returned count. The moving-buffer mode lets a repeated write pass the same
    // bytes from another address.
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ctx;
}

// Adds a reference for the returned owner, so a cached context can be replaced while the caller
// still holds this one.
Context sharedReference(SSL_CTX* ctx) {
    SSL_CTX_up_ref(ctx);
    return Context(ctx);
}

std::string fileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) fail("The certificate authority file “" + path + "” could not be read.");
    return contents;
}

// Building a context parses the whole system CA bundle (~0.1 CPU s), and a client opens
// several connections at once, so each trust setting's context is built once and shared.
// An extra CA file is read again for every connection: when its contents change, the next
// connection gets a fresh context and sessions still running keep the one they hold.
Context contextFor(const std::string& extraCAFile) {
    static std::mutex guard;
    static Context systemTrust;
    struct WithFile {
        std::string contents;
        Context ctx;
    };
    static std::map<std::string, WithFile> withFile;

    if (extraCAFile.empty()) {
        // The lock is held while the context is built, so connections opened together wait for the
        // first build instead of each doing their own.
        std::lock_guard lock(guard);
        if (!systemTrust) systemTrust = makeContext({});
        return sharedReference(systemTrust.get());
    }
    std::string contents = fileContents(extraCAFile);
    std::lock_guard lock(guard);
    WithFile& entry = withFile[extraCAFile];
    if (!entry.ctx || entry.contents != contents) {
        // Assigned before the contents are recorded: if makeContext throws, the entry keeps its
        // previous state and the next connection tries again.
        entry.ctx = makeContext(extraCAFile);
        entry.contents = std::move(contents);
    }
    return sharedReference(entry.ctx.get());
}

// Takes the oldest queued OpenSSL error as the text and empties the rest of the queue, so
// leftovers cannot colour the result of a later call on this thread.
std::string lastErrorText() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

TLSSession::TLSSession(int fd, const std::string& host, const std::string& extraCAFile) : host_(host) {
    const Context ctx = contextFor(extraCAFile);
    ssl_ = SSL_new(ctx.get());  // SSL_new takes its own reference
    if (!ssl_) fail("The secure connection could not be prepared.");

    BIO* bio = BIO_new(socketMethod());
    if (!bio) fail("The secure connection could not be prepared.");
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    // The SSL object takes over the BIO, used here for both directions, and SSL_free releases it.
    // The descriptor stays open, since the BIO method has no destroy callback.
    SSL_set_bio(ssl_, bio, bio);

    // Sixteen bytes, enough for the result of either inet_pton call; only the return value
    // matters.
    in6_addr scratch{};
    const bool isAddress = inet_pton(AF_INET, host.c_str(), &scratch) == 1 || inet_pton(AF_INET6, host.c_str(), &scratch) == 1;
    if (isAddress) {
        // A literal address is matched against the IP addresses in the certificate, not its DNS
        // names, and no SNI is sent for it.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) != 1) fail("Invalid server address “" + host + "”.");
    } else {
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        // A wildcard must fill a whole label: “*.example.org” can match, “ma*.example.org” cannot.
        X509_VERIFY_PARAM_set_hostflags(SSL_get0_param(ssl_), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(ssl_, host.c_str()) != 1) fail("Invalid server name “" + host + "”.");
    }
    SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
    SSL_set_connect_state(ssl_);
}

TLSSession::~TLSSession() {
    if (ssl_) SSL_free(ssl_);
}

TLSSession::Result TLSSession::read(char* destination, std::size_t capacity) {
    std::size_t got = 0;
    const int ok = SSL_read_ex(ssl_, destination, capacity, &got);
    return settle(ok, got, false);
}

TLSSession::Result TLSSession::write(const char* source, std::size_t count) {
    std::size_t written = 0;
    const int ok = SSL_write_ex(ssl_, source, count, &written);
    return settle(ok, written, true);
}

// Turns the outcome of one OpenSSL call into a Result or an exception. A write may report wantRead
// and a read wantWrite, because the handshake runs inside these calls.
TLSSession::Result TLSSession::settle(int ok, std::size_t count, bool writing) {
    if (ok == 1) return {Status::done, count};
    // Saved first, because the OpenSSL calls that follow may change errno.
    const int savedErrno = errno;
    switch (SSL_get_error(ssl_, ok)) {
        case SSL_ERROR_WANT_READ: return {Status::wantRead};
        case SSL_ERROR_WANT_WRITE: return {Status::wantWrite};
        case SSL_ERROR_ZERO_RETURN: return {Status::endOfStream};
        case SSL_ERROR_SYSCALL:
            ERR_clear_error();
            if (savedErrno == 0 || savedErrno == EPIPE || savedErrno == ECONNRESET) {
                if (!writing && savedErrno == 0) return {Status::endOfStream};
                throw TransportError(TransportError::Kind::io, "The connection to the mail server “" + host_ + "” was reset.");
            }
            throw TransportError(TransportError::Kind::io, "The connection to the mail server “" + host_ + "” failed: " + std::strerror(savedErrno));
        default: break;
    }
    // A rejected certificate also arrives here as a general TLS failure, so the verification
    // result is consulted first to give the more useful reason.
    const long verify = SSL_get_verify_result(ssl_);
    if (verify != X509_V_OK) {
        ERR_clear_error();
        fail("The certificate of the mail server “" + host_ + "” is not trusted: " + X509_verify_cert_error_string(verify) + ".");
    }
    fail("The secure connection to the mail server “" + host_ + "” failed: " + lastErrorText() + ".");
}

}  // namespace nimbra
