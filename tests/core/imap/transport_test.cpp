#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "LoopbackServer.h"
#include "net/MailError.h"
#include "net/Transport.h"
#include "net/TransportError.h"

namespace nimbra {
namespace {

using testing::LoopbackServer;
using testing::Peer;
using namespace std::chrono_literals;

bool isClosedError(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const MailError& m) {
        return m == MailError::connectionClosed();
    } catch (...) {
        return false;
    }
}

template <class F>
bool failsClosed(F f) {
    try {
        f();
    } catch (...) {
        return isClosedError(std::current_exception());
    }
    return false;
}

TEST(TransportTest, LinesAcrossReadsAndEdgeCases) {
    LoopbackServer server([](Peer& peer) {
        peer.send("first\r");
        std::this_thread::sleep_for(50ms);
        peer.send("\nsecond line\r\n\r\n");
        // A bare LF ends a line as CR LF does; a bare CR stays in the line.
        peer.send("bare\nlf\rcr\r\ncr\r\r\n\n");
        peer.send("12345abc");
        std::this_thread::sleep_for(50ms);
        peer.send("de\r\nlast\r\n");
        peer.closeWrite();
        peer.readLine();
    });
    Transport t("127.0.0.1", server.port());
    t.open(TransportSecurity::none);
    EXPECT_EQ(t.readLine(5), "first");
    EXPECT_EQ(t.readLine(5), "second line");
    EXPECT_EQ(t.readLine(5), "");
    EXPECT_EQ(t.readLine(5), "bare");
    EXPECT_EQ(t.readLine(5), "lf\rcr");
    EXPECT_EQ(t.readLine(5), "cr\r");
    EXPECT_EQ(t.readLine(5), "");
    EXPECT_EQ(t.readBytes(0, 5), "");
    EXPECT_EQ(t.readBytes(5, 5), "12345");
    EXPECT_EQ(t.readBytes(5, 5), "abcde");
    EXPECT_EQ(t.readLine(5), "");
    EXPECT_EQ(t.readLine(5), "last");
    EXPECT_TRUE(failsClosed([&] { t.readLine(5); }));
    EXPECT_TRUE(failsClosed([&] { t.readLine(5); }));  // an ended stream keeps saying so
    t.close();
}

TEST(TransportTest, CloseIsFinalAndIdempotent) {
    LoopbackServer server([](Peer& peer) {
        peer.send("kept\r\n");
        peer.readLine();
    });
    Transport t("127.0.0.1", server.port());
    t.open(TransportSecurity::none);
    ASSERT_TRUE(t.waitForInput(5));
    std::this_thread::sleep_for(50ms);
    t.close();
    t.close();
    EXPECT_TRUE(t.isClosed());
    EXPECT_EQ(t.readLine(5), "kept");  // already buffered lines are still handed out
    EXPECT_TRUE(failsClosed([&] { t.write("x\r\n", 5); }));
    EXPECT_TRUE(failsClosed([&] { t.readLine(5); }));
}

TEST(TransportTest, CloseFromAnotherThreadEndsABlockedRead) {
    std::promise<void> done;
    LoopbackServer server([&](Peer& peer) {
        done.get_future().wait();  // sends nothing
        (void)peer;
    });
    Transport t("127.0.0.1", server.port());
    t.open(TransportSecurity::none);
    std::thread closer([&] {
        std::this_thread::sleep_for(100ms);
        t.close();
    });
    // Were the close not to end it, the read would wait an hour for its time-out.
    EXPECT_TRUE(failsClosed([&] { t.readLine(3600); }));
    closer.join();
    done.set_value();
}

// A read that times out mid-line keeps the bytes it had: the line goes on where it stopped.
TEST(TransportTest, ReadTimesOutPerWait) {
    std::promise<void> sent, more;
    LoopbackServer server([&](Peer& peer) {
        peer.send("partial");
        sent.set_value();
        more.get_future().wait();
        peer.send(" rest\r\n");
        peer.readLine();
    });
    Transport t("127.0.0.1", server.port());
    t.open(TransportSecurity::none);
    sent.get_future().wait();  // the line end never comes within the read's wait
    try {
        t.readLine(0.2);
        ADD_FAILURE() << "no time-out";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::timedOut);
    }
    EXPECT_TRUE(t.waitForInput(60));  // "partial" is buffered, or arrives; a minute only guards a hang
    more.set_value();
    EXPECT_EQ(t.readLine(60), "partial rest");
    t.close();
}

TEST(TransportTest, ConnectionFailuresSurfaceAtFirstUse) {
    int port;
    { LoopbackServer probe([](Peer&) {}); port = probe.port(); }
    // Nothing listens there any more.
    Transport t("127.0.0.1", port);
    t.open(TransportSecurity::none);
    try {
        t.readLine(5);
        ADD_FAILURE() << "no error";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::connectionRefused);
    }
}

TEST(TransportTest, OverlongLineIsAProtocolErrorAndCloses) {
    LoopbackServer server([](Peer& peer) {
        peer.send(std::string(5000, 'x'));
        peer.readLine();
    });
    TransportOptions options;
    options.maxLineLength = 1000;
    Transport t("127.0.0.1", server.port(), options);
    t.open(TransportSecurity::none);
    try {
        t.readLine(5);
        ADD_FAILURE() << "no error";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::protocolError);
    }
    EXPECT_TRUE(t.isClosed());
}

// A peer that announces a huge block and sends a few bytes costs those bytes, not the
// announced count.
TEST(TransportTest, CountedReadGrowsWithTheBytesThatArrive) {
    LoopbackServer server([](Peer& peer) {
        peer.send("0123456789");
        peer.closeWrite();
        peer.readLine();
    });
    Transport t("127.0.0.1", server.port());
    t.open(TransportSecurity::none);
    EXPECT_TRUE(failsClosed([&] { t.readBytes(256u * 1024 * 1024, 5); }));
    EXPECT_LE(t.bufferCapacity(), 1024u * 1024);
    t.close();
}

// Consumed bytes stay in the buffer until more than 65,536 have piled up or all are used.
TEST(TransportTest, Compaction) {
    for (const std::size_t consumed : {std::size_t{65536}, std::size_t{65537}}) {
        std::promise<void> sent, more;
        LoopbackServer server([&, consumed](Peer& peer) {
            std::string data;
            while (data.size() + 1000 <= consumed) data += std::string(998, 'a') + "\r\n";
            data += std::string(consumed - data.size() - 2, 'b') + "\r\n";
            data += "x";
            peer.send(data);
            sent.set_value();
            more.get_future().wait();
            peer.send("\r\n");
            peer.readLine();
        });
        Transport t("127.0.0.1", server.port());
        t.open(TransportSecurity::none);
        sent.get_future().wait();  // everything sent so far is one read
        while (t.consumedByteCount() < consumed) t.readLine(5);
        ASSERT_EQ(t.consumedByteCount(), consumed);
        ASSERT_EQ(t.bufferedByteCount(), consumed + 1);
        more.set_value();
        EXPECT_EQ(t.readLine(5), "x");
        if (consumed == 65536) EXPECT_EQ(t.bufferedByteCount(), consumed + 3);  // not compacted
        else EXPECT_EQ(t.bufferedByteCount(), 3u);                              // compacted to "x" first
        t.close();
    }
}

}  // namespace
}  // namespace nimbra
