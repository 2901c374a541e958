/*
 * Makes exFAT images with mkfs.exfat and the mounted driver, and records what each should then
 * hold. Every volume goes through through_driver: the image moves into a work folder named after
 * this process, is put on a loop device, formatted if asked, mounted and handed to a writer;
 * destructors then unmount and detach before the image moves back. The loop and the mount are also
 * entered in the static `live` table, from which a signal handler can undo them. An ExfatTree only
 * collects steps until write() replays them on the mounted root, and deletions that keep the chain
 * are made on the image afterwards.
 */
#include "support/exfat_images.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "support/exfat_volume.h"
#include "support/host_command.h"

namespace test {

namespace {

namespace fs = std::filesystem;

// Work folders are /tmp/morvane-exfat-work-<pid>-XXXXXX: a loop whose image
// lies in one of a process that is gone was left by a killed run.
const char work_prefix[] = "/tmp/morvane-exfat-work-";

// For arguments of shell commands: spaces and dollar signs pass unchanged, but the text itself
// must hold no single quote, which would end the quoting.
std::string in_quotes(const std::string& text) {
    return "'" + text + "'";
}

// The text of a file, or "" when it cannot be read (a loop device's sysfs
// attributes fail to read while another program detaches it; the stream
// would throw on that).
std::string read_text(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    // Read in pieces until the end, since files in /proc and /sys do not report a useful size
    // beforehand.
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

// What the signal handler undoes: the mounts and loops alive now.
struct Live {
    int loop_fd = -1;
    char mount[256] = {};
};
// Static and of fixed size, so that the handler can walk it without allocating. A slot is free
// while loop_fd is negative and mount is empty; one through_driver run takes one for its loop and
// one for its mount.
Live live[4];
// What was in force before guard_signals, at the same index as guarded_signals.
struct sigaction previous[4];
const int guarded_signals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Makes direct system calls instead of running losetup and fusermount, because the signal may have
// interrupted code that holds the allocator's lock. A loop that is still in use when LOOP_CLR_FD
// reaches it is detached at its last close.
void undo_on_signal(int signal) {
    for (Live& slot : live) {
        if (slot.mount[0]) umount2(slot.mount, MNT_DETACH);
        if (slot.loop_fd >= 0) ioctl(slot.loop_fd, LOOP_CLR_FD, 0);
    }
    // The earlier action must be back before the raise below: the signal is blocked while this
    // handler runs, so the raised one is delivered on return and then ends the process or reaches
    // the earlier handler. Otherwise it would come back here endlessly.
    for (int i = 0; i < 4; ++i)
        if (guarded_signals[i] == signal) sigaction(signal, &previous[i], nullptr);
    raise(signal);
}

void guard_signals() {
    // Installing twice would store undo_on_signal itself in `previous`, and the raised signal
    // would then never get past it.
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action = {};
    action.sa_handler = undo_on_signal;
    for (int i = 0; i < 4; ++i) sigaction(guarded_signals[i], &action, &previous[i]);
}

// Does not reserve the slot: it counts as taken once the caller has filled loop_fd or mount. With
// all four in use the result is null, and the caller goes on without cover from the signal
// handler.
Live* take_slot() {
    for (Live& slot : live)
        if (slot.loop_fd < 0 && !slot.mount[0]) return &slot;
    return nullptr;
}

// The process whose work folder holds `path`, or 0.
pid_t work_owner(const std::string& path) {
    const size_t at = path.find(work_prefix);
    if (at == std::string::npos) return 0;
    char* end = nullptr;
    // sizeof counts the closing zero, hence the -1. For
    // "/tmp/morvane-exfat-work-4321-Ab12Cd/volume.img" parsing starts at "4321" and stops at the
    // dash, giving 4321; a number followed by anything else gives 0.
    const long pid = std::strtol(path.c_str() + at + sizeof work_prefix - 1, &end, 10);
    return *end == '-' ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 is not delivered, it only tests whether the process exists. ESRCH is asked for because
// a process of another user fails with EPERM yet is alive. The test for pid > 0 matters too, as
// kill(0, ...) would address this process's own group. If the number has been reused, the work
// counts as still owned and stays.
bool abandoned(const std::string& path) {
    const pid_t pid = work_owner(path);
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// Loops (and their mounts) and work folders left by runs that were killed.
void clean_abandoned_work() {
    for (const fs::directory_entry& block : fs::directory_iterator("/sys/block")) {
        const std::string name = block.path().filename();
        if (name.rfind("loop", 0) != 0) continue;
        const std::string backing = read_text(block.path() / "loop" / "backing_file");
        if (!abandoned(backing)) continue;
        const std::string device = "/dev/" + name;
        // Mounts go before the loop, since a mounted volume keeps its device in use.
        std::ifstream mounts("/proc/self/mounts");
        for (std::string source, target, rest;
             mounts >> source >> target && std::getline(mounts, rest);)
            if (source == device) umount2(target.c_str(), MNT_DETACH);
        run_command("losetup -d " + device);
    }
    std::error_code ignored;
    for (const fs::directory_entry& folder : fs::directory_iterator("/tmp", ignored)) {
        const std::string path = folder.path();
        if (path.rfind(work_prefix, 0) == 0 && abandoned(path)) {
            // Unmounted first, or remove_all would descend into the mounted volume and delete the
            // files there.
            umount2((path + "/root").c_str(), MNT_DETACH);
            fs::remove_all(path, ignored);
        }
    }
}

// A loop device on an image, of `sector_bytes` logical blocks.
class LoopDevice {
  public:
    // On failure device_ stays empty, which tells the destructor that there is nothing to detach;
    // callers look at error() before using device().
    LoopDevice(const std::string& image, uint32_t sector_bytes) {
        const CommandRun run = run_command("losetup -f --show -b " + std::to_string(sector_bytes) +
                                           " " + in_quotes(image));
        if (run.status != 0 || run.output.rfind("/dev/loop", 0) != 0) {
            error_ = "losetup: " + run.output;
            return;
        }
        device_ = run.output.substr(0, run.output.find('\n'));
        slot_ = take_slot();
        // Kept open so that the handler has a descriptor ready for its ioctl. Close-on-exec keeps
        // it out of the commands started later, above all the driver, which would otherwise hold
        // the loop open for as long as it runs.
        if (slot_) slot_->loop_fd = ::open(device_.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~LoopDevice() {
        if (device_.empty()) return;
        // A loop still open (by a driver that is closing) goes once it is closed.
        run_command("losetup -d " + device_);
        // This descriptor is itself one of the opens that can delay the detach, so it is closed
        // after losetup -d has asked for it.
        if (slot_ && slot_->loop_fd >= 0) ::close(slot_->loop_fd);
        if (slot_) slot_->loop_fd = -1;
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& device() const { return device_; }
    const std::string& error() const { return error_; }

  private:
    std::string device_, error_;
    Live* slot_ = nullptr;
};

// The driver's process for `device` on `folder`, found by its arguments.
pid_t driver_process(const std::string& device, const std::string& folder) {
    // /proc/<pid>/cmdline ends each argument with a zero byte, so the zeros are part of the
    // pattern. The shell that ran the command does not match, as it has the whole command in one
    // argument.
    const std::string wanted =
        std::string("mount.exfat-fuse") + '\0' + device + '\0' + folder + '\0';
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0) continue;
        const std::string line = read_text("/proc/" + std::string(entry->d_name) + "/cmdline");
        // Only the tail is compared, because the program may have been started by its full path:
        // "/usr/sbin/mount.exfat-fuse" fits, since a slash stands before the match, while a longer
        // program name with the same ending does not.
        if (line.size() >= wanted.size() &&
            line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0 &&
            (line.size() == wanted.size() || line[line.size() - wanted.size() - 1] == '/'))
            found = pid;
    }
    if (proc) closedir(proc);
    return found;
}

// A zombie has closed its files already, so it counts as gone even though kill still finds it. The
// state follows the last ')' in stat, as the program name between the parentheses may hold spaces
// and parentheses of its own: "4321 (name) Z 1" gives " Z ".
bool process_gone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 1, 3, " Z ") == 0;
}

// The volume on `device` mounted at `folder` by mount.exfat-fuse; the
// destructor unmounts it and waits until the driver has written all and
// ended.
class DriverMount {
  public:
    DriverMount(const std::string& device, const std::string& folder) : folder_(folder) {
        const CommandRun run = run_command("mount.exfat-fuse " + device + " " + in_quotes(folder));
        if (run.status != 0) {
            error_ = "mount.exfat-fuse: " + run.output;
            return;
        }
        // The mount command returns while the driver goes on in the background, so its process has
        // to be looked up. If none is found driver_ stays 0 and the destructor unmounts without
        // waiting.
        driver_ = driver_process(device, folder);
        slot_ = take_slot();
        if (slot_) std::snprintf(slot_->mount, sizeof slot_->mount, "%s", folder.c_str());
    }
    ~DriverMount() {
        if (!error_.empty()) return;
        // A normal unmount fails while something still uses the folder; the lazy one then takes it
        // out of the tree at once and lets it end when its last user does.
        if (run_command("fusermount -u " + in_quotes(folder_)).status != 0)
            umount2(folder_.c_str(), MNT_DETACH);
        // The unmount can return before the driver has finished writing to the device, so its end
        // is what shows that the image is complete. The limit of two minutes keeps a stuck driver
        // from hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (driver_ > 0 && !process_gone(driver_) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (slot_) slot_->mount[0] = '\0';
    }
    DriverMount(const DriverMount&) = delete;
    DriverMount& operator=(const DriverMount&) = delete;

    const std::string& error() const { return error_; }

  private:
    std::string folder_, error_;
    pid_t driver_ = 0;
    Live* slot_ = nullptr;
};

// A work folder of this process, removed at the end.
class WorkFolder {
  public:
    WorkFolder() {
        // The process number in the name is what work_owner reads in a later run. mkdtemp replaces
        // the X's in place; if it fails, path() stays empty.
        std::string pattern = work_prefix + std::to_string(getpid()) + "-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    // Deletes whatever is still inside, so the image must have been moved out and the volume
    // unmounted by then.
    ~WorkFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A rename cannot cross file systems, and /tmp is often one of its own, so a copy followed by a
// removal takes over when it fails. If the copy fails as well, the source stays where it was.
std::string move_file(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return "";
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) return "cannot move " + from + " to " + to + ": " + error.message();
    fs::remove(from, error);
    return "";
}

// Runs `before` on the loop device, then `writer` on the mounted volume, the
// image moved into a work folder meanwhile (so that a killed run's loop is
// known as abandoned) and back.
std::string through_driver(const std::string& image, uint32_t sector_bytes,
                           const std::function<std::string(const std::string&)>& before,
                           const ExfatWriter& writer) {
    // Asked before anything is touched, so without root or a tool the image stays in place.
    const std::string missing = exfat_driver_missing();
    if (!missing.empty()) return missing;
    guard_signals();
    clean_abandoned_work();
    WorkFolder work;
    if (work.path().empty()) return "no work folder";
    const std::string inside = work.path() + "/volume.img", root = work.path() + "/root";
    std::string failure = move_file(image, inside);
    if (!failure.empty()) return failure;
    fs::create_directory(root);
    try {
        // Scope sets the order of release: the mount is declared after the loop and so ends first,
        // and both are gone before the image is moved back below. The same holds when the writer
        // throws, as unwinding has run by the time the catch turns the exception into text.
        LoopDevice loop(inside, sector_bytes);
        failure = loop.error();
        // Runs before the mount because formatting needs the device to itself.
        if (failure.empty() && before) failure = before(loop.device());
        if (failure.empty()) {
            DriverMount mount(loop.device(), root);
            failure = mount.error();
            if (failure.empty()) failure = writer(root);
        }
    } catch (const std::exception& error) {
        failure = std::string("exception: ") + error.what();
    }
    // Moved back after a failure too, so that the caller finds the image at its own path. An
    // earlier failure is reported in preference to one from this move.
    const std::string moved = move_file(inside, image);
    return failure.empty() ? moved : failure;
}

}  // namespace

std::string exfat_driver_missing() {
    if (geteuid() != 0) return "exFAT volumes through the driver need root (loop devices, mounts)";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    for (const char* tool : {"mkfs.exfat", "fsck.exfat", "mount.exfat-fuse", "losetup", "fls"})
        if (run_command(std::string("command -v ") + tool).status != 0)
            return std::string(tool) +
                   " is not installed (packages exfatprogs, exfat-fuse, sleuthkit)";
    return "";
}

std::string make_exfat_image(const std::string& image, const ExfatFormat& format,
                             const ExfatWriter& writer) {
    {
        std::error_code ignored;
        // Starts from an empty file, so nothing of an earlier image survives; growing it below
        // adds bytes that read as zeros. The inner block closes the stream before the resize.
        fs::remove(image, ignored);
        std::ofstream made(image, std::ios::binary);
    }
    std::error_code error;
    fs::resize_file(image, format.volume_bytes, error);
    if (error) return image + ": " + error.message();
    // Formats the loop device rather than the file, so that mkfs.exfat sees the requested sector
    // size as the device's logical block.
    auto format_volume = [&](const std::string& device) {
        const CommandRun run =
            run_command("mkfs.exfat -c " + std::to_string(format.cluster_bytes) + " " + device);
        return run.status == 0 ? std::string() : "mkfs.exfat: " + run.output;
    };
    return through_driver(image, format.sector_bytes, format_volume, writer);
}

std::string write_through_driver(const std::string& image, uint32_t sector_bytes,
                                 const ExfatWriter& writer) {
    return through_driver(image, sector_bytes, nullptr, writer);
}

std::string random_bytes(size_t bytes, uint32_t seed) {
    // The standard fixes this generator's sequence, so a seed gives the same bytes with every
    // library; each byte is the low eight bits of one draw.
    std::mt19937 random(seed);
    std::string data(bytes, '\0');
    for (char& byte : data) byte = static_cast<char>(random());
    return data;
}

// Parents must be added first and no path twice: write() makes one level at a time and takes an
// existing folder for a failure.
ExfatTree& ExfatTree::directory(const std::string& path) {
    steps_.push_back({Kind::directory, path, "", 0});
    directories_.insert(path);
    return *this;
}

// files_ is what the volume should hold at the end, while written_ keeps the bytes for the replay
// even after a later remove(). It has one entry a path, so a file added twice is written both
// times with the last bytes.
ExfatTree& ExfatTree::file(const std::string& path, std::string bytes) {
    steps_.push_back({Kind::file, path, "", 0});
    written_[path] = files_[path] = std::move(bytes);
    return *this;
}

// `chunk` must be above zero, or the loop in write() would not advance.
ExfatTree& ExfatTree::interleaved(const std::string& first, std::string first_bytes,
                                  const std::string& second, std::string second_bytes,
                                  size_t chunk) {
    steps_.push_back({Kind::interleaved, first, second, chunk});
    written_[first] = files_[first] = std::move(first_bytes);
    written_[second] = files_[second] = std::move(second_bytes);
    return *this;
}

// For files added before; directories_ is not changed here. The bytes move to removed_ so that a
// test can compare what it recovers.
ExfatTree& ExfatTree::remove(const std::string& path) {
    steps_.push_back({Kind::remove, path, "", 0});
    removed_[path] = files_[path];
    files_.erase(path);
    return *this;
}

// Adds no step, so write() leaves the file on the volume; make_exfat_image deletes it once the
// driver has ended.
ExfatTree& ExfatTree::remove_keeping_chain(const std::string& path) {
    kept_chains_.push_back(path);
    removed_[path] = files_[path];
    files_.erase(path);
    return *this;
}

std::string make_exfat_image(const std::string& image, const ExfatFormat& format,
                             const ExfatTree& tree) {
    std::string failure = make_exfat_image(image, format, tree.writer());
    ExfatVolume volume(image, true);
    for (const std::string& path : tree.removed_keeping_chain())
        if (failure.empty()) failure = volume.delete_keeping_chain(path);
    return failure;
}

ExfatTree many_files_tree(size_t files, uint32_t cluster) {
    ExfatTree tree;
    std::vector<std::string> folders;
    for (int top = 0; top < 20; ++top) {
        std::string folder = "Folder " + std::to_string(top) + (top % 3 ? " été" : "");
        tree.directory(folder);
        folders.push_back(folder);
        // Folder 0 gets one level below it and Folder 7 eight, then the pattern starts again; with
        // the 20 top folders that makes 102 folders.
        for (int depth = 1; depth <= 1 + top % 8; ++depth) {
            folder += "/Sub " + std::to_string(depth);
            tree.directory(folder);
            folders.push_back(folder);
        }
    }
    // The index sets the folder, the tail's length and its letter: 27 gives 27 times "b". An exFAT
    // name entry holds 15 characters, so these names need from one to several entries.
    auto name = [&](size_t i) {
        const std::string tail(i % 40, static_cast<char>('a' + i % 26));
        return folders[i % folders.size()] + "/Photo " + std::to_string(i) + " ñ " + tail + ".jpg";
    };
    for (size_t i = 0; i < files; ++i) {
        const uint32_t seed = static_cast<uint32_t>(i + 1);
        // Each pair uses up two indexes, hence the extra increment, and the test of i + 1 keeps it
        // within `files`. With clusters of 4,096 bytes, i = 20 gives 8,212 bytes beside 16,384:
        // three clusters and four, taking turns.
        if (i % 20 == 0 && i + 1 < files) {
            tree.interleaved(name(i), random_bytes((2 + i % 5) * cluster + i % 100, seed),
                             name(i + 1), random_bytes((2 + i % 3) * cluster, seed + 1), cluster);
            ++i;
            continue;
        }
        // From 1 byte to three full clusters, and every 97th index empty unless a pair took it.
        // With clusters of 4,096 bytes, i = 5 gives 39,595 % 12,288 + 1 = 2,732.
        const size_t bytes = i % 97 == 0 ? 0 : (i * 7919) % (3 * cluster) + 1;
        tree.file(name(i), random_bytes(bytes, seed));
    }
    tree.directory("Rescue");
    // Eight clusters against six: the first six alternate with those of the file that stays, so
    // following the kept chain matters for getting the bytes back.
    tree.interleaved("Rescue/lost.jpg", random_bytes(7 * cluster + 5, 1), "Rescue/kept.jpg",
                     random_bytes(6 * cluster, 2), cluster);
    return tree.remove_keeping_chain("Rescue/lost.jpg");
}

std::string cached_exfat_image(const std::string& name, const ExfatFormat& format,
                               const ExfatTree& tree, std::string& error) {
    const std::string folder = std::string(MORVANE_BUILD_DIR) + "/exfat";
    const std::string image = folder + "/" + name;
    std::error_code ignored;
    // Found by name alone: the image is not compared with `tree` or `format`, and `error` is left
    // as it was.
    if (fs::exists(image, ignored)) return image;
    fs::create_directories(folder, ignored);
    // Built under another name and renamed only on success, so that a run that breaks off leaves
    // no half-made image to be taken for a finished one.
    error = make_exfat_image(image + ".part", format, tree);
    if (error.empty()) fs::rename(image + ".part", image, ignored);
    return error.empty() ? image : "";
}

std::string many_files_image(ExfatTree& tree, std::string& error) {
    const ExfatFormat format = {512, 4096, 256ull << 20};
    // Built on every call, even when the image is cached; the fixed seeds make it match what was
    // written then.
    tree = many_files_tree(10000, format.cluster_bytes);
    // A change to the tree or the format needs a new name here.
    return cached_exfat_image("files10k-v1.img", format, tree, error);
}

std::string ExfatTree::write(const std::string& root) const {
    // Flushes after each piece, so that a full volume shows up here as a failed write and not
    // later at the close.
    auto put = [&](std::FILE* file, const std::string& bytes, size_t at, size_t count) {
        return std::fwrite(bytes.data() + at, 1, count, file) == count && std::fflush(file) == 0;
    };
    for (const Step& step : steps_) {
        const std::string path = root + "/" + step.path;
        std::error_code error;
        if (step.kind == Kind::directory && !fs::create_directory(path, error))
            return "mkdir " + step.path + ": " + error.message();
        if (step.kind == Kind::remove && !fs::remove(path, error))
            return "rm " + step.path + ": " + error.message();
        if (step.kind == Kind::file) {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            const std::string& bytes = written_.at(step.path);
            const bool done = file && put(file, bytes, 0, bytes.size());
            if (file) std::fclose(file);
            if (!done) return "writing " + step.path + ": " + std::strerror(errno);
        }
        if (step.kind != Kind::interleaved) continue;
        const std::string& one = written_.at(step.path);
        const std::string& two = written_.at(step.other);
        std::FILE* first = std::fopen(path.c_str(), "wb");
        std::FILE* second = std::fopen((root + "/" + step.other).c_str(), "wb");
        bool done = first && second;
        // Without buffers the pieces reach the driver in the order of the loop below.
        if (done) setvbuf(first, nullptr, _IONBF, 0), setvbuf(second, nullptr, _IONBF, 0);
        // With a chunk of 4,096, files of 10,000 and 4,096 bytes are written as 4,096 of the
        // first, 4,096 of the second, then 4,096 and 1,808 of the first alone.
        for (size_t at = 0; done && (at < one.size() || at < two.size()); at += step.chunk) {
            if (at < one.size()) done = put(first, one, at, std::min(step.chunk, one.size() - at));
            if (done && at < two.size())
                done = put(second, two, at, std::min(step.chunk, two.size() - at));
        }
        if (first) std::fclose(first);
        if (second) std::fclose(second);
        if (!done)
            return "writing " + step.path + " and " + step.other + ": " + std::strerror(errno);
    }
    return "";
}

}  // namespace test
