#pragma once
// Prints the memory of this process and of its web helpers at one point of a run, as
// "name value..." lines for the parent benchmark to read.

namespace nimbra::bench {

// "APP rss pss anonymous files shared-memory malloc-held malloc-used anonymous-pss", then
// "whole:APP rss anonymous-pss" of the app and its helpers together, "HELPERS rss
// pss anonymous files shared-memory [together added]" and "HELPERS:KIND rss pss ..." for
// each kind of helper, in megabytes. `together` counts each page the helpers map once,
// `added` only those the app does not map as well.
void reportMemory(const char* app, const char* helpers);

}  // namespace nimbra::bench
