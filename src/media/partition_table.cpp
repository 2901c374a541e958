/*
 * Finds the byte range of a disc image that holds a FAT or exFAT volume, taking data only through
 * the caller's reader. locate_volume first takes a fixed VHD's footer off the end, then looks at
 * the first sector: without a master boot record the whole data area is the volume. Otherwise it
 * settles the block size, which must be known before any sector number becomes a byte offset, and
 * lists the partitions from the GPT or, failing that, from the MBR and its extended chain. Both
 * kinds of table yield the same Partition records, from which choose picks one and clips it to the
 * image.
 */
#include "media/partition_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "media/drives.h"
#include "state/boot_sector.h"
#include "state/exfat_boot.h"
#include "state/little_endian.h"

namespace pc {

namespace {

// The tables themselves are 512-byte structures at the start of a block; the
// block size (512 bytes, or 4,096 on a disc of 4 KiB logical blocks) is the
// unit their sector numbers count in.
constexpr uint64_t sector_size = 512;
constexpr uint64_t large_block_size = 4096;
constexpr int table_offset = 0x1BE;
constexpr int primary_entries = 4;
// Extended boot records followed at most: a chain longer than this loops.
constexpr int longest_logical_chain = 1024;
// GPT entries read at most (the usual table holds 128).
constexpr uint32_t most_gpt_entries = 4096;

// The visible types only; is_fat_partition_type derives the hidden ones by setting hidden_bit, so
// 0x0B also covers 0x1B.
constexpr uint8_t fat_types[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};
constexpr uint8_t hidden_bit = 0x10;
// The type an exFAT volume shares with NTFS: opened when its first sector
// is an exFAT boot sector.
constexpr uint8_t exfat_type = 0x07;

bool is_extended_type(uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

// One numbered partition; `kind` names it in messages when it is no FAT one.
struct Partition {
    int number = 0;
    uint64_t base = 0, size = 0;  // bytes
    // True for a volume that can be opened, exFAT included; choose refuses a partition without it.
    bool fat = false;
    // Unused entries are listed too, so that asking for one by number gets its own message.
    bool empty = false;
    std::string kind;
};

struct TypeName {
    uint8_t type;
    const char* name;
};

constexpr TypeName mbr_type_names[] = {
    {0x05, "extended"},   {0x07, "HPFS/NTFS/exFAT"}, {0x0F, "extended (LBA)"},
    {0x82, "Linux swap"}, {0x83, "Linux"},           {0x85, "Linux extended"},
    {0x8E, "Linux LVM"},  {0xA5, "FreeBSD"},         {0xA6, "OpenBSD"},
    {0xEE, "GPT"},        {0xEF, "EFI System"},      {0xFD, "Linux raid autodetect"},
};

std::string mbr_kind(uint8_t type) {
    char text[64];
    const char* name = "unknown";
    for (const TypeName& t : mbr_type_names)
        if (t.type == type) name = t.name;
    std::snprintf(text, sizeof text, "type %02Xh (%s)", type, name);
    return text;
}

bool starts_with_volume_boot_sector(const ImageReader& read, uint64_t base);

// Clearing the hidden bit lets 0x17 pass as well as 0x07. The type alone does not settle the
// matter, so mbr_partition also looks at the volume's first sector.
bool is_exfat_type(uint8_t type) {
    return (type & ~hidden_bit) == exfat_type;
}

Partition mbr_partition(const ImageReader& read, int number, uint64_t table_base,
                        const uint8_t* entry, uint64_t block) {
    Partition p;
    p.number = number;
    p.empty = entry[4] == 0;
    // The entry's start counts from the table that holds it: 0 for the master boot record, the
    // record's own sector for a logical drive. The sum is made in 64 bits, so large sector numbers
    // do not wrap at 32.
    p.base = (table_base + le32(entry + 8)) * block;
    p.size = uint64_t{le32(entry + 12)} * block;
    // A FAT type is believed without reading the volume; the shared exFAT type costs one read
    // through the image reader.
    p.fat = is_fat_partition_type(entry[4]) ||
            (is_exfat_type(entry[4]) && starts_with_volume_boot_sector(read, p.base));
    if (!p.fat) p.kind = mbr_kind(entry[4]);
    return p;
}

// The logical drives along the chain of extended boot records that begins
// at sector `extended` (links count from there), numbered from 5.
void add_logical_partitions(const ImageReader& read, uint64_t extended, uint64_t block,
                            std::vector<Partition>& list) {
    std::set<uint64_t> visited;
    uint64_t record = extended;
    int number = 5;
    // A record seen before ends the walk, so a chain that links back on itself cannot list its
    // drives twice.
    for (int k = 0; k < longest_logical_chain && visited.insert(record).second; ++k) {
        uint8_t sector[sector_size];
        // A record that cannot be read or lacks its signature ends the chain, but the drives found
        // so far stay in the list.
        if (!read(record * block, sector, sizeof sector)) return;
        if (sector[510] != 0x55 || sector[511] != 0xAA) return;
        const uint8_t* data = sector + table_offset;
        const uint8_t* link = data + 16;
        // The number advances only when a drive is listed, so a record with an empty first entry
        // leaves no gap in the numbering.
        if (data[4] != 0 && !is_extended_type(data[4]))
            list.push_back(mbr_partition(read, number++, record, data, block));
        if (!is_extended_type(link[4]) || le32(link + 8) == 0) return;
        // Links count from the start of the extended partition, but a drive's start counts from
        // its own record. With the extended partition at 2048, a link of 10000 leads to the record
        // at 12048, and a start of 63 there puts the drive at sector 12111.
        record = extended + le32(link + 8);
    }
}

std::vector<Partition> mbr_partitions(const ImageReader& read, const uint8_t* mbr, uint64_t block) {
    std::vector<Partition> list;
    uint64_t extended = 0;
    for (int i = 0; i < primary_entries; ++i) {
        const uint8_t* entry = mbr + table_offset + 16 * i;
        // All four entries go in, whatever their type, which keeps numbers 1 to 4 tied to their
        // slots.
        list.push_back(mbr_partition(read, i + 1, 0, entry, block));
        // Only the first extended entry with a start other than 0 is followed.
        if (extended == 0 && is_extended_type(entry[4])) extended = le32(entry + 8);
    }
    if (extended != 0) add_logical_partitions(read, extended, block, list);
    return list;
}

struct GuidName {
    uint8_t guid[16];
    const char* name;
    bool may_hold_fat;
};

// Type GUIDs as stored (the first three fields little-endian).
constexpr GuidName gpt_type_names[] = {
    {{0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44, 0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99,
      0xC7},
     "Microsoft basic data",
     true},
    {{0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11, 0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9,
      0x3B},
     "EFI System",
     true},
    {{0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47, 0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D,
      0xE4},
     "Linux filesystem",
     false},
    {{0x6D, 0xFD, 0x57, 0x06, 0xAB, 0xA4, 0xC4, 0x43, 0x84, 0xE5, 0x09, 0x33, 0xC8, 0x4B, 0x4F,
      0x4F},
     "Linux swap",
     false},
    {{0x48, 0x61, 0x68, 0x21, 0x49, 0x64, 0x6F, 0x6E, 0x74, 0x4E, 0x65, 0x65, 0x64, 0x45, 0x46,
      0x49},
     "BIOS boot",
     false},
};

std::string guid_text(const uint8_t* g) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", le32(g),
                  le16(g + 4), le16(g + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

// The bytes per sector of the FAT or exFAT boot sector at `base`; 0 when
// none is there.
uint16_t volume_sector_size_at(const ImageReader& read, uint64_t base) {
    uint8_t sector[sector_size];
    if (!read(base, sector, sizeof sector)) return 0;
    if (is_exfat_boot_sector(sector)) {
        const uint8_t shift = sector[exfat_bytes_per_sector_shift];
        // The range check comes before the shift, so a damaged exponent counts as no boot sector.
        // A shift of 9 gives 512, one of 12 gives 4,096.
        return shift >= exfat_smallest_sector_shift && shift <= exfat_largest_sector_shift
                   ? static_cast<uint16_t>(1u << shift)
                   : 0;
    }
    return is_fat_boot_sector(sector) ? le16(sector + boot_bytes_per_sector) : 0;
}

bool starts_with_volume_boot_sector(const ImageReader& read, uint64_t base) {
    return volume_sector_size_at(read, base) != 0;
}

Partition gpt_partition(const ImageReader& read, int number, const uint8_t* entry, uint64_t block) {
    Partition p;
    p.number = number;
    static const uint8_t unused[16] = {};
    // An all-zero type GUID marks an unused entry.
    p.empty = std::memcmp(entry, unused, 16) == 0;
    uint64_t first = le64(entry + 32), last = le64(entry + 40);
    p.base = first * block;
    // The last block is inclusive: first 2048 and last 4095 make 2,048 blocks, or 1,048,576 bytes
    // at 512 each. A last block before the first gives size 0 rather than a wrapped, huge one.
    p.size = last >= first ? (last - first + 1) * block : 0;
    const GuidName* known = nullptr;
    for (const GuidName& g : gpt_type_names)
        if (std::memcmp(entry, g.guid, 16) == 0) known = &g;
    // The basic data type does not tell FAT from other file systems, so the volume's first sector
    // has to confirm it.
    p.fat = known != nullptr && known->may_hold_fat && p.size != 0 &&
            starts_with_volume_boot_sector(read, p.base);
    if (known == nullptr)
        p.kind = "GPT type " + guid_text(entry);
    else if (known->may_hold_fat)
        p.kind = std::string(known->name) + " without a FAT boot sector";
    else
        p.kind = known->name;
    return p;
}

bool has_gpt_header(const ImageReader& read, uint64_t block) {
    uint8_t signature[8];
    return read(block, signature, sizeof signature) &&
           std::memcmp(signature, "EFI PART", sizeof signature) == 0;
}

// The entries of the GUID partition table whose header is at block 1;
// false when there is no usable header.
bool gpt_partitions(const ImageReader& read, uint64_t block, std::vector<Partition>& list) {
    uint8_t header[sector_size];
    if (!read(block, header, sizeof header) || std::memcmp(header, "EFI PART", 8) != 0)
        return false;
    uint64_t table = le64(header + 72) * block;
    // The cap bounds the reads that a damaged count could cause.
    uint32_t count = std::min(le32(header + 80), most_gpt_entries);
    uint32_t entry_size = le32(header + 84);
    // Entries may be larger than 128 bytes, and entry_size is then the stride, but only the first
    // 128 are read. A smaller size would make neighbouring reads overlap. Refusing here, before
    // anything is listed, lets locate_volume fall back to the MBR entries with an empty list.
    if (entry_size < 128 || entry_size > 4096) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t entry[128];
        // A failed read ends the list but still counts as success, so the entries already read are
        // used and the MBR is not consulted.
        if (!read(table + uint64_t{i} * entry_size, entry, sizeof entry)) break;
        list.push_back(gpt_partition(read, static_cast<int>(i + 1), entry, block));
    }
    return true;
}

bool has_gpt_protective_entry(const uint8_t* mbr) {
    for (int i = 0; i < primary_entries; ++i)
        if (mbr[table_offset + 16 * i + 4] == 0xEE) return true;
    return false;
}

// The block size a disc image's partition table counts in, when the image
// does not say: 4,096 when its GPT header lies at byte 4,096, or when its
// first FAT partition begins with a FAT boot sector of 4,096-byte sectors
// only if counted in 4 KiB units; 512 otherwise.
uint64_t table_block_size(const ImageReader& read, const uint8_t* mbr) {
    // The GPT header is in block 1, so its byte offset equals the block size. 512 is tried first
    // and wins if both places hold a header.
    if (has_gpt_protective_entry(mbr))
        return !has_gpt_header(read, sector_size) && has_gpt_header(read, large_block_size)
                   ? large_block_size
                   : sector_size;
    for (int i = 0; i < primary_entries; ++i) {
        const uint8_t* entry = mbr + table_offset + 16 * i;
        if (!is_fat_partition_type(entry[4]) && !is_exfat_type(entry[4])) continue;
        const uint64_t start = le32(entry + 8);
        // The first entry of a FAT or exFAT type decides alone; later ones are not tried. A start
        // of 256 means byte 131,072 in 512-byte blocks and byte 1,048,576 in 4 KiB ones, and the
        // larger reading also needs a boot sector that states 4,096-byte sectors.
        if (starts_with_volume_boot_sector(read, start * sector_size)) return sector_size;
        return volume_sector_size_at(read, start * large_block_size) == large_block_size
                   ? large_block_size
                   : sector_size;
    }
    return sector_size;
}

// A fixed VHD ends in a 512-byte footer that begins "conectix"; its disc
// type (big-endian at 3Ch) is 2. The data before it is a raw image.
bool vhd_data_size(const ImageReader& read, uint64_t image_size, uint64_t& data_size,
                   std::string& error) {
    data_size = image_size;
    uint8_t footer[sector_size];
    // An image too short for a footer, or whose end cannot be read, is taken as raw: true with
    // data_size unchanged. Only a VHD of another type gives false.
    if (image_size < 2 * sector_size || !read(image_size - sector_size, footer, sizeof footer))
        return true;
    if (std::memcmp(footer, "conectix", 8) != 0) return true;
    uint32_t type = uint32_t{footer[60]} << 24 | footer[61] << 16 | footer[62] << 8 | footer[63];
    if (type != 2) {
        error = "is a dynamic or differencing VHD: map it as vhd:PATH";
        return false;
    }
    data_size = image_size - sector_size;
    return true;
}

bool choose(const std::vector<Partition>& list, int wanted, uint64_t data_size, Extent& extent,
            std::string& error) {
    const Partition* chosen = nullptr;
    for (const Partition& p : list) {
        // With 0 wanted, unusable entries are passed over. With a number, the entry is taken as it
        // is, so the checks below can say what is wrong with it.
        bool match = wanted == 0 ? p.fat && !p.empty && p.size != 0 : p.number == wanted;
        if (match) {
            chosen = &p;
            break;
        }
    }
    const std::string name = "partition " + std::to_string(wanted);
    if (chosen == nullptr) {
        error = wanted == 0 ? "has a partition table but no FAT partition" : "has no " + name;
    } else if (chosen->empty) {
        error = name + " is an unused entry";
    } else if (!chosen->fat) {
        // This branch needs a number other than 0, since the automatic choice takes only FAT
        // partitions; `name` is therefore right here, while the messages below use the chosen
        // partition's own number.
        error = name + " is not a FAT partition: " + chosen->kind;
    } else if (chosen->base >= data_size) {
        error = "partition " + std::to_string(chosen->number) + " lies beyond the end of the image";
    } else if (chosen->size == 0) {
        error = "partition " + std::to_string(chosen->number) + " has no sectors";
    } else {
        // The base is known to be below data_size here, so the subtraction cannot wrap. A
        // partition that runs past the end is cut: base 1,048,576 and size 4,194,304 in an image
        // of 3,145,728 bytes leave 2,097,152.
        extent = {chosen->base, std::min(chosen->size, data_size - chosen->base)};
        return true;
    }
    return false;
}

}  // namespace

bool is_fat_partition_type(uint8_t type) {
    for (uint8_t t : fat_types)
        if (t == type || (t | hidden_bit) == type) return true;
    return false;
}

bool is_master_boot_record(const uint8_t* s) {
    // A volume's boot sector can end in the same 55 AA, so it is ruled out before its bytes are
    // read as partition entries.
    if (s[boot_signature] != 0x55 || s[boot_signature + 1] != 0xAA || is_fat_boot_sector(s) ||
        is_exfat_boot_sector(s))
        return false;
    int used = 0;
    for (int i = 0; i < primary_entries; ++i) {
        const uint8_t* entry = s + table_offset + 16 * i;
        // The boot flag may only be 00h or 80h, and a used entry needs a start and a length. One
        // entry that breaks this rejects the sector, as does a table with no used entry.
        if (entry[0] != 0x00 && entry[0] != 0x80) return false;
        if (entry[4] == 0) continue;
        if (le32(entry + 8) == 0 || le32(entry + 12) == 0) return false;
        ++used;
    }
    return used > 0;
}

bool locate_volume(const ImageReader& read, uint64_t image_size, int partition, Extent& extent,
                   std::string& error, uint32_t block_size, bool footer_possible) {
    uint64_t data_size = image_size;
    // The footer must come off first, so that neither the whole-image extent nor a clipped
    // partition includes it.
    if (footer_possible && !vhd_data_size(read, image_size, data_size, error)) return false;
    extent = {0, data_size};
    uint8_t first[sector_size] = {};
    bool have_first = data_size >= sector_size && read(0, first, sizeof first);
    if (!have_first || !is_master_boot_record(first)) {
        if (partition == 0) return true;
        error = "has no partition table, so no partition can be chosen with @";
        return false;
    }
    const uint64_t block = block_size != 0 ? block_size : table_block_size(read, first);
    std::vector<Partition> list;
    // Without a usable GPT the protective entry is listed as an ordinary MBR partition, and asking
    // for it by number reports its type.
    if (!has_gpt_protective_entry(first) || !gpt_partitions(read, block, list))
        list = mbr_partitions(read, first, block);
    return choose(list, partition, data_size, extent, error);
}

}  // namespace pc
