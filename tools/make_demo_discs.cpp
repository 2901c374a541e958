// Makes the four demo disc images in the folder named by its argument:
// floppy144.img, floppy360.img, harddisc.img (a master boot record and one
// FAT16 partition) and nondos.img (40 tracks of 16 sectors of 256 bytes).
// The output depends on nothing but this code, so every build makes the same
// bytes. Writes only those four files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fat_image.h"
#include "state/boot_sector.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fat_image::FatLayout;
using fat_image::FatVolume;

// A small xorshift generator: fixed seeds give fixed contents.
struct Random {
    // Must not be zero: each step only xors in shifted copies of the state, so zero would repeat
    // for ever. The + 1 and + 7 where the generators are seeded keep seed 0 away from it.
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Gives 0 to n - 1; n must not be zero.
    uint32_t below(uint32_t n) { return next() % n; }
};

// Words are picked by index modulo the count, so adding, removing or reordering one changes the
// prose in the images. Each must begin with a lower-case letter, because prose capitalises by
// arithmetic on the first character.
constexpr const char* words[] = {
    "the",     "disc",    "sector", "cluster", "track",  "head",    "file",     "table",
    "old",     "quiet",   "amber",  "river",   "copper", "window",  "morning",  "letter",
    "garden",  "harbour", "engine", "paper",   "signal", "winter",  "station",  "bridge",
    "lantern", "valley",  "market", "orchard", "pocket", "machine", "distance", "careful",
    "and",     "of",      "under",  "beside",  "slowly", "again",   "never",    "always",
    "keeps",   "finds",   "reads",  "writes",  "turns",  "waits",   "carries",  "remembers"};
constexpr size_t word_count = sizeof words / sizeof words[0];

Bytes text_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Sentences of plain words, lines of at most 72 characters ending in CR LF,
// exactly `length` bytes long.
std::string prose(uint32_t seed, size_t length) {
    Random r{seed * 2654435761u + 1};
    std::string out;
    size_t line = 0;
    bool start = true;
    while (out.size() < length) {
        std::string w = words[r.below(word_count)];
        // `start` still holds the previous word's roll here: a word that rolls 0 out of 9 gets a
        // full stop, and the one after it the capital.
        if (start) w[0] = static_cast<char>(w[0] - 'a' + 'A');
        start = r.below(9) == 0;
        if (start) w += '.';
        // The 1 stands for the space before the word, and a full stop is already part of w. At
        // line = 68 "old" still fits and ends at 72; at 69 it moves to the next line.
        if (line + w.size() + 1 > 72) {
            out += "\r\n";
            line = 0;
        } else if (line > 0) {
            out += ' ';
            ++line;
        }
        out += w;
        line += w.size();
    }
    // The loop overshoots, so the text is cut to size, possibly inside a word or a line ending.
    // Callers that fill whole clusters depend on the exact length.
    out.resize(length);
    return out;
}

Bytes noise(uint32_t seed, size_t length) {
    Random r{seed * 40503u + 7};
    Bytes out(length);
    for (uint8_t& b : out) b = r.next() >> 24;
    return out;
}

// Text made of pages that each fill one cluster exactly and begin with
// "[<word> NN of MM]", so a rescued copy shows at once whether its clusters
// came in the right order.
std::string paged_text(const std::string& word, const std::string& opening, size_t pages,
                       size_t page_bytes, const std::string& closing, uint32_t seed) {
    std::string out;
    for (size_t p = 1; p <= pages; ++p) {
        char head[48];
        std::snprintf(head, sizeof head, "[%s %02zu of %02zu]\r\n", word.c_str(), p, pages);
        std::string page = head;
        if (p == 1) page += opening;
        if (p < pages) {
            // The 2 is the closing CR LF. Page 2 of the story has a 17-byte heading, so 512 - 17 -
            // 2 = 493 bytes of prose fill its cluster. Heading and opening together must leave
            // those two bytes free, or the unsigned subtraction wraps.
            page += prose(seed + p, page_bytes - page.size() - 2) + "\r\n";
        } else {
            // The last page is short: for the story 17 + 170 + 2 + 23 = 212 bytes. Ten full pages
            // before it make 5332 bytes, which still need 11 clusters of 512.
            page += prose(seed + p, page_bytes / 3) + "\r\n" + closing;
        }
        out += page;
    }
    return out;
}

// run(304, 6) gives 304 to 309. first + count must stay below 65536: the sum is an int, but c is
// 16 bits wide and would wrap without reaching it.
std::vector<uint16_t> run(uint16_t first, uint16_t count) {
    std::vector<uint16_t> r;
    for (uint16_t c = first; c < first + count; ++c) r.push_back(c);
    return r;
}

// Runs are joined in the order given, which becomes the chain order. They need not ascend, so a
// file can jump backwards on the disc.
std::vector<uint16_t> runs(std::initializer_list<std::pair<uint16_t, uint16_t>> list) {
    std::vector<uint16_t> all;
    for (auto [first, count] : list)
        for (uint16_t c : run(first, count)) all.push_back(c);
    return all;
}

// Runs the steps of one image; the first step that fails is reported and the
// image is then not written.
struct Maker {
    FatVolume volume;
    const char* image;
    bool ok = true;

    // Steps after a failed one still run, but only the first failure is printed, and ok never
    // returns to true. The step has already run when check is called, so error() describes it.
    void check(bool step) {
        if (!step && ok) std::fprintf(stderr, "%s: %s\n", image, volume.error().c_str());
        ok = ok && step;
    }
    // An empty cluster list leaves the choice of clusters to the volume.
    void file(const std::string& path, const Bytes& data, const std::vector<uint16_t>& c = {}) {
        check(volume.add_file(path, data, c));
    }
    void text(const std::string& path, const std::string& s, const std::vector<uint16_t>& c = {}) {
        file(path, text_bytes(s), c);
    }
};

// Only the serial number departs from the standard 360 KB layout.
FatLayout floppy360_layout() {
    FatLayout l = fat_image::floppy_360_layout();
    l.serial = 0x03600360;
    return l;
}

// One full track, so the partition starts at cylinder 0, head 1, sector 1.
constexpr uint32_t partition_start = 63;
constexpr uint16_t disc_heads = 16;
constexpr uint16_t disc_sectors_per_track = 63;
// Staying below 65536 matters: the partition type written by make_harddisc is the one for small
// FAT16 volumes.
constexpr uint32_t partition_sectors = 64 * disc_heads * disc_sectors_per_track;  // 64512

FatLayout partition_layout() {
    FatLayout l =
        fat_image::hard_disc_layout(partition_sectors, 4, disc_sectors_per_track, disc_heads);
    // Has to equal the start given in the partition table and the number of sectors make_harddisc
    // puts before the volume.
    l.hidden_sectors = partition_start;
    l.serial = 0x20240601;
    return l;
}

// The text describes what make_floppy144 builds, so the paths, cluster count and runs named here
// must change together with its steps.
const char floppy_readme[] =
    "Welcome to the demo floppy of MORVANE.\r\n"
    "\r\n"
    "This 1.44 MB disc holds a few things worth looking at sector by sector:\r\n"
    "  DOCS\\LETTERS\\2024   letters three directories down\r\n"
    "  CATALOG             a directory whose entries fill two clusters\r\n"
    "  RESCUE\\STORY.TXT    a story of 11 clusters in three separate runs\r\n"
    "  OLDNOTE.TXT         deleted, but its data is still on the disc\r\n";

Bytes make_floppy144() {
    Maker m{FatVolume(fat_image::floppy_1440_layout()), "floppy144.img"};
    m.check(m.volume.set_volume_label("DEMO FLOPPY"));
    m.text("README.TXT", floppy_readme);
    m.text("EMPTY.TXT", "");
    // The rescue story sits in three runs with another file and a deleted
    // note between them: clusters 300-303, 310-313 and 320-322.
    m.text("RESCUE\\STORY.TXT",
           paged_text("Page", "Once upon a time a careful reader rescued this story.\r\n", 11, 512,
                      "THE END OF THE STORY.\r\n", 11),
           runs({{300, 4}, {310, 4}, {320, 3}}));
    // Six clusters, 304 to 309, exactly fill the gap between the story's first two runs. A chosen
    // cluster that is already taken makes the step fail, so none of these runs may overlap.
    m.file("RESCUE\\PICTURE.BIN", noise(304, 6 * 512), run(304, 6));
    // 59 + 700 + 2 = 761 bytes, which need both clusters, 314 and 315.
    m.text(
        "OLDNOTE.TXT",
        "This note was deleted, but its data is still on the disc.\r\n" + prose(314, 700) + "\r\n",
        run(314, 2));
    m.text("DOCS\\MANUAL.TXT", "MORVANE demo manual\r\n\r\n" + prose(1, 3000) + "\r\n");
    const char* months[] = {"JANUARY", "FEBRUARY", "MARCH", "APRIL"};
    for (int i = 0; i < 4; ++i)
        m.text(std::string("DOCS\\LETTERS\\2024\\") + months[i] + ".TXT",
               std::string("Dear reader,\r\n\r\nThis is the letter for ") + months[i] +
                   " 2024.\r\n" + prose(100 + i, 400 + 150 * i) + "\r\n");
    m.text("DOCS\\LETTERS\\2023\\DECEMBER.TXT",
           "Dear reader,\r\n\r\nThis is the letter for DECEMBER 2023.\r\n" + prose(99, 300));
    // Twenty files plus "." and ".." are 22 entries of 32 bytes, or 704 bytes, so the directory
    // outgrows one 512-byte cluster.
    for (int i = 1; i <= 20; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "CATALOG\\ITEM%02d.TXT", i);
        m.text(name, "Catalogue item " + std::to_string(i) + "\r\n" + prose(200 + i, 60 + i * 9));
    }
    // Deletion comes last because it frees clusters 314 and 315: a file added afterwards could
    // take them and overwrite the text meant to be recovered.
    m.check(m.volume.delete_entry("", "OLDNOTE.TXT"));
    // An empty result stands for failure, and write_image treats it as one.
    return m.ok ? m.volume.bytes() : Bytes{};
}

Bytes make_floppy360() {
    Maker m{FatVolume(floppy360_layout()), "floppy360.img"};
    m.check(m.volume.set_volume_label("DEMO 360"));
    m.text("README.TXT",
           "Welcome to the 360 KB demo floppy.\r\n"
           "Two sectors per cluster, nine sectors per track, two sides.\r\n");
    m.text("AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\nPATH A:\\;A:\\GAMES\r\n");
    m.text("CONFIG.SYS", "FILES=20\r\nBUFFERS=15\r\n");
    m.text("NOTES.TXT", "Notes of the 360 KB floppy\r\n" + prose(360, 4500) + "\r\n");
    m.text("GAMES\\CHESS.TXT", "Chess openings\r\n" + prose(361, 1500) + "\r\n");
    m.file("GAMES\\SCORES.DAT", noise(362, 700));
    return m.ok ? m.volume.bytes() : Bytes{};
}

// The hard disc's FAT16 volume: a few thousand files in a few hundred
// directories, a fragmented file and a needle in the last clusters.
void fill_partition(Maker& m) {
    const uint16_t limit = m.volume.allocation_limit();
    m.text("README.TXT",
           "Welcome to the demo hard disc of MORVANE.\r\n"
           "One FAT16 partition of 64,512 sectors, 4 sectors per cluster.\r\n");
    // Files on chosen clusters come before the thousands placed automatically, while their
    // clusters are still free. The 14 pages of 2048 bytes match the 4 + 3 + 6 + 1 clusters, so
    // each page has its own; the third run lies before the second on the disc.
    m.text("ARCHIVE\\SCATTER.TXT",
           paged_text("Block", "This file is scattered over four runs of clusters.\r\n", 14, 2048,
                      "END OF SCATTER.TXT\r\n", 77),
           runs({{1500, 4}, {5200, 3}, {3300, 6}, {9000, 1}}));
    // The needle's line starts at byte 12088 + 2 = 12090. Five clusters hold 10240 bytes, so it
    // lies in the sixth, limit - 1, the last one files may take.
    m.text("ARCHIVE\\HAYSTACK.TXT",
           prose(4242, 6 * 2048 - 200) + "\r\nThe NEEDLE-IN-THE-HAYSTACK is here.\r\n",
           run(limit - 6, 6));
    m.file("MEDIA\\MOVIE.BIN", noise(9, 1536 * 1024));
    for (int shelf = 1; shelf <= 20; ++shelf)
        for (int book = 1; book <= 50; ++book) {
            char path[48];
            std::snprintf(path, sizeof path, "LIBRARY\\SHELF%02d\\BOOK%03d.TXT", shelf, book);
            // With at most 50 books a shelf, no two books share a seed. The length is 300 + (seed
            // * 37) % 4700: shelf 1, book 1 has seed 101, and 3737 + 300 = 4037 bytes of prose.
            uint32_t seed = shelf * 100 + book;
            m.text(path, std::string("Book ") + std::to_string(book) + " of shelf " +
                             std::to_string(shelf) + "\r\n" + prose(seed, 300 + seed * 37 % 4700));
        }
    // Counts on across all directories, 10 * 20 * 8 = 1600 files, so no record name repeats. It is
    // raised while the path is built, and the contents then use the same number.
    int record = 0;
    for (int set = 1; set <= 10; ++set)
        for (int sub = 1; sub <= 20; ++sub)
            for (int i = 0; i < 8; ++i) {
                char path[48];
                std::snprintf(path, sizeof path, "DATA\\SET%02d\\SUB%02d\\REC%04d.BIN", set, sub,
                              ++record);
                m.file(path, noise(record, 100 + record * 53 % 3900));
            }
    for (int p = 1; p <= 25; ++p) {
        const std::string root =
            "PROJECTS\\PROJ" + std::string(p < 10 ? "0" : "") + std::to_string(p);
        m.text(root + "\\SRC\\MAIN.C", "int main(void) { return " + std::to_string(p) + "; }\r\n");
        // The name has a fixed 0 before the digit, so f must stay at one digit; p * 10 + f then
        // gives every source file its own seed.
        for (int f = 1; f <= 9; ++f)
            m.text(root + "\\SRC\\FILE0" + std::to_string(f) + ".C",
                   "/* project " + std::to_string(p) + " file " + std::to_string(f) + " */\r\n" +
                       prose(p * 10 + f, 200 + f * 111));
        m.text(root + "\\DOC\\README.TXT", "Project " + std::to_string(p) + "\r\n" + prose(p, 500));
        m.text(root + "\\DOC\\NOTES.TXT", prose(p + 50, 900));
        m.file(root + "\\BUILD\\OUT.BIN", noise(p + 500, 3000 + p * 100));
    }
    // Seeds overlap between the years: day 2 of 2023 and day 1 of 2024 both use 2025, so their
    // prose is equal and only the heading line differs.
    for (int year : {2023, 2024})
        for (int day = 1; day <= (year == 2023 ? 60 : 100); ++day) {
            char path[48];
            std::snprintf(path, sizeof path, "LOGS\\%d\\DAY%03d.LOG", year, day);
            m.text(path, "log of day " + std::to_string(day) + "\r\n" + prose(year + day, 250));
        }
    // The volume makes missing parents itself, so one step creates all seven nested directories.
    m.text("DEEP\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4\\LEVEL5\\LEVEL6\\BOTTOM.TXT",
           "You reached the bottom of the deep directory.\r\n");
}

// Low byte first, as FAT and partition structures need: 1234h is stored as 34 12. Works byte by
// byte, so `at` need not be even.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}

void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// The three CHS bytes of a partition entry for logical block `lba`.
void put_chs(Bytes& b, size_t at, uint32_t lba) {
    const uint32_t cylinder = lba / (disc_heads * disc_sectors_per_track);
    const uint32_t head = lba / disc_sectors_per_track % disc_heads;
    // Sectors count from 1, cylinders and heads from 0: block 63 becomes cylinder 0, head 1,
    // sector 1.
    const uint32_t sector = lba % disc_sectors_per_track + 1;
    b[at] = head;
    // Bits 8 and 9 of the cylinder share a byte with the six-bit sector. Cylinder 300 (12Ch) puts
    // 40h here and 2Ch in the next byte. Cylinders above 1023 do not fit; this disc ends in
    // cylinder 64.
    b[at + 1] = (sector & 0x3F) | ((cylinder >> 2) & 0xC0);
    b[at + 2] = cylinder & 0xFF;
}

Bytes make_harddisc() {
    FatLayout layout = partition_layout();
    Maker m{FatVolume(layout), "harddisc.img"};
    m.check(m.volume.set_volume_label("DEMO DISC"));
    fill_partition(m);
    if (!m.ok) return {};
    // Zero-filled, which leaves the other three partition entries empty. Its length places the
    // volume appended below at block 63.
    Bytes disc(partition_start * 512);
    const char code_text[] = "MORVANE demo hard disc - no operating system";
    disc[0] = 0xCD;  // INT 18h, then a jump to itself
    disc[1] = 0x18;
    // The offset FEh is -2, counted from the end of the two-byte jump, so it lands on itself.
    disc[2] = 0xEB;
    disc[3] = 0xFE;
    std::memcpy(&disc[8], code_text, sizeof code_text);
    put32(disc, 0x1B8, 0x4D4F5256);  // disc signature
    const size_t entry = 0x1BE;
    disc[entry] = 0x80;  // active
    put_chs(disc, entry + 1, partition_start);
    disc[entry + 4] = 0x04;  // FAT16, fewer than 65536 sectors
    // The last block is 63 + 64512 - 1 = 64574, which is cylinder 64, head 0, sector 63. The end
    // is inclusive, hence the - 1.
    put_chs(disc, entry + 5, partition_start + partition_sectors - 1);
    put32(disc, entry + 8, partition_start);
    put32(disc, entry + 12, partition_sectors);
    disc[boot_signature] = 0x55;
    disc[boot_signature + 1] = 0xAA;
    disc.insert(disc.end(), m.volume.bytes().begin(), m.volume.bytes().end());
    return disc;
}

// 40 tracks, one side, 16 sectors of 256 bytes numbered from 0, laid out
// track by track. Each sector opens with "TRACK tt SECTOR ss" (hexadecimal)
// and is filled with its own byte pattern; the word at 0Bh of the first
// sector reads "CT", which no MS-DOS boot sector carries.
Bytes make_nondos() {
    constexpr int tracks = 40, sectors = 16, size = 256;
    Bytes disc(tracks * sectors * size);
    for (int t = 0; t < tracks; ++t)
        for (int s = 0; s < sectors; ++s) {
            uint8_t* p = &disc[(t * sectors + s) * size];
            char head[32];
            // n leaves out the terminator and is 20 for every sector, so the pattern starts at
            // offset 20 and overwrites nothing of the heading.
            int n = std::snprintf(head, sizeof head, "TRACK %02X SECTOR %02X\r\n", t, s);
            std::memcpy(p, head, n);
            // Only the low byte is kept: track 1, sector 0 starts its pattern with 20 + 16 = 36
            // (24h). Patterns recur every 16 tracks, so the heading is what tells such sectors
            // apart.
            for (int i = n; i < size; ++i) p[i] = static_cast<uint8_t>(i + t * sectors + s);
        }
    return disc;
}

bool write_image(const std::string& folder, const char* name, const Bytes& bytes) {
    const std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a failed write. Its result counts too,
    // because buffered data may fail to reach the disc only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "%s: not written\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-discs FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    // With an error_code the call does not throw on a file system error; a folder that could not
    // be made shows up when write_image fails to open its file.
    std::filesystem::create_directories(folder, error);
    bool ok = write_image(folder, "floppy144.img", make_floppy144());
    // The call stands before && ok so that each image is attempted even after an earlier one
    // failed.
    ok = write_image(folder, "floppy360.img", make_floppy360()) && ok;
    ok = write_image(folder, "harddisc.img", make_harddisc()) && ok;
    ok = write_image(folder, "nondos.img", make_nondos()) && ok;
    return ok ? 0 : 1;
}
