// bench_mime: MIME parsing throughput over the message corpus, beside GMime 3.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <gumbo.h>

#include "Corpus.h"
#include "GMimeParse.h"
#include "html/HTMLText.h"
#include "html/HTMLTree.h"
#include "mime/MIMEParser.h"
#include "store/Store.h"

namespace {

// A floor, not an exact size: loadCorpus adds whole passes over the files, so the total ends at or
// above 4,194,304 bytes.
constexpr std::size_t corpusBytes = 4 * 1024 * 1024;

// A static inside the function is built on the first call and kept until exit, so the returned
// reference stays valid and later calls cost almost nothing. The other accessors here work the
// same way.
const bench::Corpus& corpus() {
    static const bench::Corpus c = bench::loadCorpus(TANDOR_MIME_CORPUS_DIR, corpusBytes);
    return c;
}

// Calling corpus() here builds the messages first if need be, and gives GMime the very bytes the
// other parser reads.
const bench::GMimeCorpus& gmimeCorpus() {
    static const bench::GMimeCorpus c(corpus().messages);
    return c;
}

// Messages dominated by one large base64 attachment, where decoding speed decides.
const bench::Corpus& largeCorpus() {
    // Eight messages, each with 1 MiB of attachment before encoding.
    static const bench::Corpus c = bench::largeAttachmentCorpus(8, 1024 * 1024);
    return c;
}

const bench::GMimeCorpus& gmimeLargeCorpus() {
    static const bench::GMimeCorpus c(largeCorpus().messages);
    return c;
}

// One iteration parses the whole corpus. DoNotOptimize keeps the compiler from dropping a parse
// whose result nobody reads.
void BM_MIMEParser(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& message : corpus().messages) benchmark::DoNotOptimize(nimbra::MIMEParser::parse(message));
    // The library divides these bytes by the measured time to make the bytes_per_second counter
    // that the closing summary relies on. Ten iterations over 4.2 MB count as 42 MB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().totalBytes));
}

void BM_GMimeDecoded(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gmimeCorpus().parseAndDecode());
    // The count is of raw message bytes, not of the decoded bytes parseAndDecode returns, so the
    // rate can be set beside BM_MIMEParser's.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().totalBytes));
}

// Leaves decoding out, so its distance from BM_GMimeDecoded shows what decoding costs GMime.
void BM_GMimeStructureOnly(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gmimeCorpus().parseStructure());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().totalBytes));
}

void BM_MIMEParserLarge(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& message : largeCorpus().messages) benchmark::DoNotOptimize(nimbra::MIMEParser::parse(message));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeCorpus().totalBytes));
}

// Must use the same messages as BM_MIMEParserLarge, since the summary divides one rate by the
// other.
void BM_GMimeDecodedLarge(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gmimeLargeCorpus().parseAndDecode());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largeCorpus().totalBytes));
}

const bench::Corpus& newsletters() {
    static const bench::Corpus c = bench::newsletterCorpus(64);
    return c;
}

// What a synced body costs the store: the message read, its text made (an HTML body read
// as a browser reads it), its preview and the text its index row holds.
void BM_BodyIndex(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& message : corpus().messages) benchmark::DoNotOptimize(nimbra::Store::indexInfo(message));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().totalBytes));
}

// The same work as BM_BodyIndex on HTML-only mail, where turning HTML into text is part of every
// message.
void BM_BodyIndexNewsletters(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& message : newsletters().messages) benchmark::DoNotOptimize(nimbra::Store::indexInfo(message));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * newsletters().totalBytes));
}

// The HTML bodies alone: the newsletters' and one report of a long table, about 8 MB.
struct HTMLBodies {
    std::vector<std::string> bodies;
    std::size_t totalBytes = 0;
};

const HTMLBodies& newsletterBodies() {
    static const HTMLBodies b = [] {
        HTMLBodies out;
        for (const auto& message : newsletters().messages) {
            // The body starts after the first empty line, and the 4 skips that "\r\n\r\n". The
            // newsletters always have one; were it missing, npos + 4 would wrap round to 3 and cut
            // the message at its fourth byte.
            out.bodies.push_back(message.substr(message.find("\r\n\r\n") + 4));
            out.totalBytes += out.bodies.back().size();
        }
        return out;
    }();
    return b;
}

const HTMLBodies& report() {
    static const HTMLBodies b = [] {
        std::string html = "<html><body><h1>Daily telemetry</h1><table border=1><tr><th>ID</th><th>Sensor</th>"
                           "<th>Reading</th><th>Status</th></tr>\n";
        // The size reached, not a row count, ends the table, so the result is slightly over 8 MiB.
        // The remainders make the cells repeat at different periods: row 1000 holds ID1000,
        // probe-0 and 3.25.
        for (int row = 0; html.size() < 8 * 1024 * 1024; ++row)
            html += "<tr><td>ID" + std::to_string(row) + "</td><td><b>probe-" + std::to_string(row % 40) +
                    "</b></td><td align=right>" + std::to_string(row % 997) + ".25</td><td><font color=green>ok</font>"
                    "</td></tr>\n";
        html += "</table></body></html>";
        HTMLBodies out;
        // Read before the move on the next line empties the string.
        out.totalBytes = html.size();
        out.bodies.push_back(std::move(html));
        return out;
    }();
    return b;
}

// The parser's own reading, the tree built and freed, as the text reads it.
void parseOnly(const HTMLBodies& html, benchmark::State& state) {
    for (auto _ : state)
        for (const auto& body : html.bodies) {
            GumboOptions options = kGumboDefaultOptions;
            // Keeps Gumbo from recording parse errors, so that work stays out of the timing.
            options.max_errors = 0;
            GumboOutput* output = gumbo_parse_with_options(&options, body.data(), body.size());
            benchmark::DoNotOptimize(output);
            // Freeing is inside the timed loop on purpose, and takes the same options because they
            // carry the deallocator.
            gumbo_destroy_output(&options, output);
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.totalBytes));
}

// The tree as the text reads it: the parse within its time and memory budgets.
void treeOf(const HTMLBodies& html, benchmark::State& state) {
    for (auto _ : state)
        for (const auto& body : html.bodies) {
            // The tree is destroyed at the end of each pass, so its cleanup is timed too, as in
            // parseOnly.
            nimbra::HTMLTree tree(body);
            benchmark::DoNotOptimize(tree.body());
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.totalBytes));
}

// Starts from the raw body each time, so the figure covers everything htmlToText does and not just
// the walk over a finished tree.
void textOf(const HTMLBodies& html, benchmark::State& state) {
    for (auto _ : state)
        for (const auto& body : html.bodies) benchmark::DoNotOptimize(nimbra::htmlToText(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.totalBytes));
}

// The summary finds these six by name, joining "BM_HTMLParse", "BM_HTMLTree" or "BM_HTMLText" to
// "Newsletters" or "Report". A renamed function would still run, but its comparison line would
// vanish without an error.
void BM_HTMLParseNewsletters(benchmark::State& state) { parseOnly(newsletterBodies(), state); }
void BM_HTMLTreeNewsletters(benchmark::State& state) { treeOf(newsletterBodies(), state); }
void BM_HTMLTextNewsletters(benchmark::State& state) { textOf(newsletterBodies(), state); }
void BM_HTMLParseReport(benchmark::State& state) { parseOnly(report(), state); }
void BM_HTMLTreeReport(benchmark::State& state) { treeOf(report(), state); }
void BM_HTMLTextReport(benchmark::State& state) { textOf(report(), state); }

// Each macro registers its function before main starts. The unit affects only how times are
// printed, not the bytes per second.
BENCHMARK(BM_MIMEParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GMimeDecoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GMimeStructureOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MIMEParserLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GMimeDecodedLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BodyIndexNewsletters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTMLParseNewsletters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTMLTreeNewsletters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTMLTextNewsletters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTMLParseReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTMLTreeReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HTMLTextReport)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's throughput so the ratios can be printed at the end.
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the benchmark's full name, which main looks up once the runs are over.
    std::map<std::string, double> bytesPerSecond;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // The counter is already a rate by the time a run is reported. A run without it leaves
            // no entry, and of several runs with one name the last is kept.
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) bytesPerSecond[run.benchmark_name()] = it->second;
        }
        // Passes the runs on, so the usual console table is still printed.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Initialize takes the library's own flags out of argv; whatever is left over is reported as
    // unknown and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Built before timing starts, so no run pays for reading or generating messages.
    gmimeCorpus();
    // Each GMime corpus builds the messages it copies, so corpus() and largeCorpus() need no calls
    // of their own here.
    gmimeLargeCorpus();
    newsletters();
    newsletterBodies();
    report();
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& rates = reporter.bytesPerSecond;
    // A benchmark that didn't run, for instance because a filter left it out, reads as 0, which
    // the checks below use to skip ratios. MB here means a million bytes, so 4 MiB shows as 4.19.
    auto mbps = [&](const char* name) {
        auto it = rates.find(name);
        return it == rates.end() ? 0.0 : it->second / 1e6;
    };
    double ours = mbps("BM_MIMEParser");
    double decoded = mbps("BM_GMimeDecoded");
    double structure = mbps("BM_GMimeStructureOnly");
    std::printf("\ncorpus: %zu messages, %.2f MB\n", corpus().messages.size(), corpus().totalBytes / 1e6);
    std::printf("MIMEParser (parse, decode bodies, text to UTF-8): %8.1f MB/s\n", ours);
    std::printf("GMime 3    (parse, decode bodies, text to UTF-8): %8.1f MB/s\n", decoded);
    std::printf("GMime 3    (parse structure only):                %8.1f MB/s\n", structure);
    // Only the divisor is checked: if BM_MIMEParser was filtered out while GMime ran, the ratio
    // prints as 0.00.
    if (decoded > 0) std::printf("ratio MIMEParser / GMime, same work:    %.2f\n", ours / decoded);
    if (structure > 0) std::printf("ratio MIMEParser / GMime structure only: %.2f\n", ours / structure);
    double oursLarge = mbps("BM_MIMEParserLarge");
    double gmimeLarge = mbps("BM_GMimeDecodedLarge");
    std::printf("\nlarge attachments: %zu messages, %.2f MB\n", largeCorpus().messages.size(), largeCorpus().totalBytes / 1e6);
    std::printf("MIMEParser: %8.1f MB/s   GMime 3: %8.1f MB/s\n", oursLarge, gmimeLarge);
    // Above 1 means MIMEParser got through the same bytes faster than GMime.
    if (gmimeLarge > 0) std::printf("ratio MIMEParser / GMime, same work:    %.2f\n", oursLarge / gmimeLarge);
    std::printf("\nbody to the store (read, text, preview, index row): corpus %8.1f MB/s, %zu HTML newsletters "
                "(%.2f MB) %8.1f MB/s\n",
                mbps("BM_BodyIndex"), newsletters().messages.size(), newsletters().totalBytes / 1e6,
                mbps("BM_BodyIndexNewsletters"));
    // The text of HTML against the parser's own reading of the same bytes: the time the
    // text takes, as a multiple of the parse's.
    // The tree is the parse within its budgets, in memory freed whole.
    const auto textAgainstParse = [&](const char* what, const std::string& name) {
        // The suffix in `name` picks the three benchmarks that read the same bodies; only then can
        // their rates be compared.
        const double parse = mbps(("BM_HTMLParse" + name).c_str()), tree = mbps(("BM_HTMLTree" + name).c_str()),
                     text = mbps(("BM_HTMLText" + name).c_str());
        // All three rates are needed, as each is printed or divided by. For equal bytes time is
        // the inverse of rate, so text time over parse time is the parse rate over the text rate:
        // 100 MB/s against 40 MB/s gives 2.50.
        if (parse > 0 && tree > 0 && text > 0)
            std::printf("HTML %s: parser %6.1f MB/s, tree %6.1f MB/s, text %6.1f MB/s; text time / parse time %.2f, "
                        "/ tree time %.2f\n",
                        what, parse, tree, text, parse / text, tree / text);
    };
    textAgainstParse("newsletters", "Newsletters");
    textAgainstParse("8 MB report", "Report");
    return 0;
}
