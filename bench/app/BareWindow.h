#pragma once
// For scale: a bare window with one web view and nothing else, as the web engine's own
// floor under the app's memory figures.

namespace nimbra::bench {

// Shows the benchmark's 20 newsletters one after another in the view, reporting the
// memory after the first ("bareOne", "bareHelpersOne") and after the twentieth
// ("bare20", "bareHelpers20"). Returns the process's exit status.
int runBareWindow(int argc, char** argv);

}  // namespace nimbra::bench
