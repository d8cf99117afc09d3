// Fetches the headers of every message of a 20,000-message mailbox from a throwaway local
// Dovecot, with IMAPConnection and with a raw TLS reader that sends the same FETCH and only
// counts the bytes of the reply. Prints both times and their ratio; never fails a build.
//
//   bench_imap_fetch [messages=20000] [rounds=3]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DovecotServer.h"
#include "imap/IMAPConnection.h"

namespace {

using Clock = std::chrono::steady_clock;
using nimbra::testing::DovecotServer;

// The steady clock never runs backwards, so a change of the system time cannot distort a
// measurement.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Writes the messages straight into the user's Maildir: much faster than appending them.
void fillMaildir(const DovecotServer& server, const std::string& user, int count) {
    namespace fs = std::filesystem;
    // This path has to agree with the mail location the server uses for the user, or SELECT would
    // not find the messages.
    const fs::path maildir = fs::path(server.dir()) / "mail" / user / "Maildir";
    // A Maildir consists of all three directories, although messages are written only to "cur".
    // Missing parents are created too, and directories that exist already are left as they are.
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(maildir / sub);
    std::string body;
    for (int line = 0; line < 40; ++line) body += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod.\r\n";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        // The number occurs twice in the name and keeps it unique: message 1 becomes
        // "1700000001.M1P1.bench:2,S". The ":2,S" ending is the Maildir form for flags and marks
        // the message as seen.
        std::ofstream out(maildir / "cur" / (std::to_string(1700000000 + i) + ".M" + n + "P1.bench:2,S"), std::ios::binary);
        // Each message replies to the one before it, so the threading headers differ from message
        // to message; the first one names msg0, which is not in the mailbox. The empty line before
        // `body` ends the headers.
        out << "Return-Path: <sender" << n << "@example.com>\r\nReceived: from mx.example.com by mail.example.org; Tue, 1 Jul 2003 10:52:37 +0200\r\n"
            << "From: Sender " << n << " <sender" << n << "@example.com>\r\nTo: Reader <reader@example.org>\r\nCc: team@example.org\r\n"
            << "Subject: Weekly report number " << n << " with a subject of ordinary length\r\n"
            << "Date: Tue, 1 Jul 2003 10:52:37 +0200\r\nMessage-ID: <msg" << n << "@example.com>\r\n"
            << "In-Reply-To: <msg" << (i - 1) << "@example.com>\r\nReferences: <msg1@example.com> <msg" << (i - 1) << "@example.com>\r\n"
            << "List-Id: Reports <reports.example.com>\r\nList-Unsubscribe: <https://example.com/u/" << n << ">\r\n"
            << "Content-Type: text/plain; charset=utf-8\r\nX-Spam-Score: 0.1\r\nMIME-Version: 1.0\r\n\r\n" << body;
    }
    // Runs once after the last file, so the directories and every message change owner together.
    std::system(("chown -R nobody:nogroup " + (fs::path(server.dir()) / "mail" / user).string()).c_str());
}

// A raw TLS client that sends command lines and counts reply bytes up to a tagged line.
class RawReader {
public:
    RawReader(int port, const std::string& caFile) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        // Trust and verification are set on the context before `SSL_new`, because a connection
        // takes its settings from the context when it is created.
        SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        // The expected name has to be known before the handshake, which is where the certificate
        // is checked; a mismatch makes `SSL_connect` fail.
        SSL_set1_host(ssl_, "127.0.0.1");
        if (SSL_connect(ssl_) != 1) throw std::runtime_error("TLS");
        // The greeting arrives without being asked for. Reading it here keeps its bytes out of the
        // first command's count.
        readUntil("* OK");
    }
    // `SSL_set_fd` does not hand the socket over to OpenSSL, so it is closed separately from
    // `SSL_free`.
    ~RawReader() {
        SSL_free(ssl_);
        ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    // Sends "tag command" and reads until the tagged completion; returns the bytes read.
    std::size_t command(const std::string& tag, const std::string& text) {
        const std::string line = tag + " " + text + "\r\n";
        SSL_write(ssl_, line.data(), static_cast<int>(line.size()));
        // The newline ties the tag to the start of a line, and the space keeps "R1" from matching
        // "R10". NO and BAD end the read just as OK does.
        return readUntil("\n" + tag + " ");
    }

private:
    // Reads until `marker` and the rest of its line have arrived, and returns the number of bytes
    // received. Only a short tail is kept, so a reply of many megabytes costs little beyond
    // decryption, which is what makes it a baseline for the client.
    std::size_t readUntil(const std::string& marker) {
        std::vector<char> chunk(262144);
        // Lets "\nR1 " match even when the tagged line is the first of the reply. This newline is
        // not counted in `total`.
        std::string tail = "\n";  // each reply starts on a new line
        std::size_t total = 0;
        for (;;) {
            const int n = SSL_read(ssl_, chunk.data(), static_cast<int>(chunk.size()));
            if (n <= 0) throw std::runtime_error("read");
            total += static_cast<std::size_t>(n);
            tail.append(chunk.data(), static_cast<std::size_t>(n));
            const auto at = tail.find(marker);
            // Finding the marker is not enough: if the data stops at "\nR3 OK Fe", the remainder
            // would be left for the next command. The read goes on until the line's CRLF is in.
            if (at != std::string::npos && tail.find("\r\n", at + marker.size()) != std::string::npos) return total;
            // Trimmed only after the search, so a marker split between two reads is still found in
            // the next pass. The 4,096 bytes must be enough for the marker and its whole
            // completion line.
            if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
        }
    }

    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    // Line buffering shows the progress as it happens even when the output goes to a pipe or a
    // file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int messages = argc > 1 ? std::atoi(argv[1]) : 20000;
    // Must be at least 1, because the median below reads an element of each list of times.
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    try {
        DovecotServer server = DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_DIR", "");
        const std::string user = server.addUser();
        auto start = Clock::now();
        fillMaildir(server, user, messages);
        std::printf("filled %d messages in %.2f s\n", messages, secondsSince(start));

        nimbra::TransportOptions options;
        options.extraCAFile = server.caFile();
        nimbra::IMAPConnection connection("127.0.0.1", server.tlsPort(), nimbra::TransportSecurity::tls, options);
        connection.connect();
        connection.authenticate(user, nimbra::Credential::password(DovecotServer::password()));
        // The first SELECT after the files were written is timed by itself, so the server's
        // indexing stays out of the fetch times.
        start = Clock::now();
        const auto info = connection.select("INBOX");
        std::printf("SELECT of %lld messages took %.2f s (server indexing)\n", static_cast<long long>(info.exists), secondsSince(start));

        RawReader raw(server.tlsPort(), server.caFile());
        raw.command("R1", "LOGIN " + user + " " + DovecotServer::password());
        raw.command("R2", "SELECT INBOX");
        // Range and items are those of the client's own fetch, so both readers ask for the same
        // data: with 20,000 messages it starts "FETCH 1:20000".
        const std::string fetch = "FETCH 1:" + std::to_string(info.exists) + " " + nimbra::IMAPConnection::headerItems();

        // Warm the server's caches with one unmeasured run of each.
        std::size_t records = connection.fetchHeadersSequenceRange(1, info.exists).size();
        std::size_t bytes = raw.command("R3", fetch);

        std::vector<double> client, rawTimes;
        // Client and raw reader take turns within a round, so a slow spell of the machine tends to
        // affect both rather than one.
        for (int round = 0; round < rounds; ++round) {
            start = Clock::now();
            records = connection.fetchHeadersSequenceRange(1, info.exists).size();
            client.push_back(secondsSince(start));
            start = Clock::now();
            // Tags go on from the warm-up's R3: three rounds use R4, R5 and R6.
            bytes = raw.command("R" + std::to_string(4 + round), fetch);
            rawTimes.push_back(secondsSince(start));
        }
        std::sort(client.begin(), client.end());
        std::sort(rawTimes.begin(), rawTimes.end());
        // Of three sorted times this takes the middle one; for an even count, such as four, it
        // takes the higher of the two in the middle.
        const double c = client[client.size() / 2], r = rawTimes[rawTimes.size() / 2];
        std::printf("header fetch of %zu messages (%.1f MB of reply), median of %d rounds:\n", records, bytes / 1e6, rounds);
        std::printf("  IMAPConnection  %.3f s  (%.0f messages/s)\n", c, records / c);
        std::printf("  raw TLS reader  %.3f s\n", r);
        std::printf("  ratio           %.2fx  (goal: within 1.30x)\n", c / r);
        connection.logout();
    } catch (const std::exception& e) {
        std::printf("benchmark could not run: %s\n", e.what());
    }
    return 0;
}
