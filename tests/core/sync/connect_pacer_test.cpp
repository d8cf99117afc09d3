// The pause between an account's connection attempts after failures, on virtual time.
#include <gtest/gtest.h>

#include <string>

#include "VirtualClock.h"
#include "net/TransportError.h"
#include "sync/ConnectPacer.h"

using namespace nimbra;

namespace {

std::function<void()> refusedBy(const std::string& host) {
    return [host] {
        throw TransportError(TransportError::Kind::connectionRefused, "The mail server “" + host + "” refused the connection.");
    };
}

// The sentence of the error begin() throws, or "" when it let the attempt start.
std::string refusal(ConnectPacer& pacer, ConnectPacer::Attempt* started = nullptr) {
    try {
        auto attempt = pacer.begin();
        if (started) *started = std::move(attempt);
        else attempt.withdraw();
        return "";
    } catch (const TransportError& e) {
        return e.what();
    }
}

}  // namespace

// Each failure in a row doubles the pause, from one second up to five minutes; until it
// has passed every attempt is refused with the failure that set it off; then exactly one
// attempt (the probe) may go, and the others wait for it.
TEST(ConnectPacer, FailuresSpaceTheAttemptsOutOneProbeAtATime) {
    auto clock = std::make_shared<nimbra::testing::VirtualClock>();
    auto pacer = ConnectPacer::make(clock);
    const double pauses[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
    {
        auto first = pacer->begin();
        first.failed(refusedBy("a.example"));
    }
    for (double pause : pauses) {
        SCOPED_TRACE(pause);
        EXPECT_DOUBLE_EQ(pacer->secondsUntilNext(), pause);
        EXPECT_EQ(refusal(*pacer), "The mail server “a.example” refused the connection.");
        clock->advance(pause - 0.5);
        EXPECT_NE(refusal(*pacer), "") << "an attempt before its pause was over";
        clock->advance(0.5);
        ConnectPacer::Attempt probe;
        ASSERT_EQ(refusal(*pacer, &probe), "");
        EXPECT_NE(refusal(*pacer), "") << "a second attempt beside the probe";
        EXPECT_EQ(pacer->secondsUntilNext(), 0) << "the loop would wait for a probe under way";
        probe.failed(refusedBy("a.example"));
    }
    EXPECT_EQ(pacer->failures(), 12);

    // A sign-in ends the pauses, and says the server is reached again: every connection
    // may go again at once.
    clock->advance(300);
    {
        auto probe = pacer->begin();
        EXPECT_TRUE(probe.signedIn());
    }
    EXPECT_EQ(pacer->failures(), 0);
    auto a = pacer->begin();
    auto b = pacer->begin();
    EXPECT_FALSE(a.signedIn());
    EXPECT_FALSE(b.signedIn());
}

// Attempts that start together and fail together (the loop and push when the server goes)
// count as one failure; an attempt given up by choice or refused a credential counts for
// nothing; one simply dropped counts, with a sentence of its own; and the user asking, or
// the network coming back, lets the next attempt go at once, the pause growing on from
// where it was when that one fails too.
TEST(ConnectPacer, WhatCountsAsAFailure) {
    auto clock = std::make_shared<nimbra::testing::VirtualClock>();
    auto pacer = ConnectPacer::make(clock);
    {
        auto loop = pacer->begin();
        auto push = pacer->begin();
        loop.failed(refusedBy("a.example"));
        push.failed(refusedBy("a.example"));
    }
    EXPECT_EQ(pacer->failures(), 1);

    clock->advance(1);
    pacer->begin().withdraw();
    EXPECT_EQ(pacer->failures(), 1);
    EXPECT_EQ(refusal(*pacer), "") << "a withdrawn probe leaves the way open";

    { auto dropped = pacer->begin(); }
    EXPECT_EQ(pacer->failures(), 2);
    EXPECT_EQ(refusal(*pacer), ConnectPacer::abandoned);

    // The network comes back while an attempt is under way, which then fails: the next
    // goes at once all the same; its failure sets the pause again.
    pacer->expedite();
    {
        auto underWay = pacer->begin();
        pacer->expedite();
        underWay.failed(refusedBy("a.example"));
    }
    EXPECT_EQ(pacer->failures(), 3);
    EXPECT_EQ(pacer->secondsUntilNext(), 0);
    {
        auto next = pacer->begin();
        next.failed(refusedBy("a.example"));
    }
    EXPECT_EQ(pacer->failures(), 4);
    EXPECT_DOUBLE_EQ(pacer->secondsUntilNext(), 8);
}

// A failure nobody answered (the port refused it, or could not be reached) leaves a pause a
// knock at the port may end; a server that took the connection and failed after leaves
// none. A knock taken ends only the pause it was made for, and the failures go on
// counting: an attempt it let go that fails too sets a longer pause.
TEST(ConnectPacer, AKnockTakenEndsOnlyThePauseNobodyAnswered) {
    auto clock = std::make_shared<nimbra::testing::VirtualClock>();
    auto pacer = ConnectPacer::make(clock);
    pacer->begin().failed(refusedBy("a.example"));
    EXPECT_FALSE(pacer->unansweredPause()) << "a server that answered is knocked at";

    clock->advance(1);
    pacer->begin().failed(refusedBy("a.example"), false);
    const auto knockedFor = pacer->unansweredPause();
    ASSERT_TRUE(knockedFor);
    EXPECT_DOUBLE_EQ(pacer->secondsUntilNext(), 2);
    EXPECT_TRUE(pacer->serverTakesConnections(*knockedFor));
    EXPECT_EQ(pacer->secondsUntilNext(), 0);

    pacer->begin().failed(refusedBy("a.example"), false);
    EXPECT_NE(pacer->unansweredPause(), knockedFor);
    EXPECT_FALSE(pacer->serverTakesConnections(*knockedFor));
    EXPECT_DOUBLE_EQ(pacer->secondsUntilNext(), 4) << "a knock for an earlier pause ended this one";

    clock->advance(4);
    EXPECT_TRUE(pacer->begin().signedIn());
    EXPECT_FALSE(pacer->unansweredPause());
}
