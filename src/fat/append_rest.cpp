/*
 * Copies the clusters from a chosen one to the end of its file into an output file that the caller
 * lends through a sink. append_rest first settles whether the way on is a live chain or a deleted
 * file's proposal, and a proposal has to be accepted before anything is written. It then counts
 * the clusters and appends them one by one. The count and the append loop both step with next_of,
 * so they visit the same clusters as long as the FAT and the proposal's volume stay unchanged.
 */
#include "fat/append_rest.h"

#include <cstdio>
#include <cstring>

#include "disc/disc_errors.h"
#include "fat/chain_proposal.h"
#include "fat/deleted_entries.h"
#include "fat/directory.h"
#include "fat/fat_table.h"
#include "fat/trim_to_size.h"
#include "platform/keyboard.h"
#include "platform/message_format.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "ui/key_wait.h"
#include "ui/message_rows.h"
#include "ui/screen_helpers.h"

namespace {

// The way on from a cluster: the live chain, or the deleted file's proposal.
struct Rest {
    bool deleted = false;
    ProposalVolume volume;
    // Filled by deleted_file_at and read only when deleted is set.
    ChainProposal proposal;
};

// Both sources give 0 when there is no next cluster, which is what ends the walks below.
uint32_t next_of(const Rest& rest, uint32_t cluster) {
    if (rest.deleted) return proposal_next(rest.volume, rest.proposal, cluster);
    return next_in_chain(cluster);
}

// Widened to 64 bits before multiplying, so the rounding in clusters_to_append cannot wrap. It
// must not be 0 once a file size is known, because that code divides by it.
uint64_t cluster_bytes() {
    return uint64_t{disc.fat.sectors_per_cluster} * disc.geometry.bytes_per_sector;
}

// Clusters to append from `cluster`: to the end of the rest, and no more
// than the known size still needs.
uint32_t clusters_to_append(const Rest& rest, uint32_t cluster, uint32_t output) {
    // Without a known size the volume's cluster count is the bound, so a chain that loops back on
    // itself still ends.
    uint64_t limit = disc.fat.cluster_limit;
    if (file_size_known()) {
        const uint64_t size = known_file_size();
        // This test also keeps the unsigned subtraction below from wrapping.
        if (output >= size) return 0;
        // Rounds up, so a partly used last cluster counts. With size 10000, output 4096 and
        // clusters of 2048 bytes, 5904 bytes are missing and the limit is 3.
        limit = (size - output + cluster_bytes() - 1) / cluster_bytes();
    }
    uint32_t count = 0;
    for (uint32_t c = cluster; c != 0 && count < limit; c = next_of(rest, c)) ++count;
    return count;
}

void clear_rows() {
    for (uint16_t row = prompt_row; row <= message_row; ++row) {
        set_console_row_column(row, 0);
        clear_to_end_of_line();
    }
}

// A question on rows 21 and 22 whose Y commits: keys typed before it and
// pasted ones are no answer.
bool confirmed(const char* first_line, const char* second_line) {
    clear_rows();
    set_console_row_column(prompt_row, 0);
    screen_print("%s", first_line);
    set_console_row_column(message_row, 0);
    screen_print("%s", second_line);
    drop_pending_keys();
    // Clearing bit 0x20 folds a lower-case y onto Y.
    const uint16_t key = wait_for_key(Clicks::ignored) & 0xDF;
    clear_rows();
    return key == 'Y';
}

void tell(const char* text) {
    clear_rows();
    set_console_row_column(prompt_row, 0);
    press_a_key(text, KeyRequest::same_line);
    clear_rows();
}

// The proposal as it will be used, and why it may be wrong.
bool proposal_accepted(const ChainProposal& proposal, const ProposalVolume& volume) {
    constexpr char label[] = "Proposed: ";
    constexpr char mark[] = ", uncertain";
    char runs[80];
    const size_t marked = proposal.uncertain() ? sizeof mark - 1 : 0;
    // Label, runs and mark together stay within 79 columns. With the mark the capacity is 79 - 10
    // - 11 + 1 = 59, which is 58 characters and the terminator; without it, 70.
    describe_proposal(volume, proposal, runs, 79 - (sizeof label - 1) - marked + 1);
    char first_line[112];
    std::snprintf(first_line, sizeof first_line, "%s%s%s", label, runs,
                  proposal.uncertain() ? mark : "");
    constexpr char question[] = "press Y to append them, or N:";
    char second_line[96];
    // The second row has space for one warning, so another deleted file's start takes precedence
    // over a volume that is too short.
    if (proposal.other_entry != 0) {
        char name[13] = "";
        if (const FileRecord* other = cluster_owner(proposal.other_entry))
            file_record_name(*other, name);
        std::snprintf(second_line, sizeof second_line, "Deleted %s starts at %04X - %s", name,
                      static_cast<unsigned>(proposal.other_entry), question);
    } else if (proposal.found < proposal.wanted) {
        std::snprintf(second_line, sizeof second_line, "The volume ends %u cluster%s short - %s",
                      static_cast<unsigned>(proposal.wanted - proposal.found),
                      proposal.wanted - proposal.found == 1 ? "" : "s", question);
    } else {
        std::snprintf(second_line, sizeof second_line, "Press Y to append them, or N:");
    }
    return confirmed(first_line, second_line);
}

void show_progress(uint32_t cluster, uint32_t done, uint32_t total) {
    set_console_row_column(message_row, 0);
    // Shown before the cluster is written, hence done + 1: the first one reads 1 of total.
    screen_print("Writing cluster %04X (%u of %u) - press a key to stop",
                 static_cast<unsigned>(cluster), static_cast<unsigned>(done + 1),
                 static_cast<unsigned>(total));
    clear_to_end_of_line();
}

// After an unreadable cluster (appended as zeros): Y goes on. After the
// last one there is nothing to go on to: it is told.
bool go_on_after(uint32_t cluster, bool last) {
    char first_line[96];
    std::snprintf(first_line, sizeof first_line, "Cluster %04X cannot be read: %s",
                  static_cast<unsigned>(cluster), disc_status_name(disc.status.last_disc_failure));
    if (!last)
        return confirmed(first_line, "Press Y to go on (zeros are in its place) or N to stop:");
    // The bound of strncat counts the characters added without the terminator, so the length so
    // far and one more byte are taken off.
    std::strncat(first_line, ", zeros are in its place - ",
                 sizeof first_line - std::strlen(first_line) - 1);
    tell(first_line);
    return true;
}

// The appends themselves. 1 all appended, 0 stopped (told), -1 a write failed.
int16_t append_clusters(const Rest& rest, uint32_t cluster, uint32_t total, const RestSink& sink) {
    uint32_t done = 0;
    for (uint32_t c = cluster; c != 0 && done < total; c = next_of(rest, c)) {
        show_progress(c, done, total);
        // Polled between clusters, so a stop by key leaves whole clusters in the output file.
        if (take_key_press() != 0) break;
        uint16_t unreadable = 0;
        if (sink.append_cluster(c, unreadable) != 0) return -1;
        // Counted before the question below, so a cluster with zeros in it is part of the total
        // and the last one is recognised by done == total.
        ++done;
        if (unreadable != 0 && !go_on_after(c, done == total)) break;
    }
    clear_rows();
    if (done == total) return 1;
    char text[80];
    std::snprintf(text, sizeof text, "Stopped after %u of %u clusters - ",
                  static_cast<unsigned>(done), static_cast<unsigned>(total));
    tell(text);
    return 0;
}

void tell_written(uint32_t total, uint32_t length) {
    char bytes[32];
    format_thousands(bytes, sizeof bytes, length);
    char text[80];
    std::snprintf(text, sizeof text, "%u cluster%s written, the file holds %s bytes - ",
                  static_cast<unsigned>(total), total == 1 ? "" : "s", bytes);
    tell(text);
}

}  // namespace

bool rest_offered(uint32_t cluster) {
    if (disc.status.dos_format != 1 || !is_data_cluster(cluster)) return false;
    if (live_owner(cluster) != nullptr) return true;
    ChainProposal proposal;
    // The proposal is dropped here, but the call has a lasting effect: on a deleted file's first
    // cluster it makes that file the followed one, and later clusters of its proposal are then
    // offered too.
    return deleted_file_at(cluster, proposal) != nullptr;
}

int16_t append_rest(uint32_t cluster, const RestSink& sink) {
    Rest rest;
    rest.volume = fat_proposal_volume();
    // Relies on rest_offered having been true for this cluster. With no owner of either kind,
    // deleted stays false and the live chain would be walked.
    rest.deleted =
        live_owner(cluster) == nullptr && deleted_file_at(cluster, rest.proposal) != nullptr;
    if (rest.deleted && !proposal_accepted(rest.proposal, rest.volume)) return 0;
    const uint32_t total = clusters_to_append(rest, cluster, sink.output_length());
    // For a data cluster the count is 0 only when the output has already reached the known size.
    if (total == 0) {
        tell("The file already holds the size its entry gives - ");
        return 0;
    }
    const int16_t appended = append_clusters(rest, cluster, total, sink);
    if (appended != 1) return appended;
    // Whole clusters usually overrun the size: 5000 bytes in clusters of 2048 give 6144, so the
    // cut is offered. An exact fit or an unknown size is just reported, and the file stays open.
    if (file_size_known() && sink.output_length() > known_file_size()) return sink.cut_and_close();
    tell_written(total, sink.output_length());
    return 0;
}
