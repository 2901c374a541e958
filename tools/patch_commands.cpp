/*
 * Carries out the export and apply commands, moving writes from a journal into patch text and from
 * patch text onto an image. Exporting reads the journal, keeps the writes in force on the named
 * partition and prints them as a patch on stdout, while messages go to stderr. Applying loads the
 * patch, works out the final bytes of every sector in memory, and starts writing once that whole
 * plan has succeeded. Each sector then goes through three steps in a fixed order: a journal
 * record, the write itself, and an outcome record tied to the first by its token.
 */
#include "patch_commands.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "journal_history.h"
#include "media/drive.h"
#include "media/drive_mapping.h"
#include "media/journal_file.h"
#include "media/write_journal.h"
#include "sector_patch.h"

namespace {

constexpr int status_done = 0;
constexpr int status_refused = 1;
constexpr int status_usage = 2;

int fail(int status, const std::string& message) {
    std::fprintf(stderr, "morvane-undo: %s\n", message.c_str());
    return status;
}

// "N" or "N..M" (1-based, inclusive); empty for every record.
bool parse_range(const std::string& text, size_t& first, size_t& last) {
    first = 1;
    // The largest size_t stands for no upper limit, so a caller must also stop at the number of
    // records it has.
    last = ~size_t{0};
    if (text.empty()) return true;
    const size_t dots = text.find("..");
    const std::string from = text.substr(0, dots);
    // "3..7" gives 3 and 7. A lone "3" has no dots and serves as both ends, while "3.." leaves an
    // empty second half, which number refuses.
    const std::string to = dots == std::string::npos ? from : text.substr(dots + 2);
    auto number = [](const std::string& t, size_t& n) {
        // Nine digits at most keep the value below 2^32, so strtoul cannot overflow even where
        // unsigned long has 32 bits. The digit test also shuts out the signs and spaces that
        // strtoul would accept.
        if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
            return false;
        n = std::strtoul(t.c_str(), nullptr, 10);
        return n > 0;
    };
    return number(from, first) && number(to, last) && first <= last;
}

// On failure the message is already printed and `status` holds the exit status, so the caller just
// returns it. On success `status` is left as it was.
bool read_records(const std::string& image, std::vector<pc::JournalRecord>& records, int& status) {
    const std::string directory = pc::journal_directory();
    if (directory.empty()) {
        status = fail(status_usage, "the journal is turned off (MORVANE_JOURNAL=off)");
        return false;
    }
    pc::JournalScan scan;
    std::string error;
    if (!pc::read_journal(pc::journal_path(directory, image), scan, error)) {
        status = fail(status_usage, error);
        return false;
    }
    records = std::move(scan.records);
    return true;
}

// The writes in force among records first..last, each as a patched sector:
// those of the partition `image` names (IMAGE@N), as the editor mapped it.
int export_patch(const std::string& image, const std::string& range) {
    size_t first = 0, last = 0;
    if (!parse_range(range, first, last)) return fail(status_usage, "bad range " + range);
    const pc::DriveMapping mapping = pc::parse_drive_mapping(image);
    std::vector<pc::JournalRecord> records;
    int status = status_done;
    if (!read_records(mapping.path, records, status)) return status;
    // The states are worked out from the whole journal, not just the chosen range, and run
    // parallel to it: states[n - 1] belongs to records[n - 1].
    const std::vector<WriteState> states = write_states(records);
    SectorPatch patch;
    patch.image = image;
    for (size_t n = first; n <= last && n <= records.size(); ++n) {
        const pc::JournalRecord& r = records[n - 1];
        // The journal was looked up by the image's path without its partition, so the partition
        // has to be compared record by record.
        if (r.kind != pc::JournalKind::write || states[n - 1] != WriteState::in_force ||
            r.partition != mapping.partition)
            continue;
        if (!r.route.logical || !r.old_readable) {
            std::fprintf(stderr, "morvane-undo: write %zu (%s) left out: %s\n", n,
                         where_text(r).c_str(),
                         r.old_readable ? "not addressed by logical sector"
                                        : "its old contents could not be read");
            continue;
        }
        // Sectors stay in journal order, and one written twice appears twice. plan_writes depends
        // on that order to build the second change on top of the first.
        patch.sectors.push_back(patched_sector(r.route.logical_sector, r.old_bytes, r.new_bytes));
    }
    if (patch.sectors.empty()) return fail(status_refused, "there is no write to export");
    std::fputs(patch_text(patch).c_str(), stdout);
    return status_done;
}

// One sector to write: where, what it holds now, what goes there.
struct SectorWrite {
    uint64_t logical_sector = 0;
    // `now` stays as read from the drive and becomes the old bytes of the journal record;
    // `patched` gathers the runs.
    std::vector<uint8_t> now, patched;
};

// Every sector of the patch with its runs applied, in order (a sector named
// twice takes both), after every old run was checked unless `force`.
bool plan_writes(const SectorPatch& patch, pc::Drive& drive, bool force,
                 std::vector<SectorWrite>& writes, std::string& error) {
    // Maps a sector number to its index in `writes`. An index stays good when push_back moves the
    // elements, which a pointer would not.
    std::map<uint64_t, size_t> planned;
    for (const PatchedSector& s : patch.sectors) {
        // A new sector gets the index its SectorWrite is about to take. The first sector gets 0,
        // and when it is named again try_emplace leaves that 0 in place and `fresh` is false.
        auto [at, fresh] = planned.try_emplace(s.logical_sector, writes.size());
        if (fresh) {
            SectorWrite w{s.logical_sector, std::vector<uint8_t>(s.size), {}};
            if (drive.read(s.logical_sector * s.size, w.now.data(), s.size) != pc::status_ok) {
                char text[64];
                std::snprintf(text, sizeof text, "cannot read logical sector %04llX",
                              static_cast<unsigned long long>(s.logical_sector));
                error = text;
                return false;
            }
            w.patched = w.now;
            writes.push_back(std::move(w));
        }
        SectorWrite& w = writes[at->second];
        // A sector just read matches by construction, so this can fail only for one that is named
        // again.
        if (w.patched.size() != s.size) {
            error = "the patch gives one sector two sizes";
            return false;
        }
        // The runs are compared with `patched`, not `now`, so a second mention of a sector must
        // expect the bytes the first one left.
        if (!apply_runs(s, w.patched, !force, error)) {
            error += "; nothing was written (--force writes it anyway)";
            return false;
        }
    }
    return true;
}

int apply_patch(const std::string& patch_path, const std::string& image, bool force) {
    SectorPatch patch;
    std::string error;
    if (!load_patch(patch_path, patch, error)) return fail(status_usage, error);
    const std::string directory = pc::journal_directory();
    if (directory.empty())
        return fail(status_usage, "the journal is turned off (MORVANE_JOURNAL=off)");
    std::unique_ptr<pc::Drive> drive = pc::open_drive(pc::parse_drive_mapping(image), error);
    if (drive == nullptr) return fail(status_usage, image + ": " + error);
    if (drive->read_only()) return fail(status_usage, image + " cannot be written");
    std::vector<SectorWrite> writes;
    // No sector has been written up to this point, so a mismatch or an unreadable sector anywhere
    // in the patch leaves the image as it was.
    if (!plan_writes(patch, *drive, force, writes, error)) return fail(status_refused, error);

    const pc::DriveOrigin origin = drive->origin();
    const std::string journal = pc::journal_path(directory, origin.path);
    for (const SectorWrite& w : writes) {
        // Nothing changes here, for instance when a forced patch is already in place, so neither a
        // record nor a write is made.
        if (w.now == w.patched) continue;
        pc::JournalRecord r;
        r.time = static_cast<int64_t>(std::time(nullptr));
        r.path = origin.path;
        r.partition = origin.partition;
        r.container = origin.container;
        r.route.logical_sector = static_cast<uint32_t>(w.logical_sector);
        r.offset = w.logical_sector * w.now.size();
        r.old_bytes = w.now;
        r.new_bytes = w.patched;
        r.token = pc::new_record_token();
        // The record must come before the write, because it keeps the old bytes that the write
        // replaces. If it cannot be appended the sector is left alone, though sectors written
        // earlier in the loop stay patched.
        if (!pc::append_journal_record(journal, r, error))
            return fail(status_refused, error + "; sector not written");
        const uint8_t status = drive->write(r.offset, r.new_bytes.data(), r.new_bytes.size());
        // The outcome is appended for a failed write too, before the failure ends the command.
        pc::append_outcome_record(journal, r.token, status, error);
        if (status != pc::status_ok) return fail(status_refused, "cannot write " + where_text(r));
        std::printf("patched %s\n", where_text(r).c_str());
    }
    return status_done;
}

}  // namespace

bool run_patch_command(int argc, char** argv, int& status) {
    std::vector<std::string> words;
    bool force = false;
    // The force option may stand anywhere among the arguments. It is taken out here so that the
    // word counts below see just the command and its operands.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--force" || a == "-f")
            force = true;
        else
            words.push_back(a);
    }
    // `status` is not touched on this path, so the caller must not read it after false.
    if (words.empty() || (words[0] != "export" && words[0] != "apply")) return false;
    if (words[0] == "export" && (words.size() == 2 || words.size() == 3))
        status = export_patch(words[1], words.size() == 3 ? words[2] : "");
    else if (words[0] == "apply" && words.size() == 3)
        status = apply_patch(words[1], words[2], force);
    else
        status = fail(status_usage,
                      "usage: morvane-undo export IMAGE [N..M] | "
                      "morvane-undo [--force] apply PATCH IMAGE");
    return true;
}
