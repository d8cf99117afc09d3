#pragma once
// A scripted IMAP peer over LoopbackServer: reads whole commands (literals included, in
// any of the three forms) and lets the test answer each one.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackServer.h"

namespace nimbra::testing {

struct Command {
    std::string tag;
    std::string text;                   // after the tag; literals inline in place of their announcements
    std::vector<std::string> literals;  // each literal's bytes
    std::vector<bool> synchronizing;    // whether each literal waited for "+"
};

// Reads one command; an empty tag means end of stream.
inline Command readCommand(Peer& peer) {
    Command c;
    std::string line = peer.readLine();
    c.tag = Peer::tagOf(line);
    if (line.empty()) return c;
    std::string text = line.substr(std::min(line.size(), c.tag.size() + 1));
    for (;;) {
        const auto open = text.rfind('{');
        if (text.empty() || text.back() != '}' || open == std::string::npos) break;
        std::string inside = text.substr(open + 1, text.size() - open - 2);
        const bool plus = !inside.empty() && inside.back() == '+';
        if (plus) inside.pop_back();
        const std::size_t size = std::stoul(inside);
        if (!plus) peer.send("+ go ahead\r\n");
        text.resize(open);
        c.literals.push_back(peer.readBytes(size));
        c.synchronizing.push_back(!plus);
        text += "<" + std::to_string(c.literals.size() - 1) + ">";
        text += peer.readLine();
    }
    c.text = text;
    return c;
}

// Greets, then answers commands with `handler` until it returns false or the stream ends.
// Every command text is recorded in `log` (thread-safe).
class FakeIMAPServer {
public:
    using Handler = std::function<bool(const Command&, Peer&)>;

    // `greetingEnd` ends the greeting line (some servers end lines with a bare LF).
    FakeIMAPServer(std::string greeting, Handler handler, std::string greetingEnd = "\r\n")
        : server_([this, greeting = std::move(greeting), handler = std::move(handler),
                   greetingEnd = std::move(greetingEnd)](Peer& peer) {
              peer.send(greeting + greetingEnd);
              for (;;) {
                  Command c = readCommand(peer);
                  if (c.tag.empty()) return;
                  {
                      std::lock_guard lock(mutex_);
                      log_.push_back(c.text);
                  }
                  if (!handler(c, peer)) return;
              }
          }) {}

    int port() const { return server_.port(); }
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    LoopbackServer server_;
};

inline void ok(const Command& c, Peer& peer, const std::string& extra = {}) {
    peer.send(extra + c.tag + " OK done\r\n");
}

}  // namespace nimbra::testing
