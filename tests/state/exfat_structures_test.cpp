// The exFAT boot region and entry-set arithmetic, against bytes the Linux
// exFAT driver and mkfs.exfat wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "state/exfat_boot.h"
#include "state/exfat_entry.h"
#include "state/little_endian.h"
#include "support/exfat_builder.h"

namespace {

// Two sets of a volume the driver filled: frag.bin (live, FAT-chained) and
// deleted.dat (deleted: in-use bits clear, checksum as written live).
const std::string live_set =
    "8502664c20000000d00c9a5dd00c9a5dd00c9a5d000080808000000000000000"
    "c0010008eeba0000504600000000000000000000300000005046000000000000"
    "c10066007200610067002e00620069006e000000000000000000000000000000";
const std::string deleted_set =
    "0502a60120000000d00c9a5dd00c9a5dd00c9a5d000080808000000000000000"
    "4001000b2f8a0000204e0000000000000000000033000000204e000000000000"
    "4100640065006c0065007400650064002e006400610074000000000000000000";

TEST(ExfatEntrySet, ChecksumAndNameHashAgreeWithTheDriver) {
    for (const std::string& hex : {live_set, deleted_set}) {
        std::vector<uint8_t> set = test::from_hex(hex);
        EXPECT_TRUE(exfat_set_holds(set.data(), 3)) << hex.substr(0, 8);
        // The name hash of the stream extension is that of the up-cased name.
        const uint8_t* stream = set.data() + exfat_entry_size;
        std::vector<uint16_t> name;
        for (int u = 0; u < stream[exfat_name_length]; ++u) {
            const uint16_t c = le16(set.data() + 2 * exfat_entry_size + exfat_name_text + 2 * u);
            name.push_back(c >= 'a' && c <= 'z' ? static_cast<uint16_t>(c - 32) : c);
        }
        EXPECT_EQ(exfat_name_hash_of(name.data(), name.size()), le16(stream + exfat_name_hash));
        // Any byte but the checksum's own changes it.
        set[2 * exfat_entry_size + 5] ^= 1;
        EXPECT_FALSE(exfat_set_holds(set.data(), 3));
    }
}

TEST(ExfatBootRegion, ChecksumSkipsTheFlagsAndPercentInUse) {
    const std::vector<uint8_t> image = test::ExfatBuilder{}.build();
    auto region_checksum = [](const std::vector<uint8_t>& bytes) {
        uint32_t checksum = 0;
        for (uint32_t k = 0; k < exfat_checksum_sector; ++k)
            checksum = exfat_boot_checksum(checksum, bytes.data() + 512 * k, 512, k);
        return checksum;
    };
    const uint32_t checksum = region_checksum(image);
    EXPECT_TRUE(exfat_checksum_sector_holds(image.data() + 512 * 11, 512, checksum));
    std::vector<uint8_t> changed = image;
    changed[exfat_volume_flags] ^= 2;  // VolumeDirty
    changed[exfat_percent_in_use] = 7;
    EXPECT_EQ(region_checksum(changed), checksum);
    changed[exfat_serial] ^= 1;
    EXPECT_NE(region_checksum(changed), checksum);
}

TEST(ExfatBootRegion, FieldsAndWhatMakesThemUnusable) {
    std::vector<uint8_t> image = test::ExfatBuilder{}.build();
    ASSERT_TRUE(is_exfat_boot_sector(image.data()));
    const ExfatBoot boot = read_exfat_boot(image.data());
    EXPECT_EQ(boot.root_cluster, 4u);
    EXPECT_EQ(boot.cluster_count, 200u);
    EXPECT_EQ(boot.serial, 0x1234ABCDu);
    EXPECT_TRUE(is_usable_exfat_boot(boot));
    struct Case {
        const char* what;
        void (*spoil)(ExfatBoot&);
    };
    const Case cases[] = {
        {"sector shift 8", [](ExfatBoot& b) { b.bytes_per_sector_shift = 8; }},
        {"sector shift 13", [](ExfatBoot& b) { b.bytes_per_sector_shift = 13; }},
        {"cluster over 32 MB", [](ExfatBoot& b) { b.sectors_per_cluster_shift = 17; }},
        {"three FATs", [](ExfatBoot& b) { b.fat_count = 3; }},
        {"FAT inside the boot regions", [](ExfatBoot& b) { b.fat_offset = 12; }},
        {"FAT over the heap", [](ExfatBoot& b) { b.fat_length = b.cluster_heap_offset; }},
        {"heap past the volume", [](ExfatBoot& b) { b.volume_length -= 1; }},
        {"root cluster 1", [](ExfatBoot& b) { b.root_cluster = 1; }},
        {"root past the heap", [](ExfatBoot& b) { b.root_cluster = b.cluster_count + 2; }},
    };
    for (const Case& c : cases) {
        ExfatBoot spoilt = boot;
        c.spoil(spoilt);
        EXPECT_FALSE(is_usable_exfat_boot(spoilt)) << c.what;
    }
    std::memcpy(image.data() + exfat_name, "EXFAT  X", 8);
    EXPECT_FALSE(is_exfat_boot_sector(image.data()));
}

TEST(ExfatUpcase, CompressedRunsMapToThemselves) {
    // 'a' to 'c' to capitals after a run of 97 characters that map to
    // themselves; everything past the table maps to itself too.
    const uint8_t bytes[] = {0xFF, 0xFF, 97, 0, 'A', 0, 'B', 0, 'C', 0, 0xFF, 0xFF, 3, 0, 0xC9, 0};
    static UpcaseTable table;
    expand_upcase(bytes, sizeof bytes, table);
    EXPECT_EQ(table.upper['a'], 'A');
    EXPECT_EQ(table.upper['c'], 'C');
    EXPECT_EQ(table.upper['A'], 'A');
    EXPECT_EQ(table.upper['d'], 'd');
    EXPECT_EQ(table.upper['g'], 0xC9);  // 'd' + 3: the table says so
    EXPECT_EQ(table.upper[0xE9], 0xE9);
}

}  // namespace
