// How quickly a running app's window answers, measured from outside the way a user meets
// it: the window manager's ping (_NET_WM_PING) is sent to the app's window every few
// milliseconds and the round trip timed. The app answers a ping from its GUI thread, in
// order with the clicks and keys before it, so a round trip is the delay a click would
// have met at that moment, and the longest one is the longest the window was held up.
// Prints one line per second (the slowest round trip of that second and the app's resident
// memory), one per round trip over 100 ms (with when it was sent) and a summary. Never fails. A process whose window is not shown yet is waited for,
// so a probe started beside the app measures from the moment its window shows.
//
//   DISPLAY=:N bench_window_latency PID SECONDS [EVERY_MS] [--at SECOND COMMAND]...
//
// --at runs a shell command at that second of the run, beside the pings (it is not waited
// for), and says so in the output, so that a slow second lines up with what happened.
//
// Long AI answers: the app started by try-app and pointed at the fake Messages API (a
// build whose relay address is the fake's, TANDOR_AI_RELAY=http://127.0.0.1:PORT/v1/messages
// with the fake started --plain) serving long answers scripted by long-answers beside this
// file: start the probe, then ask for the summary, the Ask answer or the rewrite.
//
// Big folder lists arriving: folder-accounts beside this file fills further users of
// try-app's Dovecot with tens of thousands of folders and adds them as accounts through the
// window's Add Account sheet, the way a person does; with --at the second and third account
// arrive while the window is pinged (see folder-accounts for the whole run).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long windowPID(Display* display, Window window, Atom pidAtom) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

// The app's largest shown top-level window.
Window findWindow(Display* display, long pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned int count = 0;
    Window best = 0;
    long bestArea = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
        if (windowPID(display, children[i], pidAtom) != pid) continue;
        const long area = static_cast<long>(a.width) * a.height;
        if (area > bestArea) {
            best = children[i];
            bestArea = area;
        }
    }
    if (children) XFree(children);
    return best;
}

// The process's resident memory in MiB (its VmRSS), 0 once it has gone.
double residentMiB(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

struct Event {
    double at = 0;  // seconds into the run
    std::string command;
    bool started = false;
};

// Starts the command in a shell of its own and does not wait for it.
void launch(const Event& event, double now) {
    std::printf("at %.1f s: %s\n", now, event.command.c_str());
    std::fflush(stdout);
    if (fork() == 0) {
        setsid();
        execl("/bin/sh", "sh", "-c", event.command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::vector<Event> events;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--at") == 0 && i + 2 < argc) {
            events.push_back({std::atof(argv[i + 1]), argv[i + 2]});
            i += 2;
        } else {
            positional.emplace_back(argv[i]);
        }
    }
    if (positional.size() < 2) {
        std::fprintf(stderr, "usage: bench_window_latency PID SECONDS [EVERY_MS] [--at SECOND COMMAND]...\n");
        return 0;
    }
    const long pid = std::atol(positional[0].c_str());
    const double seconds = std::atof(positional[1].c_str());
    const int every = positional.size() > 2 ? std::atoi(positional[2].c_str()) : 20;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 0;
    }
    // A process that is starting gets a minute to show its window; the pings start the
    // moment it shows, so the first moments of a start are measured too.
    Window window = findWindow(display, pid);
    for (const auto waitFrom = Clock::now(); !window && ms(Clock::now() - waitFrom) < 60000 && kill(pid, 0) == 0;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        window = findWindow(display, pid);
    }
    if (!window) {
        std::fprintf(stderr, "no shown window of process %ld\n", pid);
        return 0;
    }
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The app answers to the root window, for whoever listens to its structure.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);

    std::vector<double> trips;
    double secondMax = 0, mostResident = 0;
    int second = 0;
    const auto start = Clock::now();
    long serial = 1;
    while (ms(Clock::now() - start) < seconds * 1000) {
        for (Event& event : events)
            if (!event.started && ms(Clock::now() - start) >= event.at * 1000) {
                event.started = true;
                launch(event, ms(Clock::now() - start) / 1000);
            }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        XEvent out{};
        out.xclient.type = ClientMessage;
        out.xclient.window = window;
        out.xclient.message_type = protocols;
        out.xclient.format = 32;
        out.xclient.data.l[0] = static_cast<long>(ping);
        out.xclient.data.l[1] = ++serial;
        out.xclient.data.l[2] = static_cast<long>(window);
        const auto sent = Clock::now();
        XSendEvent(display, window, False, NoEventMask, &out);
        XFlush(display);
        // The answer comes to the root window with our serial.
        bool answered = false;
        while (!answered) {
            while (XPending(display)) {
                XEvent in;
                XNextEvent(display, &in);
                if (in.type == ClientMessage && in.xclient.message_type == protocols &&
                    static_cast<Atom>(in.xclient.data.l[0]) == ping && in.xclient.data.l[1] == serial)
                    answered = true;
            }
            if (!answered) std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (ms(Clock::now() - start) > seconds * 1000 + 600000) break;  // a window that never answers
        }
        const double trip = ms(Clock::now() - sent);
        trips.push_back(trip);
        // Each long hold, with the moment it began, to line up with the app's own log.
        if (trip > 100) std::printf("held_ms %.1f from_ms %.0f\n", trip, ms(sent - start));
        secondMax = std::max(secondMax, trip);
        const int now = static_cast<int>(ms(Clock::now() - start) / 1000);
        if (now != second) {
            const double resident = residentMiB(pid);
            mostResident = std::max(mostResident, resident);
            std::printf("second %d slowest_ms %.1f rss_mb %.0f\n", second, secondMax, resident);
            std::fflush(stdout);
            second = now;
            secondMax = 0;
        }
        std::this_thread::sleep_until(sent + std::chrono::milliseconds(every));
    }
    if (trips.empty()) return 0;
    std::vector<double> sorted = trips;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))]; };
    const auto over = [&](double limit) { return std::count_if(trips.begin(), trips.end(), [&](double t) { return t > limit; }); };
    std::printf("pings %zu median_ms %.1f p95_ms %.1f p99_ms %.1f max_ms %.1f over_100ms %ld over_200ms %ld over_250ms %ld "
                "max_rss_mb %.0f\n",
                trips.size(), at(0.5), at(0.95), at(0.99), sorted.back(), over(100), over(200), over(250), mostResident);
    XCloseDisplay(display);
    return 0;
}
