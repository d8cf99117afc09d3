#pragma once
// A Dovecot started by scripts/test-servers/dovecot: either one that a ctest fixture
// started (its folder named by an environment variable) or one started here and stopped
// when this object goes away.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace nimbra::testing {

class DovecotServer {
public:
    // Uses the server in $variable's folder when set; otherwise starts one with `options`.
    static DovecotServer fromEnvironmentOrStart(const char* variable, const std::string& options) {
        if (const char* dir = std::getenv(variable); dir && *dir) return DovecotServer(dir, false);
        char pattern[] = "/tmp/tandor-dovecot-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (!dir) throw std::runtime_error("no temp folder");
        run(script() + " start " + dir + " " + options + " >/dev/null");
        return DovecotServer(dir, true);
    }

    DovecotServer(DovecotServer&& other) noexcept
        : env_(std::move(other.env_)), dir_(std::move(other.dir_)), owned_(other.owned_), usersHandedOut_(other.usersHandedOut_.load()) {
        other.owned_ = false;
    }
    DovecotServer& operator=(DovecotServer&&) = delete;
    ~DovecotServer() {
        if (owned_) {
            std::system((script() + " stop " + dir_).c_str());
            std::system(("rm -rf " + dir_).c_str());
        }
    }

    const std::string& value(const std::string& key) const { return env_.at(key); }
    int starttlsPort() const { return std::stoi(value("DOVECOT_STARTTLS_PORT")); }
    int tlsPort() const { return std::stoi(value("DOVECOT_TLS_PORT")); }
    const std::string& caFile() const { return value("DOVECOT_CA"); }
    const std::string& dir() const { return dir_; }
    static std::string password() { return "tester-password"; }

    // A user not handed out before (the script makes user1 ... user99), so every test
    // starts with empty mailboxes.
    std::string addUser() const {
        const int n = ++usersHandedOut_;
        if (n > 99) throw std::runtime_error("out of test users");
        return "user" + std::to_string(n);
    }

    // doveadm against this server; `input` goes to its standard input.
    void doveadm(const std::string& arguments, const std::string& input = {}) const {
        const std::string command = script() + " doveadm " + dir_ + " " + arguments;
        FILE* pipe = popen(command.c_str(), "w");
        if (!pipe) throw std::runtime_error("cannot run doveadm");
        fwrite(input.data(), 1, input.size(), pipe);
        if (pclose(pipe) != 0) throw std::runtime_error("doveadm failed: " + arguments);
    }

    // Gives the user another password, as when it is changed elsewhere; Dovecot takes it up
    // within a second or two.
    void setPassword(const std::string& user, const std::string& password) const {
        const std::string path = dir_ + "/passwd";
        std::ifstream in(path);
        std::string content, line;
        while (std::getline(in, line))
            content += (line.starts_with(user + ":") ? user + ":{PLAIN}" + password : line) + "\n";
        std::ofstream(path + ".new") << content;
        if (std::rename((path + ".new").c_str(), path.c_str()) != 0) throw std::runtime_error("cannot replace " + path);
    }

    static std::string script() { return std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/dovecot"; }

private:
    DovecotServer(std::string dir, bool owned) : dir_(std::move(dir)), owned_(owned) {
        std::ifstream in(dir_ + "/env");
        std::string line;
        while (std::getline(in, line))
            if (const auto eq = line.find('='); eq != std::string::npos) env_[line.substr(0, eq)] = line.substr(eq + 1);
        if (env_.empty()) throw std::runtime_error("no Dovecot in " + dir_);
    }

    static void run(const std::string& command) {
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }

    std::map<std::string, std::string> env_;
    std::string dir_;
    bool owned_ = false;
    mutable std::atomic<int> usersHandedOut_{0};
};

}  // namespace nimbra::testing
