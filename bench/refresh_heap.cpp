// refresh_heap: runs the tray's delegate over a small transcript tree, drives its refreshes back
// to back and prints the heap in use (mallinfo2) at intervals, to show whether memory grows with
// refreshes. "timer" refreshes as the model's timer does, one after the other with the panel
// closed; "panel" opens and closes the panel, which refreshes on every opening.
#include "shell/app_delegate.h"
#include "shell/popover/popover_host.h"
#include "shell/tray/desktop_status_item.h"
#include "system/rfc3339.h"
#include "usage/load_usage.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Three sessions of two models, all inside both windows.
void writeTree(const fs::path& projects) {
    const tidepool::Instant now = tidepool::currentInstant();
    for (int session = 0; session < 3; ++session) {
        const fs::path folder = projects / ("-home-me-project" + std::to_string(session));
        fs::create_directories(folder);
        std::ofstream file(folder / "session.jsonl");
        for (int line = 0; line < 40; ++line) {
            const tidepool::Instant at = tidepool::plusSeconds(now, -60.0 * (line + 1));
            const char* model = line % 2 == 0 ? "claude-opus-4-6" : "claude-sonnet-4-5";
            file << R"({"type":"assistant","timestamp":")" << tidepool::formatRfc3339UtcMillis(at)
                 << R"(","message":{"model":")" << model
                 << R"(","usage":{"input_tokens":10,"output_tokens":20,)"
                 << R"("cache_creation_input_tokens":30}}})" << '\n';
        }
    }
}

size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

enum class Mode { timer, panel };

std::optional<Mode> modeNamed(const char* name) {
    for (const auto& [text, mode] :
         {std::pair{"timer", Mode::timer}, std::pair{"panel", Mode::panel}}) {
        if (std::strcmp(name, text) == 0) {
            return mode;
        }
    }
    return std::nullopt;
}

int usage() {
    std::fputs("usage: refresh_heap timer|panel [REFRESHES [EVERY]]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Mode> parsed = argc > 1 ? modeNamed(argv[1]) : std::nullopt;
    if (!parsed) {
        return usage();
    }
    const Mode mode = *parsed;
    const int refreshes = argc > 2 ? std::atoi(argv[2]) : 3000;
    const int every = argc > 3 ? std::atoi(argv[3]) : 300;
    if (refreshes <= 0 || every <= 0) {
        return usage();
    }
    char pattern[] = "/tmp/refresh-heap-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const std::string projects = (root / "projects").string();
    const std::string cache = (root / "rate-limits-cache.json").string();
    writeTree(projects);

    int done = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        tidepool::AppDelegate* delegatePointer = nullptr;
        tidepool::AppDelegate delegate(
            {[&delegatePointer] {
                 return std::make_unique<tidepool::DesktopStatusItem>(
                     [&delegatePointer] { return delegatePointer->model().updatedString(); },
                     tidepool::readSessionFacts());
             },
             [projects, cache](const tidepool::UsageSources&, const tidepool::CancelToken& cancel) {
                 return tidepool::loadUsageFrom(projects, cache, cancel);
             },
             {},
             [] {}});
        delegatePointer = &delegate;
        delegate.applicationDidFinishLaunching();
        // What the panel's opening does; the bench has no other hold on the delegate's model.
        auto& model = const_cast<tidepool::StatsModel&>(delegate.model());
        std::printf("refreshes\theap_in_use_bytes\n");
        auto report = [&](int count) {
            if (count % every == 0) {
                std::printf("%d\t%zu\n", count, heapInUse());
                std::fflush(stdout);
            }
        };
        QObject::connect(&model, &tidepool::StatsModel::snapshotPublished, &app, [&] {
            ++done;
            report(done);
            // The next refresh starts on a later turn, after the deliveries of this one.
            QMetaObject::invokeMethod(
                &app,
                [&] {
                    if (done >= refreshes) {
                        app.quit();
                    } else if (mode == Mode::panel) {
                        tidepool::PopoverHost& popover = *delegate.popover();
                        if (popover.isShown()) {
                            popover.close();
                        }
                        emit delegate.statusItem()->clicked(tidepool::StatusItemButton::left);
                    } else {
                        model.refresh();
                    }
                },
                Qt::QueuedConnection);
        });
        app.exec();
    }
    fs::remove_all(root);
    return done >= refreshes ? 0 : 1;
}
