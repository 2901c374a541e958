// Writes the seed corpus of the fuzz targets into the folder named by its
// argument (one subfolder per target): small disc images with the boot
// sectors and FATs of the demo layouts (cut short after the first clusters),
// damaged variants of them, key definition files and typed lines. The
// output depends only on this code; fuzz/corpus holds what it makes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fat_image.h"
#include "state/boot_sector.h"
#include "state/exfat_boot.h"
#include "state/long_name.h"
#include "support/exfat_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fat_image::FatLayout;
using fat_image::FatVolume;
namespace fs = std::filesystem;

// Set once by main before the seed functions run; write_seed is its only reader, so a seed written
// earlier would land relative to the current directory.
fs::path out_folder;

// A file of the same name is replaced, and binary mode keeps the bytes as given. A file that can't
// be opened ends the whole program with status 1, leaving the seeds written so far in place.
void write_seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(out_folder / target);
    std::FILE* file = std::fopen((out_folder / target / name).c_str(), "wb");
    if (file == nullptr) {
        std::perror(name.c_str());
        std::exit(1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The bytes carry no terminating zero, and characters above 7Fh keep their value (\xcb becomes
// CBh).
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Ends the program at the first failed builder step, so no seed is written from a half-built
// volume.
void check(bool ok, const FatVolume& v) {
    if (ok) return;
    std::fprintf(stderr, "make-seeds: %s\n", v.error().c_str());
    std::exit(1);
}

// A small tree on any layout: a file in the root, a directory holding a
// file of two clusters and a nested directory.
FatVolume populated(const FatLayout& layout) {
    FatVolume v(layout);
    check(v.set_volume_label("SEEDDISC"), v);
    check(v.add_file("README.TXT", text("A seed disc for the fuzz targets.\r\n")), v);
    check(v.add_directory("DOCS"), v);
    // Seven bytes more than a cluster make a chain of two clusters at any cluster size. The
    // chain-loop seed needs this: its last and first cluster must differ.
    check(v.add_file("DOCS\\NOTES.TXT", Bytes(v.cluster_bytes() + 7, 'n')), v);
    check(v.add_directory("DOCS\\OLD"), v);
    check(v.add_file("DOCS\\OLD\\A.BIN", Bytes(3, 0xA5)), v);
    return v;
}

// The image cut after its first few data clusters.
Bytes cut(const FatVolume& v, uint16_t clusters) {
    Bytes b = v.bytes();
    // Data clusters are numbered from 2, so a cut to 8 keeps clusters 2 to 9 and ends where
    // cluster 10 starts. A volume that is already shorter stays whole, since the resize never
    // grows it.
    size_t end = v.cluster_offset(static_cast<uint16_t>(2 + clusters));
    if (end < b.size()) b.resize(end);
    return b;
}

// Low byte first, as on the disc: 512 is stored as 00 02. The caller must see that offset + 1 lies
// inside the buffer.
void put_word(Bytes& b, size_t offset, uint16_t value) {
    b[offset] = static_cast<uint8_t>(value);
    b[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Low word first: 70000 (11170h) is stored as 70 11 01 00.
void put_long(Bytes& b, size_t offset, uint32_t value) {
    put_word(b, offset, static_cast<uint16_t>(value));
    put_word(b, offset + 2, static_cast<uint16_t>(value >> 16));
}

// Fills a 32-byte FAT directory entry. The name must supply 11 characters, padded with blanks and
// without a dot. The cluster number is split, its high word at 20 and its low word at 26; fields
// not set here keep what the buffer held.
void put_entry(Bytes& b, size_t offset, const char* name11, uint8_t attribute, uint32_t cluster,
               uint32_t size) {
    std::copy(name11, name11 + 11, b.begin() + static_cast<long>(offset));
    b[offset + 11] = attribute;
    put_word(b, offset + 20, static_cast<uint16_t>(cluster >> 16));
    put_word(b, offset + 26, static_cast<uint16_t>(cluster));
    put_long(b, offset + 28, size);
}

// A FAT32 volume of 70,000 sectors cut after its first clusters: one-sector
// clusters, 32 reserved sectors, two FATs of 8 sectors, the root in cluster 2
// holding README.TXT (cluster 3) and DOCS (cluster 4).
Bytes fat32_cut() {
    // The data area starts at sector 32 + 2 * 8 = 48. The buffer then ends after sector 50, which
    // is cluster 4.
    const uint32_t reserved = 32, per_fat = 8, data = reserved + 2 * per_fat;
    Bytes b((data + 3) * 512, 0);
    b[0] = 0xEB;
    b[1] = 0x58;
    b[2] = 0x90;
    put_word(b, 0x0B, 512);
    b[0x0D] = 1;
    put_word(b, 0x0E, reserved);
    b[0x10] = 2;
    b[0x15] = 0xF8;
    put_word(b, 0x18, 32);
    put_word(b, 0x1A, 64);
    // 70,000 doesn't fit the 16-bit total at 13h, which stays zero. Less the 48 sectors before the
    // data it leaves 69,952 clusters, above the 65,524 that FAT16 can have.
    put_long(b, 0x20, 70000);
    // FAT32 keeps its FAT size here; the 16-bit size at 16h and the root entry count at 11h stay
    // zero, which tells the volume from FAT12 and FAT16.
    put_long(b, 0x24, per_fat);
    put_long(b, 0x2C, 2);
    put_word(b, 0x30, 1);
    put_word(b, 0x32, 6);
    b[510] = 0x55;
    b[511] = 0xAA;
    for (uint32_t fat = 0; fat < 2; ++fat) {
        const size_t at = (reserved + fat * per_fat) * 512;
        // Entry 0 repeats the media byte F8h in its low byte. Entries 2 to 4 are end marks, so the
        // root, README.TXT and DOCS take one cluster each.
        const uint32_t entries[] = {0x0FFFFFF8, 0x0FFFFFFF, 0x0FFFFFFF, 0x0FFFFFFF, 0x0FFFFFFF};
        for (uint32_t c = 0; c < 5; ++c) put_long(b, at + 4 * c, entries[c]);
    }
    put_entry(b, data * 512, "README  TXT", 0x20, 3, 10);
    put_entry(b, data * 512 + 32, "DOCS       ", 0x10, 4, 0);
    // Sector 49 is cluster 3; the ten bytes match the size in README.TXT's entry.
    std::copy_n("0123456789", 10, b.begin() + (data + 1) * 512);
    put_entry(b, (data + 2) * 512, ".          ", 0x10, 4, 0);
    // A parent that is the root is written as cluster 0, even though the root itself lies in
    // cluster 2.
    put_entry(b, (data + 2) * 512 + 32, "..         ", 0x10, 0, 0);
    return b;
}

FatLayout small_layout(uint16_t bytes, uint16_t per_track, uint16_t heads, uint32_t total) {
    FatLayout l;
    l.bytes_per_sector = bytes;
    l.sectors_per_track = per_track;
    l.heads = heads;
    l.total_sectors = total;
    l.sectors_per_cluster = 1;
    // An entry takes 32 bytes, so the root fills exactly two sectors: 8 entries at 128 bytes, 64
    // at 1,024. It must be set before the FAT size below, which is computed from it.
    l.root_entries = static_cast<uint16_t>(bytes / 32 * 2);
    l.sectors_per_fat = fat_image::fat_sectors_needed(total, bytes, 1, 1, 2, l.root_entries, false);
    return l;
}

void image_seeds() {
    FatVolume f360 = populated(fat_image::floppy_360_layout());
    FatVolume f1440 = populated(fat_image::floppy_1440_layout());
    FatVolume hard = populated(fat_image::hard_disc_layout(41600, 4, 17, 4));
    write_seed("image", "floppy360-cut", cut(f360, 8));
    write_seed("image", "floppy1440-cut", cut(f1440, 8));
    // The tree takes six clusters, so a cut to four leaves part of it beyond the end of the image.
    write_seed("image", "fat16-cut", cut(hard, 4));
    write_seed("image", "sectors128", populated(small_layout(128, 26, 1, 64)).bytes());
    write_seed("image", "sectors256", populated(small_layout(256, 16, 2, 64)).bytes());
    write_seed("image", "sectors1024", cut(populated(small_layout(1024, 5, 2, 800)), 6));

    // Damaged variants of the 360 KB layout.
    const Bytes base = cut(f360, 8);
    struct Field {
        const char* name;
        size_t offset;
        uint16_t value;
    };
    const Field fields[] = {
        {"sector-size-0", boot_bytes_per_sector, 0},
        {"sector-size-100", boot_bytes_per_sector, 100},
        {"sector-size-2048", boot_bytes_per_sector, 2048},
        {"heads-0", boot_heads, 0},
        {"per-track-0", boot_sectors_per_track, 0},
        {"root-0", boot_root_entries, 0},
        {"root-65535", boot_root_entries, 65535},
        {"fat-65535", boot_sectors_per_fat, 65535},
        {"total-0", boot_total_sectors, 0},
    };
    // Each round starts from a fresh copy, so every one of these seeds has a single damaged field.
    for (const Field& f : fields) {
        Bytes b = base;
        put_word(b, f.offset, f.value);
        write_seed("image", f.name, b);
    }
    // Both fields at once: 65535 * 65535 = 4,294,836,225 still fits 32 unsigned bits but not 32
    // signed ones.
    Bytes wide = base;
    put_word(wide, boot_sectors_per_track, 0xFFFF);
    put_word(wide, boot_heads, 0xFFFF);
    write_seed("image", "heads-and-sectors-65535", wide);
    Bytes no_cluster_size = base;
    // This field is a single byte; put_word would also overwrite the low byte of the reserved
    // sector count after it.
    no_cluster_size[boot_sectors_per_cluster] = 0;
    write_seed("image", "per-cluster-0", no_cluster_size);

    FatVolume loop = populated(fat_image::floppy_360_layout());
    // The last cluster of the file links back to its first, so following the chain never meets an
    // end mark.
    loop.set_fat(loop.find("DOCS\\NOTES.TXT")->chain.back(),
                 loop.find("DOCS\\NOTES.TXT")->chain[0]);
    write_seed("image", "chain-loop", cut(loop, 8));

    FatVolume shared = populated(fat_image::floppy_360_layout());
    // README.TXT's only cluster now leads into the chain of NOTES.TXT, so both files claim the
    // same clusters.
    shared.set_fat(shared.find("README.TXT")->chain[0], shared.find("DOCS\\NOTES.TXT")->chain[0]);
    write_seed("image", "shared-clusters", cut(shared, 8));

    // DOCS\OLD gets an entry pointing back at DOCS, and one beyond the disc.
    FatVolume ancestor = populated(fat_image::floppy_360_layout());
    std::vector<uint8_t> entry(32, 0);
    const std::string name = "BACK       ";
    std::copy(name.begin(), name.end(), entry.begin());
    entry[11] = 0x10;
    // DOCS\OLD\BACK is DOCS again, so a walk without a check for ancestors would go down through
    // OLD and BACK for ever.
    put_word(entry, 26, ancestor.find("DOCS")->chain[0]);
    check(ancestor.add_raw_entry("DOCS\\OLD", entry), ancestor);
    const std::string far = "FAR     BIN";
    std::copy(far.begin(), far.end(), entry.begin());
    // The buffer is used again: unless the attribute is cleared, FAR.BIN would be a directory as
    // well.
    entry[11] = 0x00;
    // F000h is 61,440, while a 360 KB disc has only 720 sectors of 512 bytes.
    put_word(entry, 26, 0xF000);
    check(ancestor.add_raw_entry("", entry), ancestor);
    write_seed("image", "ancestor-and-far", cut(ancestor, 8));
    write_seed("image", "fat32-cut", fat32_cut());
}

// exFAT volumes: chained, NoFatChain and deleted files in nested
// directories, on 512 and 4,096-byte sectors, two FATs, a main boot region
// that fails its checksum, and a set whose secondary count runs past the
// directory.
void exfat_seeds() {
    using test::ExfatBuilder;
    using test::Storage;
    // The photo needs three clusters, two full and one for the last 100 bytes, to match the three
    // listed; the step from 21 to 30 forces a real chain. Only 300 of the 700 bytes of notes.txt
    // are valid, so the rest counts as zeros. Returning the builder lets the caller go straight on
    // to build().
    auto fill = [](ExfatBuilder& b) -> ExfatBuilder& {
        return b
            .file("DCIM/100CAMERA/photo one.jpg", Bytes(2 * b.cluster_bytes() + 100, 'p'),
                  {20, 21, 30})
            .file("notes.txt", Bytes(700, 'n'), {}, Storage::contiguous)
            .deleted("gone.bin", Bytes(900, 'g'), {}, Storage::contiguous)
            .valid_length("notes.txt", 300);
    };
    ExfatBuilder small;
    write_seed("image", "exfat-small", fill(small).build());
    ExfatBuilder large({12, 1, 60, 1, 0});
    write_seed("image", "exfat-4096", fill(large).build());
    ExfatBuilder two_fats({9, 0, 200, 2, 1});
    write_seed("image", "exfat-two-fats", fill(two_fats).build());
    ExfatBuilder backup;
    Bytes damaged = fill(backup).build();
    // Flipping all bits changes the byte whatever the serial number was. The checksum covers the
    // serial number and isn't computed again, so it no longer holds.
    damaged[exfat_serial] ^= 0xFF;
    write_seed("image", "exfat-backup-region", damaged);
    ExfatBuilder runaway;
    // The byte changed below is the second of the root's fourth 32-byte entry, at 3 * 32 + 1 = 97.
    // A set of 256 entries would take 8,192 bytes, far more than the root's 512-byte cluster.
    Bytes overlong = fill(runaway).build();
    // The root's first set (after label, bitmap and up-case entries) says it
    // has 255 secondaries.
    overlong[(runaway.heap_offset() + ExfatBuilder::root_cluster - 2) * 512 + 3 * 32 + 1] = 0xFF;
    write_seed("image", "exfat-overlong-set", overlong);
}

void key_file_seeds() {
    // A seed is the mode byte, the file's length, the file and then the typed keys. The length has
    // one byte, so a file may have at most 255; the longest here has 35.
    auto seed = [](const char* name, uint8_t mode, const Bytes& file, const std::string& keys) {
        Bytes b{mode, static_cast<uint8_t>(file.size())};
        b.insert(b.end(), file.begin(), file.end());
        b.insert(b.end(), keys.begin(), keys.end());
        write_seed("key_file", name, b);
    };
    Bytes full = text("MRV-QX");
    const uint8_t codes[] = {0xCB, 0xCD, 0xC8, 0xD0, 0xC9, 0xD1, 0xD2, 0xD3, 0x9F, 0x94,
                             0xA6, 0xA1, 0xA2, 0xB1, 0x91, 0x99, 0xC7, 0xCF, 0x09, 0x1B,
                             0xAE, 0x3E, 0x3C, 0x06, 0x93, 0xB2, 0x92, 0x96, 0x90};
    full.insert(full.end(), codes, codes + sizeof codes);
    seed("valid", 0, full, "");
    seed("default-name", 1, full, "");
    seed("short", 0, Bytes(full.begin(), full.begin() + 20), "");
    // The text differs from the valid magic only in its sixth character.
    seed("bad-magic", 0, text("MRV-QY0123456789"), "FUZZKEYS.MRV\r\r");
    seed("long-name", 2, full, "NOSUCH.MRV\rFUZZKEYS.MRV\r");
    seed("empty", 0, {}, "\r");
}

void line_input_seeds() {
    const char* const lines[] = {
        "1f\r1F\r#31\r\r#\r",
        "FFFF\r#65535\r10000\r#65536\r",
        "12 \rG\r\xcb\r",
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\r",
        "abc\b\b\bdef\r\b\b\r",
    };
    // The number comes from the position in the list, so a line added anywhere but at the end
    // renames the seeds after it.
    int n = 0;
    for (const char* line : lines)
        write_seed("line_input", "lines" + std::to_string(n++), text(line));
}

}  // namespace
// A directory's entries: the slots of `name` before its short entry
// `short11` (live, or all deleted when `first` is E5h), with `checksum_change`
// added to the slots' checksum.
Bytes named_entries(const std::u16string& name, const char* short11, uint8_t first,
                    uint8_t checksum_change) {
    Bytes short_entry(32, 0);
    std::copy(short11, short11 + 11, short_entry.begin());
    short_entry[11] = 0x20;
    // Taken over the whole short name before its first byte is replaced below, as the slots of a
    // deleted file still carry the checksum of the name it had. The sum wraps at 256.
    const uint8_t checksum =
        static_cast<uint8_t>(short_name_checksum(short_entry.data()) + checksum_change);
    short_entry[0] = first;
    std::u16string units = name;
    // A zero ends the name and FFFFh fills the last slot. "Notes with spaces.txt" has 21 units, 22
    // with the zero, and gets four fillers to reach 26, two slots of 13.
    units.push_back(0);
    while (units.size() % long_name_slot_units != 0) units.push_back(0xFFFF);
    const size_t parts = units.size() / long_name_slot_units;
    Bytes b;
    // Slots lie on the disc with the last part of the name first. Counting stops at 1, so the
    // unsigned counter never wraps.
    for (size_t part = parts; part >= 1; --part) {
        Bytes slot(32, 0);
        // Two live parts are numbered 42h and 01h, as 40h marks the slot that comes first. In a
        // deleted set E5h replaces the numbers, so only the slots' order remains.
        slot[0] = first == 0xE5 ? 0xE5 : static_cast<uint8_t>(part | (part == parts ? 0x40 : 0));
        slot[11] = attribute_long_name;
        slot[13] = checksum;
        // The gaps in the offsets leave out the attribute, type and checksum at 11 to 13 and the
        // cluster word at 26, which stays zero.
        static constexpr int offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int i = 0; i < long_name_slot_units; ++i)
            put_word(slot, offsets[i], units[(part - 1) * long_name_slot_units + i]);
        b.insert(b.end(), slot.begin(), slot.end());
    }
    b.insert(b.end(), short_entry.begin(), short_entry.end());
    return b;
}

void long_name_seeds() {
    write_seed("long_name", "live",
               named_entries(u"A very long file name.txt", "AVERYL~1TXT", 'A', 0));
    write_seed("long_name", "deleted", named_entries(u"Old note.txt", "OLDNOTE TXT", 0xE5, 0));
    // The checksum is off by one, so the slots don't belong to the short entry that follows them.
    write_seed("long_name", "orphan",
               named_entries(u"R\u00e9sum\u00e9.doc", "RSUM~1  DOC", 'R', 1));
    // Two complete sets in a row, each of two slots and a short entry: 6 * 32 = 192 bytes.
    Bytes two = named_entries(u"Notes with spaces.txt", "NOTESW~1TXT", 'N', 0);
    const Bytes more = named_entries(u"dots.in.the.name.tar.gz", "DOTSIN~1GZ ", 'D', 0);
    two.insert(two.end(), more.begin(), more.end());
    write_seed("long_name", "two", two);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-seeds FOLDER\n");
        return 2;
    }
    // Must come before the seed functions, which share nothing else and could run in any order.
    out_folder = argv[1];
    image_seeds();
    exfat_seeds();
    key_file_seeds();
    line_input_seeds();
    long_name_seeds();
    return 0;
}
