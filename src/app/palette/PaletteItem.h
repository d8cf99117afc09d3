#pragma once
// One row of the command palette: a command, a snooze choice, the mail search, a found
// conversation or the question to the assistant.
#include <functional>
#include <string>

namespace nimbra::app {

struct PaletteItem {
    std::string id;      // unique within one list; the row's identity
    std::string icon;    // symbol name
    std::string title;   // what a query is matched against
    std::string detail;  // secondary text after the title; may be empty
    std::string key;     // the shortcut label shown at the end; a label only
    std::function<void()> action;
};

}  // namespace nimbra::app
