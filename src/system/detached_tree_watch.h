// A tree watch set up and read on a thread of its own that nothing waits for, so that folders on a
// mount that stopped answering hold up that thread alone.
#pragma once

#include "system/tree_watch.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tidepool {

class DetachedTreeWatch {
public:
    // Starts a thread that watches as TreeWatch::watch(roots, extension, files) does and reads
    // the events as they come.
    DetachedTreeWatch(std::vector<std::string> roots, std::string extension,
                      std::vector<std::string> files);
    // Tells the thread to end and returns at once: a thread blocked in a stuck mount ends when
    // the mount answers, or with the program.
    ~DetachedTreeWatch();
    DetachedTreeWatch(const DetachedTreeWatch&) = delete;
    DetachedTreeWatch& operator=(const DetachedTreeWatch&) = delete;

    // Readable (for poll or epoll) while changes wait for take().
    int descriptor() const;

    // Waits until the watch is set up or `until` has passed; whether it is set up. A watch set
    // up later than such a wait is set up once more, over the folders as they are then (the
    // calls made while a mount went away failed), and reports every tree to walk, every file as
    // changed and the roots as changed (WatchChanges::roots) once it is, since what changed
    // until then went unseen.
    bool setUpBy(std::chrono::steady_clock::time_point until);

    // The changes seen since the last take, without blocking: one for each root and file, as
    // given.
    WatchChanges take();

    // False until the watch is set up, and once a folder of root `root`'s tree could not be
    // watched (TreeWatch::complete): changes there are seen only by walking the tree.
    bool complete(size_t root) const;

    // The roots and files watched, as given.
    const std::vector<std::string>& roots() const { return roots_; }
    const std::vector<std::string>& files() const { return files_; }

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared, const std::vector<std::string>& roots,
                    const std::string& extension, const std::vector<std::string>& files);

    std::vector<std::string> roots_;
    std::vector<std::string> files_;
    std::shared_ptr<Shared> shared_;
};

} // namespace tidepool
