// Damaged discs: each one is refused with the unrecognised-disc message or
// taken and edited, and every run ends at the drive prompt with the whole
// script used (no crash, no hang, no report from the sanitizers).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reliability_fixture.h"
#include "state/disc_state.h"

namespace test {
namespace {

using Image = std::vector<uint8_t>;
// Builds damaged or extreme disc images, plays a key script against each and checks the screen and
// the global disc record. The test at the end walks the table: it maps a case's image as drive A,
// lets the case queue its keys and checkpoints, adds the way out, then runs the lot. Nothing is
// played until that run, so each checkpoint sees the state left by the keys queued before it.
const char refused[] = "Disc error - unrecognised format/no disc";

// Drive A is refused: the message and, when `size_shown`, the sector size.
void expect_refused(Scenario& s, bool size_shown) {
    // The checkpoint runs after this function has returned, so it takes size_shown by value. The
    // null cluster map shows that no disc stayed loaded.
    s.key('A').checkpoint([size_shown](Scenario& s) {
        EXPECT_TRUE(screen_shows(s, refused)) << s.screen();
        EXPECT_EQ(screen_shows(s, "Sector size: 512 bytes"), size_shown) << s.screen();
        EXPECT_EQ(disc.fat.cluster_map, nullptr);
    });
    s.key(key_escape);  // declines describing the disc by hand
}

// Goes to the start of a named file and checks the status line there.
void go_to_file(Scenario& s, const std::string& path, const std::string& status) {
    s.key(key_ctrl_f).line(path).checkpoint([path, status](Scenario& s) {
        EXPECT_NE(status_text(s).find(status), std::string::npos) << path << "\n" << status_text(s);
    });
}

void steps_along_chain(Scenario& s, int steps) {
    for (int i = 0; i < steps; ++i) s.key('>');
    for (int i = 0; i < steps; ++i) s.key('<');
}

// Adds a hand-made 32-byte directory entry to a copy of the builder. name11 must hold at least 11
// characters, blank-padded and without a dot. Attribute 10h marks a directory, and the first
// cluster is stored low byte first, so F000h becomes 00 F0. The rest, size included, stays zero.
Image with_entry(DiscBuilder builder, const std::string& directory, const std::string& name11,
                 uint8_t attribute, uint16_t first_cluster) {
    std::vector<uint8_t> entry(32, 0);
    for (size_t i = 0; i < 11; ++i) entry[i] = static_cast<uint8_t>(name11[i]);
    entry[11] = attribute;
    entry[26] = static_cast<uint8_t>(first_cluster);
    entry[27] = static_cast<uint8_t>(first_cluster >> 8);
    return builder.raw_entry(directory, entry).build();
}

// The files' clusters are fixed because the damage is aimed by number: 2 for README.TXT, 3 and 4
// for NOTES.TXT. DOCS then falls at 5, where the ancestor case points its entry.
DiscBuilder small_tree() {
    return DiscBuilder::floppy_360()
        .file("README.TXT", text("read me"), {2})
        .file("NOTES.TXT", std::vector<uint8_t>(2000, 'n'), {3, 4})
        .directory("DOCS\\OLD", {});
}

Image looping_chain() {
    DiscBuilder b = small_tree();
    return b.fat_entry(4, 3).build();  // NOTES.TXT: 3 -> 4 -> 3 ...
}

Image shared_clusters() {
    DiscBuilder b = small_tree();
    return b.fat_entry(2, 3).build();  // README.TXT runs on into NOTES.TXT
}

Image nested(int depth) {
    // Clusters of one sector let 3,000 directories fit in 8,000 sectors. The first D counts
    // towards depth, so 3 gives three levels.
    DiscBuilder b = DiscBuilder::fat16(8000, 1);
    std::string path = "D";
    for (int i = 1; i < depth; ++i) path += "\\D";
    return b.directory(path).build();
}

Image large_root() {
    // 65,535 entries of 32 bytes fill 4,096 sectors, so the disc gets 20,000. What is left makes
    // fewer than 4,000 clusters, whose 12-bit entries fit in 12 FAT sectors.
    DiscLayout l;
    l.sectors_per_track = 17;
    l.heads = 4;
    l.total_sectors = 20000;
    l.sectors_per_cluster = 4;
    l.sectors_per_fat = 12;
    l.root_entries = 65535;
    l.media = 0xF8;
    return DiscBuilder(l).file("LAST.TXT", text("after a long root")).build();
}

// 65,000 clusters of one sector: 130 KB of 16-bit FAT entries.
Image large_fat() {
    // Entry 40000 lies 80,000 bytes into the FAT, so an offset kept in 16 bits would miss it.
    DiscBuilder b = DiscBuilder::fat16(65535, 1);
    return b.file("HIGH.BIN", std::vector<uint8_t>(1024, 'h'), {40000, 40001}).build();
}

// The image is a function, so a disc is built when its case runs. The script must leave the editor
// at the drive prompt or where one Escape leads back to it.
struct Case {
    const char* name;
    std::function<Image()> image;
    std::function<void(Scenario&)> script;
};

const std::string dashes_status = "Filename: --------.---";

// Offsets are those of the boot sector's parameter block: 0Bh bytes per sector, 0Dh sectors per
// cluster, 11h root entries, 13h total sectors, 16h sectors per FAT, 18h sectors per track, 1Ah
// heads, 20h the 32-bit total. A bad sector size is refused with no size shown; the other refused
// discs keep a good 512, which appears with the message.
const Case cases[] = {
    {"sector size 0", [] { return DiscBuilder::floppy_360().boot_word(0x0B, 0).build(); },
     [](Scenario& s) { expect_refused(s, false); }},
    {"sector size 100", [] { return DiscBuilder::floppy_360().boot_word(0x0B, 100).build(); },
     [](Scenario& s) { expect_refused(s, false); }},
    {"sector size 8192", [] { return DiscBuilder::floppy_360().boot_word(0x0B, 8192).build(); },
     [](Scenario& s) { expect_refused(s, false); }},
    {"no heads", [] { return DiscBuilder::floppy_360().boot_word(0x1A, 0).build(); },
     [](Scenario& s) { expect_refused(s, true); }},
    {"no sectors per track", [] { return DiscBuilder::floppy_360().boot_word(0x18, 0).build(); },
     [](Scenario& s) { expect_refused(s, true); }},
    {"no sectors per cluster", [] { return DiscBuilder::floppy_360().boot_byte(0x0D, 0).build(); },
     [](Scenario& s) { expect_refused(s, true); }},
    {"system area beyond the disc",
     [] { return DiscBuilder::floppy_360().boot_word(0x16, 0xFFFF).build(); },
     [](Scenario& s) { expect_refused(s, true); }},
    {"65,535 heads of 65,535 sectors",
     [] { return small_tree().boot_word(0x18, 0xFFFF).boot_word(0x1A, 0xFFFF).build(); },
     [](Scenario& s) {
         // Sectors per cylinder wrap at 16 bits to 1, as all position arithmetic does.
         s.key('A').extended(scan::alt_l).line("#20").checkpoint([](Scenario& s) {
             // The # marks a decimal number, and 20 is 14h. 65,535 x 65,535 leaves 1 in 16 bits,
             // so with one sector to a cylinder this is track 14h, side 0, sector 1.
             EXPECT_EQ(s.text(1, 0, 63),
                       "Drive: A  Side: 0  Track: 014  Sector: 01  Logical sector: 0014");
         });
         s.extended(scan::alt_t).line("FFFE").extended(scan::page_down);
     }},
    {"FAT chain that loops", looping_chain,
     [](Scenario& s) {
         s.key('A');
         go_to_file(s, "NOTES.TXT", "Cluster: 0003  Filename: NOTES   .TXT");
         steps_along_chain(s, 5);
         s.checkpoint([](Scenario& s) {
             // Five steps each way are more than the two clusters of the chain, so the moves meet
             // the link that closes the loop. Wherever they end, the sector must still belong to
             // NOTES.TXT.
             EXPECT_NE(status_text(s).find("Filename: NOTES   .TXT"), std::string::npos);
         });
     }},
    {"two files sharing clusters", shared_clusters,
     [](Scenario& s) {
         s.key('A');
         // A shared cluster names both chains, the one linked first first.
         go_to_file(s, "README.TXT", "Cluster: 0002  Filename: README  .TXT");
         s.key('>').checkpoint([](Scenario& s) {
             EXPECT_NE(status_text(s).find("Cluster: 0003  Filename: README.TXT and NOTES.TXT"),
                       std::string::npos)
                 << status_text(s);
         });
         // README.TXT now runs 2, 3, 4 and the editor stands at 3, so three steps forward ask for
         // more than the chain has left.
         steps_along_chain(s, 3);
     }},
    {"directory entry pointing at its ancestor",
     [] { return with_entry(small_tree(), "DOCS\\OLD", "BACK       ", 0x10, 5); },
     [](Scenario& s) {
         // DOCS, OLD and BACK count once each: the scan does not go round again through BACK.
         s.key('A').checkpoint([](Scenario&) { EXPECT_EQ(disc.directory.directory_count, 3); });
         // Both entries name the shared cluster, the one collected first first.
         go_to_file(s, "DOCS\\OLD\\BACK", "Cluster: 0005  Filename: DOCS and BACK  <DIR>");
         // A typed path may go round the loop: each BACK leads to DOCS, where OLD is found again.
         go_to_file(s, "DOCS\\OLD\\BACK\\OLD\\BACK\\OLD", "Filename: OLD     .     <DIR>");
     }},
    {"first cluster beyond the disc",
     [] { return with_entry(small_tree(), "", "FAR     BIN", 0x00, 0xF000); },
     [](Scenario& s) {
         // FAR.BIN is counted from its entry, though the disc has no cluster F000h. Going to it is
         // what fails, and the other files stay reachable.
         s.key('A').checkpoint([](Scenario&) { EXPECT_EQ(disc.directory.file_count, 3); });
         s.key(key_ctrl_f).line("FAR.BIN").checkpoint([](Scenario& s) {
             EXPECT_TRUE(screen_shows(s, "No such file!")) << s.screen();
         });
         s.key(key_return);  // gives up the name prompt
         go_to_file(s, "README.TXT", "Filename: README  .TXT");
     }},
    {"subdirectory beyond the disc",
     [] { return with_entry(small_tree(), "DOCS", "FARDIR     ", 0x10, 0xFF00); },
     [](Scenario& s) {
         // DOCS, OLD and FARDIR: the bad cluster neither drops the entry nor keeps OLD from being
         // found.
         s.key('A').checkpoint([](Scenario&) { EXPECT_EQ(disc.directory.directory_count, 3); });
         go_to_file(s, "DOCS\\OLD", "Filename: OLD     .     <DIR>");
     }},
    {"image shorter than its boot sector claims",
     [] { return small_tree().image_size(22 * 512).build(); },
     [](Scenario& s) {
         // The boot sector still claims 720 sectors, so 700 is accepted and the read fails.
         // Sectors 0 to 21 are there, among them 14, the first of cluster 3, which must show
         // normally after the errors.
         s.key('A').extended(scan::alt_l).line("#700").checkpoint([](Scenario& s) {
             EXPECT_EQ(s.text(21, 0, 34), "Disc read error - Sector not found");
             EXPECT_EQ(s.text(22, 0, 18), "please press a key");
         });
         s.key(key_return).extended(scan::page_down).checkpoint([](Scenario& s) {
             EXPECT_EQ(s.text(21, 0, 34), "Disc read error - Sector not found");
         });
         s.key(key_return).extended(scan::alt_l).line("#14").checkpoint([](Scenario& s) {
             EXPECT_NE(status_text(s).find("Filename: NOTES   .TXT"), std::string::npos);
             EXPECT_EQ(s.text(21, 0, 4), "    ");
         });
     }},
    {"32-bit total past the image",
     [] { return small_tree().boot_word(0x13, 0).boot_word(0x20, 0).boot_word(0x22, 1).build(); },
     [](Scenario& s) {
         // 65,536 sectors claimed, 720 there: the volume is wide, its end unreadable.
         s.key('A').extended(scan::alt_l).line("#65535").checkpoint([](Scenario& s) {
             // The word at 13h is zero, so the total comes from 20h: low word 0, high word 1, or
             // 65,536. That no longer fits 16 bits, hence wide.
             EXPECT_EQ(disc.geometry.wide, 1);
             EXPECT_EQ(s.text(21, 0, 34), "Disc read error - Sector not found");
         });
         s.key(key_return);
         go_to_file(s, "README.TXT", "Cluster: 0002  Filename: README  .TXT");
     }},
    {"root directory of no entries",
     [] { return DiscBuilder::floppy_360().boot_word(0x11, 0).build(); },
     [](Scenario& s) {
         s.key('A').checkpoint([](Scenario&) {
             // With no root sectors, data begins straight after the boot sector and two FATs of
             // two sectors: 1 + 4 = 5.
             EXPECT_EQ(disc.directory.file_count, 0);
             EXPECT_EQ(disc.fat.first_data_sector, 5);
         });
         s.extended(scan::alt_r).extended(scan::alt_l).line("5").checkpoint([](Scenario& s) {
             // Sector 5 opens cluster 2, which no file owns, so dashes stand for the name.
             EXPECT_NE(status_text(s).find("Cluster: 0002  " + dashes_status), std::string::npos)
                 << status_text(s);
         });
     }},
    {"root directory of 65,535 entries", large_root,
     [](Scenario& s) {
         s.key('A').checkpoint([](Scenario&) {
             EXPECT_EQ(disc.fat.root_entries, 65535);
             EXPECT_EQ(disc.directory.file_count, 1);
         });
         go_to_file(s, "LAST.TXT", "Cluster: 0002  Filename: LAST    .TXT");
         s.extended(scan::alt_r).checkpoint([](Scenario& s) {
             // The sector shown after Alt-R lies outside the clusters, so stars replace the
             // number.
             EXPECT_NE(status_text(s).find("Cluster: ****"), std::string::npos);
         });
     }},
    {"thousands of nested directories", [] { return nested(3000); },
     [](Scenario& s) {
         s.key('A').checkpoint([](Scenario&) { EXPECT_EQ(disc.directory.directory_count, 3000); });
         std::string deep = "D";
         for (int i = 1; i < 40; ++i) deep += "\\D";
         go_to_file(s, deep, "Filename: D       .     <DIR>");
         // Reading the directories again must replace the old count, not add to it.
         s.extended(scan::alt_u).checkpoint([](Scenario&) {
             EXPECT_EQ(disc.directory.directory_count, 3000);
         });
     }},
    {"FAT larger than 64 KB", large_fat,
     [](Scenario& s) {
         s.key('A').checkpoint([](Scenario&) { EXPECT_GT(disc.fat.sectors_per_fat, 128); });
         go_to_file(s, "HIGH.BIN", "Cluster: 9C40  Filename: HIGH    .BIN");
         s.key('>').checkpoint([](Scenario& s) {
             EXPECT_NE(status_text(s).find("Cluster: 9C41  Filename: HIGH    .BIN"),
                       std::string::npos)
                 << status_text(s);
         });
     }},
};

TEST(DamagedDisc, EndsCleanlyWithTheMessageOrTheDiscEdited) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.map_memory_drive(0, c.image());
        c.script(s);
        // Finish with the disc (Esc is ignored at the drive prompt), then end.
        s.key(key_escape).checkpoint([](Scenario& s) {
            EXPECT_TRUE(screen_shows(s, "Drive name or RETURN to end:")) << s.screen();
        });
        s.key(key_return);
        EXPECT_EQ(s.run({}), 0);
        // Keys left over would mean that the run ended early or that an expected prompt never
        // came.
        EXPECT_EQ(s.script_left(), 0u);
    }
}

}  // namespace
}  // namespace test
