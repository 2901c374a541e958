/*
 * Puts questions about an exFAT image to outside tools, fsck.exfat and sleuthkit, and turns their
 * printed answers into values a test can compare. Each function runs its commands afresh and keeps
 * nothing between calls. The map of cluster owners joins two of them: fls names the live files,
 * then istat lists the sectors of each.
 */
#include "support/exfat_judges.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "support/host_command.h"

namespace test {

namespace {

// sleuthkit numbers the root directory 2, as on FAT.
constexpr uint64_t root_inode = 2;

std::string in_quotes(const std::string& text) {
    return "'" + text + "'";
}

// The numbers after "Sectors:" in istat's output, zeros left out.
std::vector<uint64_t> sectors_listed(const std::string& istat) {
    std::vector<uint64_t> sectors;
    const size_t start = istat.find("\nSectors:\n");
    if (start == std::string::npos) return sectors;
    // Ten is the length of the marker with both its line breaks. Reading stops at the first word
    // that is not a number.
    std::istringstream numbers(istat.substr(start + 10));
    for (uint64_t sector; numbers >> sector;)
        if (sector != 0) sectors.push_back(sector);
    return sectors;
}

}  // namespace

FsckVerdict fsck_exfat(const std::string& image) {
    // With -n the tool only checks and repairs nothing, so the image stays as it was.
    const CommandRun run = run_command("fsck.exfat -n " + in_quotes(image));
    return {run.status, run.output};
}

std::vector<SleuthEntry> sleuthkit_entries(const std::string& image) {
    std::vector<SleuthEntry> entries;
    std::istringstream lines(command_output("fls -r -p -f exfat " + in_quotes(image)));
    for (std::string line; std::getline(lines, line);) {
        // A line looks like "r/r * 1234:", a tab and the path. The colon is sought backwards from
        // the tab, so colons in file names do no harm. Types v and V are sleuthkit's virtual
        // entries, which are not on the volume.
        const size_t tab = line.find('\t'), colon = line.rfind(':', tab);
        if (tab == std::string::npos || colon == std::string::npos || line[0] == 'v' ||
            line[0] == 'V')
            continue;
        SleuthEntry entry;
        entry.path = line.substr(tab + 1);
        if (entry.path.rfind("$OrphanFiles", 0) == 0) continue;
        entry.directory = line[0] == 'd';
        entry.deleted = line.find(" * ") < colon;
        // Walks back over the digits before the colon, which gives 1234 in that line.
        const size_t number = line.find_last_not_of("0123456789", colon - 1) + 1;
        entry.inode = std::stoull(line.substr(number, colon - number));
        entries.push_back(entry);
    }
    return entries;
}

std::string sleuthkit_bytes(const std::string& image, uint64_t inode) {
    return command_output("icat -f exfat " + in_quotes(image) + " " + std::to_string(inode));
}

std::vector<uint64_t> sleuthkit_sectors(const std::string& image, uint64_t inode) {
    return sectors_listed(
        command_output("istat -f exfat " + in_quotes(image) + " " + std::to_string(inode)));
}

ClusterOwners sleuthkit_cluster_owners(const std::string& image, const ExfatBoot& boot) {
    // The root is added by hand, as fls lists only what lies below it.
    std::vector<std::pair<uint64_t, std::string>> owners = {{root_inode, "/"}};
    for (const SleuthEntry& entry : sleuthkit_entries(image))
        if (!entry.deleted) owners.emplace_back(entry.inode, entry.path);
    // One shell a share of the files, each running istat on its share in
    // turn and marking where each file's listing begins.
    const size_t shares = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 8);
    std::vector<std::string> outputs(shares);
    std::vector<std::thread> workers;
    for (size_t share = 0; share < shares; ++share) {
        workers.emplace_back([&, share] {
            // Share 1 of 4 takes files 1, 5, 9 and so on. Each thread writes only its own element
            // of `outputs`, so no lock is needed.
            std::string script = "for i in";
            for (size_t n = share; n < owners.size(); n += shares)
                script += " " + std::to_string(owners[n].first);
            script += "; do echo \"@@ $i\"; istat -f exfat " + in_quotes(image) + " $i; done";
            outputs[share] = command_output(script);
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::map<uint64_t, std::string> path_of(owners.begin(), owners.end());
    ClusterOwners result;
    for (const std::string& output : outputs) {
        for (size_t at = output.find("@@ "); at != std::string::npos;) {
            const size_t next = output.find("\n@@ ", at);
            const std::string part =
                output.substr(at, next == std::string::npos ? next : next - at);
            const std::string& path = path_of[std::stoull(part.substr(3))];
            for (const uint64_t sector : sectors_listed(part)) {
                // Sectors before the heap belong to no cluster.
                if (sector < boot.heap_offset) continue;
                // The first path keeps the cluster. Further sectors of it under the same path are
                // normal, while another path is a conflict, noted once for each such sector.
                const auto [place, fresh] = result.owner.emplace(boot.cluster_of(sector), path);
                if (!fresh && place->second != path) result.claimed_twice.push_back(place->first);
            }
            at = next == std::string::npos ? next : next + 1;
        }
    }
    return result;
}

uint64_t sleuthkit_sector_owner(const std::string& image, uint64_t sector) {
    const std::string output =
        command_output("ifind -f exfat -d " + std::to_string(sector) + " " + in_quotes(image));
    // Anything that does not begin with a digit, such as a message that nothing was found, gives
    // 0.
    return output.empty() || !isdigit(static_cast<unsigned char>(output[0])) ? 0
                                                                             : std::stoull(output);
}

}  // namespace test
