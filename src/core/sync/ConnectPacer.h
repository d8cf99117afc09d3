#pragma once
// Spaces out the connection attempts to one account's server, so that no fault can make the
// app hammer it: not a server that drops every connection, not a network that is down, not
// sessions made and stopped in a loop. While attempts succeed nothing waits. After an
// attempt that ended before its sign-in (it failed, or was dropped mid-way), the next may
// start only after a pause of 1 s, doubling with each further failure up to 5 minutes, and
// then as one probe at a time; until a probe has signed in, which ends the pauses, every
// other attempt of the account is refused without touching the network. One pacer serves
// every session the account gets in the process's life, so a session made anew starts
// where the last one left off.
//
// Thread-safe; the pause is measured on the injected clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace nimbra {

class ConnectPacer {
public:
    // One attempt: from before it connects until it has signed in. An attempt that is
    // dropped without a word counts as failed (a connection closed before its sign-in).
    class Attempt {
    public:
        Attempt() = default;
        Attempt(Attempt&& other) noexcept;
        Attempt& operator=(Attempt&& other) noexcept;
        ~Attempt();
        // The server accepted the sign-in. True when that ended a run of failed attempts:
        // the server is reached again, and whoever waits out a pause may try now.
        bool signedIn();
        // The attempt ended before its sign-in; `rethrow` replays why, for the attempts the
        // pacer refuses until the next one may start. `answered`: the server took the
        // connection before it failed (false: refused, unreachable, no answer to it).
        void failed(std::function<void()> rethrow, bool answered = true);
        // Ends the attempt without counting it: it was given up by choice before it asked
        // anything of the server.
        void withdraw();

    private:
        friend class ConnectPacer;
        Attempt(std::shared_ptr<ConnectPacer> pacer, std::uint64_t generation, bool probe)
            : pacer_(std::move(pacer)), generation_(generation), probe_(probe) {}
        bool settle(int outcome, std::function<void()> rethrow = {}, bool answered = true);
        std::shared_ptr<ConnectPacer> pacer_;
        std::uint64_t generation_ = 0;
        bool probe_ = false;
    };

    static std::shared_ptr<ConnectPacer> make(std::shared_ptr<Clock> clock);

    // Starts an attempt, or throws why not: the failure that set off the pause (a copy of
    // it, so the refused attempt reports what the server did), or the error of `abandoned`
    // below when the last attempt was dropped.
    Attempt begin();
    // Seconds until an attempt may start; 0 when it may start now or a probe is under way.
    double secondsUntilNext() const;
    // Attempts ended before their sign-in, in a row.
    int failures() const;
    // The pause under way (its generation), when an attempt nobody answered set it: the
    // server's port refused it or could not be reached. Then a bare knock at that port,
    // which costs the server nothing, tells when it is back. None while attempts go
    // freely or when the server took the last one and failed after.
    std::optional<std::uint64_t> unansweredPause() const;
    // A knock found the server taking connections during that pause: the next attempt may
    // start now. Its failure sets the next pause as any failure does. False when that pause
    // is over (an attempt failed or signed in meanwhile), which the knock leaves as it is.
    bool serverTakesConnections(std::uint64_t pause);
    // The next attempt may start now (the user asked, the network is back), and so may the
    // one after it when an attempt under way fails meanwhile (it may have begun before the
    // network was back); a failure after that takes the pause on from where it was.
    void expedite();

    static constexpr double firstPause = 1;
    static constexpr double longestPause = 300;
    // The pause after `failures` failures in a row.
    static double pauseAfter(int failures);
    static constexpr const char* abandoned =
        "Tandor is waiting a moment before it connects to the mail server again.";

private:
    explicit ConnectPacer(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}
    bool settle(const Attempt& attempt, int outcome, std::function<void()> rethrow, bool answered);

    std::weak_ptr<ConnectPacer> self_;
    const std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    int failures_ = 0;
    double nextAt_ = 0;           // seconds since 1970 on the clock
    std::uint64_t generation_ = 0;  // a new one after each failure or sign-in
    bool probing_ = false;
    bool expedited_ = false;  // the next failure sets no pause
    bool unanswered_ = false;  // the last failure never reached the server
    std::function<void()> lastFailure_;
};

}  // namespace nimbra
