// DetachedTreeWatch: a TreeWatch owned by a detached thread, its changes handed over under a lock
// and announced on an eventfd.
#include "system/detached_tree_watch.h"

#include "system/detached_worker.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace tidepool {

namespace {

void mergeInto(WatchChanges& into, WatchChanges&& from) {
    for (size_t root = 0; root < into.trees.size() && root < from.trees.size(); ++root) {
        TreeChanges& tree = into.trees[root];
        TreeChanges& seen = from.trees[root];
        tree.walk = tree.walk || seen.walk;
        if (tree.walk) {
            // A walk looks at everything: the names would only pile up.
            tree.files.clear();
            tree.folders.clear();
            continue;
        }
        tree.files.insert(tree.files.end(), std::make_move_iterator(seen.files.begin()),
                          std::make_move_iterator(seen.files.end()));
        tree.folders.insert(tree.folders.end(), std::make_move_iterator(seen.folders.begin()),
                            std::make_move_iterator(seen.folders.end()));
    }
    for (size_t file = 0; file < into.files.size() && file < from.files.size(); ++file) {
        into.files[file] = into.files[file] || from.files[file];
    }
    into.roots = into.roots || from.roots;
}

void announce(int eventFd) {
    const uint64_t one = 1;
    while (write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

} // namespace

// What the owner and the thread share; it lives as long as either of them.
struct DetachedTreeWatch::Shared {
    Shared(size_t roots, size_t files)
        : pending{std::vector<TreeChanges>(roots), std::vector<bool>(files)},
          complete(roots, false), changed(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
          stop(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Shared() {
        for (const int fd : {changed, stop}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    std::mutex lock;
    std::condition_variable setUpSignal;
    bool setUp = false;        // the thread's watch is set up
    bool setUpSeen = false;    // setUpBy() found it set up: nothing went unseen
    bool setUpTold = false;    // take() has reported a late set-up, or found none to report
    bool waitedInVain = false; // a setUpBy() ended before the set-up
    WatchChanges pending;      // seen and not taken yet
    std::vector<bool> complete;
    const int changed; // readable while pending may hold changes
    const int stop;    // readable once the owner has gone
    std::atomic<bool> stopped{false};
};

void DetachedTreeWatch::run(const std::shared_ptr<Shared>& shared,
                            const std::vector<std::string>& roots, const std::string& extension,
                            const std::vector<std::string>& files) {
    TreeWatch watch;
    // Where the mount stopped answering, this is where the thread waits.
    watch.watch(roots, extension, files);
    bool again = false;
    {
        const std::lock_guard hold(shared->lock);
        again = shared->waitedInVain;
    }
    if (again) {
        // Held past the owner's wait: the calls made while the mount went away failed, and
        // what it covered is watched from nowhere. Set up again over the folders as they are.
        watch.watch(roots, extension, files);
    }
    const auto takeComplete = [&] {
        for (size_t root = 0; root < roots.size(); ++root) {
            shared->complete[root] = watch.complete(root);
        }
    };
    bool late = false;
    {
        const std::lock_guard hold(shared->lock);
        shared->setUp = true;
        takeComplete();
        late = shared->waitedInVain;
    }
    shared->setUpSignal.notify_all();
    // Only an owner that was told "not set up" has something to take: the tree whole. Raised
    // after setUp, so that the take() it wakes finds the set-up to report.
    if (late) {
        announce(shared->changed);
    }
    while (!shared->stopped.load()) {
        pollfd waits[] = {{watch.descriptor(), POLLIN, 0}, {shared->stop, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (shared->stopped.load()) {
            return;
        }
        if (waits[0].revents == 0) {
            continue;
        }
        WatchChanges seen = watch.changes();
        const bool any = seen.any();
        {
            const std::lock_guard hold(shared->lock);
            mergeInto(shared->pending, std::move(seen));
            takeComplete();
        }
        if (any) {
            announce(shared->changed);
        }
    }
}

DetachedTreeWatch::DetachedTreeWatch(std::vector<std::string> roots, std::string extension,
                                     std::vector<std::string> files)
    : roots_(std::move(roots)), files_(std::move(files)),
      shared_(std::make_shared<Shared>(roots_.size(), files_.size())) {
    // The thread holds its own share and copies: it may outlive this object. Where none can be
    // started the watch is never set up: complete() stays false, and the trees are walked at
    // each refresh.
    startDetachedWorker([shared = shared_, roots = roots_, extension = std::move(extension),
                         files = files_] { run(shared, roots, extension, files); });
}

DetachedTreeWatch::~DetachedTreeWatch() {
    shared_->stopped.store(true);
    announce(shared_->stop);
}

int DetachedTreeWatch::descriptor() const {
    return shared_->changed;
}

bool DetachedTreeWatch::setUpBy(std::chrono::steady_clock::time_point until) {
    std::unique_lock hold(shared_->lock);
    if (shared_->setUpSignal.wait_until(hold, until, [this] { return shared_->setUp; })) {
        shared_->setUpSeen = true;
        return true;
    }
    shared_->waitedInVain = true;
    return false;
}

WatchChanges DetachedTreeWatch::take() {
    uint64_t count = 0;
    while (read(shared_->changed, &count, sizeof count) < 0 && errno == EINTR) {
    }
    WatchChanges changes{std::vector<TreeChanges>(roots_.size()), std::vector<bool>(files_.size())};
    const std::lock_guard hold(shared_->lock);
    std::swap(changes, shared_->pending);
    if (shared_->setUp && !shared_->setUpTold) {
        shared_->setUpTold = true;
        if (!shared_->setUpSeen) {
            for (TreeChanges& tree : changes.trees) {
                tree = TreeChanges{};
                tree.walk = true;
            }
            changes.files.assign(changes.files.size(), true);
            // A root found only now may lead elsewhere than was taken while it was not known.
            changes.roots = true;
        }
    }
    return changes;
}

bool DetachedTreeWatch::complete(size_t root) const {
    const std::lock_guard hold(shared_->lock);
    return shared_->setUp && root < shared_->complete.size() && shared_->complete[root];
}

} // namespace tidepool
