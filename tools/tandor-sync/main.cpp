// tandor-sync: the headless sync engine for tests, benchmarks and people.
//
//   tandor-sync --data-dir DIR VERB [ARGUMENTS]
//
// Passwords come from the environment variable TANDOR_PASSWORD and live only in an
// in-memory keychain for the run.
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>

#include "ServiceVerbs.h"
#include "Verbs.h"

namespace {

using Verb = std::function<int(nimbra::tool::Context&, const nimbra::tool::Arguments&)>;

const std::map<std::string, Verb>& verbs() {
    static const std::map<std::string, Verb> table{
        {"add", nimbra::tool::addVerb},
        {"sync", nimbra::tool::syncVerb},
        {"threads", nimbra::tool::threadsVerb},
        {"search", nimbra::tool::searchVerb},
        {"send", nimbra::tool::sendVerb},
        {"move", nimbra::tool::moveVerb},
        {"undo", nimbra::tool::undoVerb},
        {"unsubscribe", nimbra::tool::unsubscribeVerb},
    };
    return table;
}

int usage() {
    std::cerr << "usage: tandor-sync --data-dir DIR VERB [ARGUMENTS]\nverbs:";
    for (const auto& [name, _] : verbs()) std::cerr << ' ' << name;
    std::cerr << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 3 || args[0] != "--data-dir") return usage();
    auto verb = verbs().find(args[2]);
    if (verb == verbs().end()) return usage();
    try {
        nimbra::tool::Context context{args[1], std::make_shared<nimbra::Store>(args[1]), nimbra::Keychain::inMemory()};
        context.keychain = nimbra::tool::keychainFromEnvironment(*context.store);
        return verb->second(context, nimbra::tool::Arguments({args.begin() + 3, args.end()}));
    } catch (const std::exception& e) {
        std::cerr << "tandor-sync: " << e.what() << '\n';
        return 1;
    }
}
