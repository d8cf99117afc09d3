#pragma once
// One run of the app on the benchmark's mailbox, in its own process, as a user meets it:
// the window from process start to the first inbox rows, the first HTML message, and (a
// whole session) conversations opened one after another, memory after reading, the
// processor time while idle and a scroll through the list. Prints "name value" lines.
#include <filesystem>

namespace nimbra::bench {

struct SessionOptions {
    std::filesystem::path workDirectory;  // the mailbox's folder
    double startedAt = 0;                 // the steady clock when the parent started this process
    bool launchOnly = false;              // only the first rows and the first HTML message
};

int runAppSession(int argc, char** argv, const SessionOptions& options);

}  // namespace nimbra::bench
