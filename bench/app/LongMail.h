#pragma once
// The reader's web view on one very long mail: a ledger of 20,000 rows (3.5 MB of HTML)
// shown from its beginning and then whole, in a list that scrolls as the conversation does.

namespace nimbra::bench {

// Prints "ledgerBeginning SECONDS" (the beginning on screen), "ledgerWhole SECONDS" (the
// whole on screen after it was asked for), "ledgerOnScreenLoading SECONDS" (how long the
// page on screen was loading meanwhile, so showing nothing of the mail), "ledgerRows N"
// (the rows of the whole on screen), and the renderer's resident megabytes as
// "ledgerRenderer BEGINNING PEAK WHOLE END" (with the beginning shown, the most while the
// whole came, 5 s after the whole showed, and after a scroll to its end). Returns the
// process's exit status.
int runLongMail(int argc, char** argv);

}  // namespace nimbra::bench
