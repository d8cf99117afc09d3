#pragma once
// The client side of TLS over an already connected socket: chain and host name are
// always verified (system CAs plus an optional extra CA file), SNI is sent for host names.
#include <cstddef>
#include <string>

typedef struct ssl_st SSL;

namespace nimbra {

class TLSSession {
public:
    // Throws TransportError when the TLS context cannot be set up.
    TLSSession(int fd, const std::string& host, const std::string& extraCAFile);
    ~TLSSession();
    TLSSession(const TLSSession&) = delete;
    TLSSession& operator=(const TLSSession&) = delete;

    enum class Status { done, wantRead, wantWrite, endOfStream };
    struct Result {
        Status status;
        std::size_t count = 0;
    };
    // One step of reading or writing (the handshake runs inside the first one). Throws
    // TransportError for TLS and socket failures, with the verification reason when the
    // server's certificate is not trusted.
    Result read(char* destination, std::size_t capacity);
    Result write(const char* source, std::size_t count);

private:
    Result settle(int ok, std::size_t count, bool writing);

    SSL* ssl_ = nullptr;
    std::string host_;
};

}  // namespace nimbra
