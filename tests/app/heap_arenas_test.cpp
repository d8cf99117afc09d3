// The allocator keeps few heaps however many threads allocate at once, so what the
// threads free stays in few places that can be reused and given back; big blocks stay
// out of those heaps.
#include <malloc.h>

#include <QtTest>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/HeapTrim.h"

namespace {

// How many heaps (arenas) the allocator has made so far.
int arenaCount() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out) return -1;
    malloc_info(0, out);
    std::fclose(out);
    const std::string info(text, size);
    std::free(text);
    int count = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1)) ++count;
    return count;
}

}  // namespace

class HeapArenasTest : public QObject {
    Q_OBJECT

private slots:
    void threadsAllocatingAtOnceShareFewHeaps() {
        nimbra::app::keepFewHeapArenas();
        const int before = arenaCount();
        QVERIFY(before > 0);
        // Every thread allocates while all the others hold memory too, so none can take a
        // heap another has just let go.
        constexpr int threads = 16;
        std::barrier together(threads);
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back([&together] {
                together.arrive_and_wait();
                std::vector<std::unique_ptr<char[]>> held;
                for (int n = 0; n < 200; ++n) held.push_back(std::make_unique<char[]>(256));
                together.arrive_and_wait();
            });
        for (auto& worker : workers) worker.join();
        QVERIFY2(arenaCount() <= std::max(before, 2), qPrintable(QStringLiteral("%1 heaps before, %2 after")
                                                                    .arg(before)
                                                                    .arg(arenaCount())));
    }

    // Freeing a big block does not send the next big blocks into the heaps, where the small
    // blocks made meanwhile would keep their pages resident: each has a mapping of its own.
    void bigBlocksKeepMappingsOfTheirOwnAfterABiggerOneWasFreed() {
        nimbra::app::keepFewHeapArenas();
        auto allocate = [](std::size_t size) {
            auto* block = static_cast<char*>(std::malloc(size));
            // Written to, so the block is really made.
            for (std::size_t at = 0; at < size; at += 4096) static_cast<volatile char*>(block)[at] = 1;
            return block;
        };
        std::free(allocate(8 << 20));
        for (const std::size_t size : {std::size_t(256) << 10, std::size_t(1) << 20, std::size_t(6) << 20}) {
            const auto mappedBefore = mallinfo2().hblks;
            char* block = allocate(size);
            const auto mappedWith = mallinfo2().hblks;
            std::free(block);
            QVERIFY2(mappedWith == mappedBefore + 1,
                     qPrintable(QStringLiteral("a block of %1 KiB came from a heap").arg(size >> 10)));
        }
    }
};

QTEST_MAIN(HeapArenasTest)
#include "heap_arenas_test.moc"
