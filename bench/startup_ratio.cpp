// Measures, side by side on one X server, the time from process start to the
// first stimulus pair on screen (stereopair) and to the first painted show of
// an empty Qt main window, with and without one line of text. All are watched
// from outside through the X server, so "on screen" means the pixels are
// really there.
//
// With --steps it reports instead when each program reached each step of its
// start-up, as the programs log them (app/start_up_steps.h). With --pairs it
// compares those steps between two builds of this program, started in turn.
//
// usage: startup_ratio [--steps] STEREOPAIR EMPTY_MAIN_WINDOW [TRIALS]   (needs DISPLAY)
//        startup_ratio --pairs STEREOPAIR OTHER_STEREOPAIR [PAIRS]
// The core comes before Xlib, whose macros (None, ...) would clash with it.
#include "session/session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

std::optional<Window> FindTopLevel(Display* display, const char* name) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title) {
            if (std::strcmp(title, name) == 0) found = children[i];
            XFree(title);
        }
    }
    if (children) XFree(children);
    return found;
}

// Whether the window's area at (x, y) shows `pixels` (0xRRGGBB, row by row).
bool Shows(Display* display, Window window, int x, int y, int width, int height,
           const std::vector<std::uint32_t>& pixels) {
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return false;
    bool same = true;
    for (int row = 0; row < height && same; ++row)
        for (int column = 0; column < width && same; ++column)
            same = (XGetPixel(image, column, row) & 0xFFFFFFu) == pixels[static_cast<std::size_t>(row * width + column)];
    XDestroyImage(image);
    return same;
}

std::vector<std::uint32_t> Rgb(const stereopair::StimulusImage& image) {
    std::vector<std::uint32_t> rgb(stereopair::kPixelCount);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) rgb[static_cast<std::size_t>(y * 300 + x)] = image.pixel(x, y) & 0xFFFFFFu;
    return rgb;
}

struct Target {
    const char* program;
    const char* argument;  // or nullptr
    const char* windowName;
    // True once the window shows what counts as "on screen".
    bool (*ready)(Display*, Window, const XWindowAttributes&);
};

std::vector<std::uint32_t> gLeft, gRight;

bool PairShown(Display* d, Window w, const XWindowAttributes& a) {
    const int clientTop = a.height - 504;  // under the menu bar
    // Poll one pixel of each image (cyan left, red right at (100, 100)) and
    // compare the whole pair only once they show: reading 2 x 300 x 300
    // pixels on every poll would load the machine the program starts on.
    if (!Shows(d, w, 4 + 100, clientTop + 8 + 100, 1, 1, {gLeft[100 * 300 + 100]}) ||
        !Shows(d, w, 312 + 100, clientTop + 8 + 100, 1, 1, {gRight[100 * 300 + 100]}))
        return false;
    return Shows(d, w, 4, clientTop + 8, 300, 300, gLeft) && Shows(d, w, 312, clientTop + 8, 300, 300, gRight);
}

bool EmptyShown(Display* d, Window w, const XWindowAttributes& a) {
    return Shows(d, w, a.width / 2, a.height / 2, 1, 1, {0x123456u});
}

// One run of a target on the test's X server, ended when this goes. With
// `stepLog` the target logs its start-up steps there instead of to stderr.
class Run {
public:
    explicit Run(const Target& target, int stepLog = -1) : start(Clock::now()), child_(fork()) {
        if (child_ != 0) return;
        if (stepLog >= 0) {
            dup2(stepLog, STDERR_FILENO);
            setenv("QT_LOGGING_RULES", "stereopair.startup.debug=true", 1);
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execl(target.program, target.program, target.argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        if (child_ <= 0) return;  // fork failed: there is nothing to end, and kill(-1) would end everything
        kill(child_, SIGTERM);
        waitpid(child_, nullptr, 0);
    }

    const Clock::time_point start;

private:
    const pid_t child_;
};

// Milliseconds from fork to the target being on screen, or a negative value.
double Measure(Display* display, const Target& target) {
    const Run run(target);
    double elapsed = -1;
    while (Clock::now() - run.start < std::chrono::seconds(30)) {
        if (const auto window = FindTopLevel(display, target.windowName)) {
            XWindowAttributes attributes;
            // Count from the probe that found the window ready, not from the end
            // of checking it: reading and comparing the whole pair takes far
            // longer than the empty window's one pixel, and is no part of start-up.
            const auto probed = Clock::now();
            if (XGetWindowAttributes(display, *window, &attributes) && attributes.map_state == IsViewable &&
                target.ready(display, *window, attributes)) {
                elapsed = std::chrono::duration<double, std::milli>(probed - run.start).count();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XSync(display, False);
    return elapsed;
}

// Milliseconds from fork to each start-up step the target logs, once it has
// logged every one of `awaited`; empty if it never got that far.
std::map<std::string, double> Steps(const Target& target, const std::vector<std::string>& awaited) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    std::map<std::string, double> steps;
    const auto complete = [&] {
        return std::all_of(awaited.begin(), awaited.end(), [&](const std::string& step) { return steps.count(step); });
    };
    std::string pending;
    char buffer[4096];
    pollfd readable{out[0], POLLIN, 0};
    const Run run(target, out[1]);
    close(out[1]);
    const double forkedAt = std::chrono::duration<double, std::milli>(run.start.time_since_epoch()).count();
    while (!complete() && Clock::now() - run.start < std::chrono::seconds(30) && poll(&readable, 1, 1000) > 0) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            const std::string prefix = "stereopair.startup: ";
            if (line.rfind(prefix, 0) != 0) continue;
            char* rest = nullptr;
            const double at = std::strtod(line.c_str() + prefix.size(), &rest);  // the same steady clock
            if (rest && *rest == ' ') steps.emplace(rest + 1, at - forkedAt);
        }
    }
    close(out[0]);
    if (!complete()) return {};
    return steps;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int StepsReport(const Target (&targets)[3], int trials) {
    // Each program is followed until its first frame is sent, and this one
    // also until its start-up pair is painted, wherever that falls.
    const std::vector<std::string> awaited[3] = {
        {"first frame sent", "start-up pair painted"}, {"first frame sent"}, {"first frame sent"}};
    std::map<std::string, std::vector<double>> times[3];
    for (int i = 0; i < trials; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int t = (i + k) % 3;
            const auto steps = Steps(targets[t], awaited[t]);
            if (steps.empty()) {
                std::fprintf(stderr, "trial %d: %s did not log its start-up\n", i + 1, targets[t].windowName);
                return 1;
            }
            for (const auto& [step, at] : steps) times[t][step].push_back(at);
        }
    }
    // Rows in the order the steps happen: a step that comes before another in
    // every run has the smaller median too. Steps this program does not log
    // are placed by the first yardstick that does.
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& target : times)
        for (const auto& [step, at] : target)
            if (std::none_of(rows.begin(), rows.end(), [&](const auto& row) { return row.second == step; }))
                rows.emplace_back(Median(at), step);
    std::stable_sort(rows.begin(), rows.end());
    std::printf("median over %d runs, ms from process start, in the order the steps happen\n%-24s%15s%15s%18s\n",
                trials, "step", "stereopair", "empty window", "one line of text");
    for (const auto& row : rows) {
        std::printf("%-24s", row.second.c_str());
        for (auto& target : times) {
            const auto found = target.find(row.second);
            const int width = &target == &times[2] ? 18 : 15;
            if (found == target.end()) std::printf("%*s", width, "");
            else std::printf("%*.1f", width, Median(found->second));
        }
        std::printf("\n");
    }
    return 0;
}

// Two builds of this program, started in turn `pairs` times each: the median
// of each step they both log, from process start and from `main`, and how
// much sooner the first reached it counted from `main`. The time before
// `main` is Qt being linked, the same in both, and it varies the most.
int PairsReport(const Target (&builds)[2], int pairs) {
    std::map<std::string, std::vector<double>> fromStart[2], fromMain[2];
    for (int i = 0; i < pairs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const int b = (i + k) % 2;
            const auto steps = Steps(builds[b], {"main", "first frame sent"});
            if (steps.empty()) {
                std::fprintf(stderr, "pair %d: %s did not log its start-up\n", i + 1, builds[b].program);
                return 1;
            }
            for (const auto& [step, at] : steps) {
                fromStart[b][step].push_back(at);
                fromMain[b][step].push_back(at - steps.at("main"));
            }
        }
    }
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [step, at] : fromStart[0])
        if (fromStart[1].count(step)) rows.emplace_back(Median(at), step);
    std::sort(rows.begin(), rows.end());
    std::printf("median over %d pairs, ms from process start (from main)\n%-24s%22s%22s%14s\n", pairs, "step",
                "first build", "second build", "first sooner");
    for (const auto& [at, step] : rows) {
        const double first = Median(fromMain[0][step]), second = Median(fromMain[1][step]);
        std::printf("%-24s%13.1f (%5.1f)%13.1f (%5.1f)%+14.1f\n", step.c_str(), at, first,
                    Median(fromStart[1][step]), second, second - first);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool steps = argc > 1 && std::strcmp(argv[1], "--steps") == 0;
    const bool pairs = argc > 1 && std::strcmp(argv[1], "--pairs") == 0;
    if (steps || pairs) --argc, ++argv;
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: startup_ratio [--steps] STEREOPAIR EMPTY_MAIN_WINDOW [TRIALS]\n"
                     "       startup_ratio --pairs STEREOPAIR OTHER_STEREOPAIR [PAIRS]\n");
        return 2;
    }
    const int trials = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    if (pairs) {
        const Target builds[] = {{argv[1], nullptr, "Form1", PairShown}, {argv[2], nullptr, "Form1", PairShown}};
        return PairsReport(builds, trials);
    }
    const Target targets[] = {{argv[1], nullptr, "Form1", PairShown},
                              {argv[2], nullptr, "EmptyMainWindow", EmptyShown},
                              {argv[2], "--one-line", "OneLineWindow", EmptyShown}};
    constexpr int kTargets = 3;
    if (steps) return StepsReport(targets, trials);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: no X display (run it under xvfb-run or tests/app/with_xvfb.sh)\n", argv[0]);
        return 1;
    }
    XSetErrorHandler(IgnoreXErrors);

    stereopair::Session session;
    session.activate();
    gLeft = Rgb(session.pair().left);
    gRight = Rgb(session.pair().right);

    for (const Target& target : targets) Measure(display, target);  // warm the caches once for all
    std::vector<double> times[kTargets];
    for (int i = 0; i < trials; ++i) {
        // Rotate the order, so no program always follows the same other one.
        double trial[kTargets];
        for (int k = 0; k < kTargets; ++k) {
            const int t = (i + k) % kTargets;
            trial[t] = Measure(display, targets[t]);
            if (trial[t] < 0) {
                std::fprintf(stderr, "trial %d: %s never showed what was expected\n", i + 1, targets[t].windowName);
                return 1;
            }
            times[t].push_back(trial[t]);
        }
        std::printf("trial %2d: first pair %7.1f ms   empty window %7.1f ms   one line of text %7.1f ms\n", i + 1,
                    trial[0], trial[1], trial[2]);
    }
    const double app = Median(times[0]), empty = Median(times[1]), oneLine = Median(times[2]);
    std::printf("median over %d trials: first pair %.1f ms, empty window %.1f ms, ratio %.2f; "
                "one line of text %.1f ms, ratio %.2f\n",
                trials, app, empty, app / empty, oneLine, oneLine / empty);
    XCloseDisplay(display);
    return 0;
}
