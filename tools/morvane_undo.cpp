// morvane-undo: lists the sector writes the editor journaled for an image,
// and puts them back (undo) or makes them again (redo).
//
//   morvane-undo list IMAGE
//   morvane-undo [--force] undo IMAGE [N]   the last write, or write N and all after it
//   morvane-undo [--force] redo IMAGE [N]   the last undone write, or N and all after it
//   morvane-undo export IMAGE [N..M]        the writes in force as a sector patch
//   morvane-undo [--force] apply PATCH IMAGE  a patch, its old bytes checked first
//
// Each undo and redo is journaled before its sector is written, like the
// editor's own writes. Exit status: 0 done, 1 refused or failed, 2 bad usage
// or an image or journal that cannot be opened.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "journal_history.h"
#include "media/drive.h"
#include "media/drive_mapping.h"
#include "media/journal_file.h"
#include "media/write_journal.h"
#include "patch_commands.h"

namespace {

constexpr int status_done = 0;
constexpr int status_refused = 1;
constexpr int status_usage = 2;

const char usage_text[] =
    "usage: morvane-undo list IMAGE\n"
    "       morvane-undo [--force] undo IMAGE [N]\n"
    "       morvane-undo [--force] redo IMAGE [N]\n"
    "       morvane-undo export IMAGE [N..M]\n"
    "       morvane-undo [--force] apply PATCH IMAGE\n"
    "\n"
    "  list   the journaled writes of IMAGE: number, time, sector, first changed bytes\n"
    "  undo   put back the last write, or write N and every write after it\n"
    "  redo   make the last undone write again, or write N and every undone one after it\n"
    "  export the writes in force (or those of records N to M) as a sector patch\n"
    "  apply  write a patch's new bytes after checking that every old run matches\n"
    "  --force  put the sector back even when it no longer holds what was written\n"
    "\n"
    "Journals are in $XDG_STATE_HOME/morvane (default ~/.local/state/morvane),\n"
    "or in the folder MORVANE_JOURNAL names.\n";

struct Options {
    std::string command, image;
    size_t number = 0;
    bool force = false;
};

int fail(int status, const std::string& message) {
    std::fprintf(stderr, "morvane-undo: %s\n", message.c_str());
    return status;
}

bool parse_number(const std::string& text, size_t& number) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    number = std::strtoul(text.c_str(), nullptr, 10);
    return number > 0;
}

// 0 when the arguments make a command, else the exit status to end with.
int parse_options(int argc, char** argv, Options& o) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return -1;
        }
        if (a == "--version") {
            std::printf("morvane-undo %s\n", MORVANE_VERSION);
            return -1;
        }
        if (a == "--force" || a == "-f")
            o.force = true;
        else
            words.push_back(a);
    }
    bool known = !words.empty() && (words[0] == "list" || words[0] == "undo" || words[0] == "redo");
    size_t most = known && words[0] != "list" ? 3 : 2;
    if (!known || words.size() < 2 || words.size() > most ||
        (words.size() == 3 && !parse_number(words[2], o.number))) {
        std::fputs(usage_text, stderr);
        return status_usage;
    }
    o.command = words[0];
    o.image = words[1];
    return 0;
}

// The image's drives as the editor mapped them, one for each partition and
// container type a record names, opened on first use.
class Image {
  public:
    explicit Image(std::string path) : path_(std::move(path)) {}
    pc::Drive* drive(const pc::JournalRecord& r, std::string& error) {
        std::unique_ptr<pc::Drive>& d = drives_[{r.partition, r.container}];
        if (d == nullptr) d = pc::open_drive({path_, r.partition, false, r.container}, error);
        if (d != nullptr && d->read_only()) {
            error = path_ + " cannot be written";
            return nullptr;
        }
        return d.get();
    }

  private:
    std::string path_;
    std::map<std::pair<int, std::string>, std::unique_ptr<pc::Drive>> drives_;
};

// The sector of a record, read or written by the route it was written by.
uint8_t sector_transfer(pc::Drive& drive, const pc::JournalRecord& r, bool writing,
                        uint8_t* bytes) {
    if (r.route.by_id) {
        pc::SectorAddress at{static_cast<uint8_t>(r.route.side),
                             static_cast<uint8_t>(r.route.track),
                             static_cast<uint8_t>(r.route.sector), r.route.size_code};
        return drive.transfer_sector(writing, at, bytes);
    }
    size_t size = r.new_bytes.size();
    return writing ? drive.write(r.offset, bytes, size) : drive.read(r.offset, bytes, size);
}

// What the sector of a record holds now. A container delivers a sector marked
// with a CRC error with its data, which is what the editor showed and wrote.
bool read_now(pc::Drive& drive, const pc::JournalRecord& r, std::vector<uint8_t>& now) {
    uint8_t status = sector_transfer(drive, r, false, now.data());
    return status == pc::status_ok || (status == pc::status_crc_error && drive.keeps_sector_ids());
}

// Which records act on one sector: its partition and offset, or its ID.
using SectorKey = std::tuple<int, bool, uint64_t>;
SectorKey sector_key(const pc::JournalRecord& r) {
    if (!r.route.by_id) return {r.partition, false, r.offset};
    return {r.partition, true,
            uint64_t{r.route.side} << 32 | uint64_t{r.route.track} << 16 | r.route.sector};
}

// One sector to write: the record it acts on, what the sector holds now and
// what goes there; or a skipped step, only noted.
struct Change {
    HistoryStep step;
    pc::Drive* drive = nullptr;
    const pc::JournalRecord* record = nullptr;
    std::vector<uint8_t> now, restored;
};

// Checks every step before anything is written, following the steps over
// the same sector in order. Empty with `error` and `status` set when one is
// refused.
std::vector<Change> plan_changes(const std::vector<pc::JournalRecord>& records,
                                 const std::vector<HistoryStep>& steps, Image& image, bool force,
                                 std::string& error, int& status) {
    status = status_refused;
    std::map<SectorKey, std::vector<uint8_t>> contents;
    std::vector<Change> changes;
    for (const HistoryStep& step : steps) {
        const pc::JournalRecord& r = records[step.number - 1];
        if (step.skipped) {
            changes.push_back({step, nullptr, &r, {}, {}});
            continue;
        }
        Change c{step, image.drive(r, error), &r, {}, {}};
        if (c.drive == nullptr) {
            status = status_usage;
            return {};
        }
        std::string where = where_text(r) + " (write " + std::to_string(step.number) + ")";
        if (c.drive->origin().container != r.container) {
            error = where + " was made through another container format";
            return {};
        }
        std::vector<uint8_t>& now = contents[sector_key(r)];
        if (now.empty()) {
            now.assign(r.new_bytes.size(), 0);
            if (!read_now(*c.drive, r, now)) {
                error = "cannot read " + where;
                return {};
            }
        }
        const std::vector<uint8_t>& expected = step.undo ? r.new_bytes : r.old_bytes;
        c.restored = step.undo ? r.old_bytes : r.new_bytes;
        if (now != expected && now != c.restored && !force) {
            error = where + " no longer holds what the journal says " +
                    (step.undo ? "was written" : "was put back") +
                    "; it was changed since. Nothing was written (--force writes it anyway)";
            return {};
        }
        c.now = now;
        now = c.restored;
        changes.push_back(std::move(c));
    }
    return changes;
}

std::string step_text(const Change& c) {
    return std::string(c.step.undo ? "undid" : "redid") + " write " +
           std::to_string(c.step.number) + ": " + where_text(*c.record);
}

// Journals one change, writes its sector, and journals how that went.
int apply_change(const Change& c, const std::string& journal) {
    pc::JournalRecord r = *c.record;
    r.kind = c.step.undo ? pc::JournalKind::undo : pc::JournalKind::redo;
    r.target = static_cast<uint32_t>(c.step.number);
    r.time = static_cast<int64_t>(std::time(nullptr));
    r.drive_letter = 0;
    r.old_readable = true;
    r.old_crc_error = false;
    r.old_bytes = c.now;
    r.new_bytes = c.restored;
    r.token = pc::new_record_token();
    std::string error;
    if (!pc::append_journal_record(journal, r, error))
        return fail(status_refused, error + "; sector not written");
    const uint8_t status = sector_transfer(*c.drive, r, true, r.new_bytes.data());
    pc::append_outcome_record(journal, r.token, status, error);
    if (status != pc::status_ok) return fail(status_refused, "cannot write " + where_text(r));
    std::printf("%s\n", step_text(c).c_str());
    return status_done;
}

// Journals and writes each change in turn; a skipped one is only noted.
int apply_changes(const std::vector<Change>& changes, const std::string& journal) {
    bool any_written = false;
    for (const Change& c : changes) {
        if (c.step.skipped) {
            std::printf(
                "skipped write %zu: %s: its old contents could not be read, so it cannot "
                "be undone\n",
                c.step.number, where_text(*c.record).c_str());
            continue;
        }
        if (int status = apply_change(c, journal); status != status_done) return status;
        any_written = true;
    }
    return any_written ? status_done : fail(status_refused, "nothing was undone");
}

int list(const std::vector<pc::JournalRecord>& records) {
    std::vector<WriteState> states = write_states(records);
    std::string out;
    for (size_t i = 0; i < records.size(); ++i)
        out += list_line(records[i], i + 1, states[i]) + "\n";
    std::fputs(out.c_str(), stdout);
    return status_done;
}

}  // namespace

int main(int argc, char** argv) {
    if (int status = 0; run_patch_command(argc, argv, status)) return status;
    Options o;
    if (int status = parse_options(argc, argv, o); status != 0)
        return status < 0 ? status_done : status;
    std::string directory = pc::journal_directory();
    if (directory.empty())
        return fail(status_usage, "the journal is turned off (MORVANE_JOURNAL=off)");
    const std::string journal = pc::journal_path(directory, o.image);
    pc::JournalScan scan;
    std::string error;
    if (!pc::read_journal(journal, scan, error)) return fail(status_usage, error);
    if (scan.skipped_bytes != 0)
        std::fprintf(stderr, "morvane-undo: %llu damaged bytes of %s skipped (a torn record)\n",
                     static_cast<unsigned long long>(scan.skipped_bytes), journal.c_str());
    if (o.command == "list") return list(scan.records);

    std::vector<HistoryStep> steps = o.command == "undo"
                                         ? undo_steps(scan.records, o.number, error)
                                         : redo_steps(scan.records, o.number, error);
    if (steps.empty()) return fail(status_refused, error);
    Image image(o.image);
    int status = status_done;
    std::vector<Change> changes = plan_changes(scan.records, steps, image, o.force, error, status);
    if (changes.empty()) return fail(status, error);
    return apply_changes(changes, journal);
}
