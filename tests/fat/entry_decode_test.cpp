// The decoders of row 20: directory entries and FAT entries written out by
// hand here, with the text each must give.
#include "fat/entry_decode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using Entry = std::array<uint8_t, 32>;

// A 32-byte entry: 11 name bytes, the attribute, and the fields at their
// offsets (time 16h, date 18h, first cluster 1Ah and its high word 14h,
// size 1Ch).
Entry entry(const char* name11, uint8_t attribute, uint16_t cluster, uint32_t size,
            uint16_t time = 0, uint16_t date = 0, uint16_t high = 0) {
    Entry e{};
    std::memcpy(e.data(), name11, 11);
    e[11] = attribute;
    auto put16 = [&](int at, uint16_t v) {
        e[at] = static_cast<uint8_t>(v);
        e[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(0x14, high);
    put16(0x16, time);
    put16(0x18, date);
    put16(0x1A, cluster);
    put16(0x1C, static_cast<uint16_t>(size));
    put16(0x1E, static_cast<uint16_t>(size >> 16));
    return e;
}

constexpr uint16_t time_123456 = 0x645C;  // 12:34:56
constexpr uint16_t date_20261224 = 0x5D98;

struct DirectoryCase {
    const char* what;
    Entry bytes;
    FatWidth width;
    const char* text;
};

TEST(EntryDecode, DirectoryEntries) {
    const DirectoryCase cases[] = {
        {"live file", entry("STORY   TXT", 0x20, 0x24, 6073, time_123456, date_20261224),
         FatWidth::bits_12, "STORY.TXT  A  cluster 0024  6073 bytes  2026-12-24 12:34:56"},
        {"deleted file", entry("\xE5TORY   TXT", 0x20, 0x24, 6073, time_123456, date_20261224),
         FatWidth::bits_12, "?TORY.TXT deleted  A  cluster 0024  6073 bytes  2026-12-24 12:34:56"},
        {"directory, date 0", entry("DOCS       ", 0x10, 3, 0), FatWidth::bits_16,
         "DOCS  D  cluster 0003  0 bytes  1980-00-00 00:00:00"},
        {"dot entry", entry("..         ", 0x10, 0, 0), FatWidth::bits_16,
         "..  D  cluster 0000  0 bytes  1980-00-00 00:00:00"},
        {"system files", entry("IO      SYS", 0x07, 2, 40566), FatWidth::bits_12,
         "IO.SYS  RHS  cluster 0002  40566 bytes  1980-00-00 00:00:00"},
        {"no attributes, no extension", entry("README     ", 0x00, 0xFFF5, 0xFFFFFFFF),
         FatWidth::bits_16, "README  -  cluster FFF5  4294967295 bytes  1980-00-00 00:00:00"},
        {"05h stands for E5h",
         entry("\x05"
               "ABC    DAT",
               0x20, 9, 1),
         FatWidth::bits_12,
         "\xE5"
         "ABC.DAT  A  cluster 0009  1 bytes  1980-00-00 00:00:00"},
        {"control byte in a name",
         entry("A\x01"
               "B     \n  ",
               0x20, 9, 1),
         FatWidth::bits_12, "A.B..  A  cluster 0009  1 bytes  1980-00-00 00:00:00"},
        {"high word ignored below 32 bits", entry("BIG     BIN", 0x20, 0x24, 9, 0, 0, 1),
         FatWidth::bits_16, "BIG.BIN  A  cluster 0024  9 bytes  1980-00-00 00:00:00"},
        {"high word on 32 bits", entry("BIG     BIN", 0x20, 0x24, 9, 0, 0, 1), FatWidth::bits_32,
         "BIG.BIN  A  cluster 0010024  9 bytes  1980-00-00 00:00:00"},
        {"volume label", entry("DEMO DISC  ", 0x08, 0, 0), FatWidth::bits_12,
         "Volume label DEMO DISC"},
        {"long name part",
         entry("\x42"
               "a\0b\0c\0d\0e\0",
               0x0F, 0, 0),
         FatWidth::bits_12, "Part 2 of a long name"},
        {"deleted long name part",
         entry("\xE5"
               "a\0b\0c\0d\0e\0",
               0x0F, 0, 0),
         FatWidth::bits_12, "Deleted part of a long name"},
        {"unused", Entry{}, FatWidth::bits_12, "Unused entry (end of the directory)"},
    };
    for (const auto& c : cases) {
        char text[80];
        describe_directory_entry(c.bytes.data(), c.width, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text) << c.what;
    }
}

TEST(EntryDecode, LongLinesAreCutToTheRow) {
    const Entry e = entry("\xE5ONGNAMEEXT", 0x37, 0xFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    char text[80];
    describe_directory_entry(e.data(), FatWidth::bits_32, text, sizeof text);
    EXPECT_EQ(std::strlen(text), 79u);
}

// A FAT12 sector start: clusters 0 and 1 reserved, 2 -> 3 -> 4 (end), 5 free,
// 6 bad, 7 -> 5A5h (past a disc of 100h clusters).
const uint8_t fat12[] = {0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xFF, 0x0F, 0x00, 0xF7, 0x5F, 0x5A};
// FAT16: 2 -> 3, 3 end, 4 free, 5 bad, 6 reserved, 7 -> 1234h.
const uint8_t fat16[] = {0xF8, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0xFF, 0xFF,
                         0x00, 0x00, 0xF7, 0xFF, 0xF0, 0xFF, 0x34, 0x12};
// FAT32: 2 -> 3 (top four bits not part of the entry), 3 end, 4 bad.
const uint8_t fat32[] = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0x03, 0x00,
                         0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x0F, 0xF7, 0xFF, 0xFF, 0x0F};

struct FatCase {
    const uint8_t* fat;
    FatWidth width;
    uint32_t byte;
    bool high_digit;
    const char* text;
};

TEST(EntryDecode, FatEntriesUnderTheCursor) {
    const FatCase cases[] = {
        {fat12, FatWidth::bits_12, 0, true, "FAT entry of cluster 0000: FF0 reserved"},
        {fat12, FatWidth::bits_12, 2, false, "FAT entry of cluster 0001: FFF reserved"},
        {fat12, FatWidth::bits_12, 3, true, "FAT entry of cluster 0002: 003 next cluster"},
        {fat12, FatWidth::bits_12, 4, false, "FAT entry of cluster 0002: 003 next cluster"},
        {fat12, FatWidth::bits_12, 4, true, "FAT entry of cluster 0003: 004 next cluster"},
        {fat12, FatWidth::bits_12, 5, false, "FAT entry of cluster 0003: 004 next cluster"},
        {fat12, FatWidth::bits_12, 6, false, "FAT entry of cluster 0004: FFF end of chain"},
        {fat12, FatWidth::bits_12, 7, true, "FAT entry of cluster 0005: 000 free"},
        {fat12, FatWidth::bits_12, 9, false, "FAT entry of cluster 0006: FF7 bad cluster"},
        {fat12, FatWidth::bits_12, 11, true,
         "FAT entry of cluster 0007: 5A5 next cluster past the end of the disc"},
        {fat16, FatWidth::bits_16, 1, true, "FAT entry of cluster 0000: FFF8 reserved"},
        {fat16, FatWidth::bits_16, 4, true, "FAT entry of cluster 0002: 0003 next cluster"},
        {fat16, FatWidth::bits_16, 7, false, "FAT entry of cluster 0003: FFFF end of chain"},
        {fat16, FatWidth::bits_16, 8, true, "FAT entry of cluster 0004: 0000 free"},
        {fat16, FatWidth::bits_16, 11, true, "FAT entry of cluster 0005: FFF7 bad cluster"},
        {fat16, FatWidth::bits_16, 12, true, "FAT entry of cluster 0006: FFF0 reserved"},
        {fat16, FatWidth::bits_16, 15, true, "FAT entry of cluster 0007: 1234 next cluster"},
        {fat32, FatWidth::bits_32, 11, true, "FAT entry of cluster 0000002: 00000003 next cluster"},
        {fat32, FatWidth::bits_32, 12, false,
         "FAT entry of cluster 0000003: 0FFFFFFF end of chain"},
        {fat32, FatWidth::bits_32, 19, true, "FAT entry of cluster 0000004: 0FFFFFF7 bad cluster"},
    };
    for (const auto& c : cases) {
        const uint32_t limit = c.width == FatWidth::bits_12 ? 0x100 : 0x2000;
        const uint32_t cluster = fat_entry_cluster_at(c.byte, c.high_digit, c.width);
        const uint32_t value =
            fat_entry_value(c.fat + fat_entry_offset(cluster, c.width), cluster, c.width);
        char text[80];
        describe_fat_entry(cluster, value, c.width, limit, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text)
            << int{static_cast<uint8_t>(c.width)} << "-bit byte " << c.byte;
    }
}

}  // namespace
