// The decoders of row 20: directory entries and FAT entries written out by
// hand here, with the text each must give.
#include "fat/entry_decode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "state/long_name.h"

namespace {

using Entry = std::array<uint8_t, 32>;

// A 32-byte entry: 11 name bytes, the attribute, and the fields at their
// offsets (time 16h, date 18h, first cluster 1Ah and its high word 14h,
// size 1Ch).
Entry entry(const char* name11, uint8_t attribute, uint16_t cluster, uint32_t size,
            uint16_t time = 0, uint16_t date = 0, uint16_t high = 0) {
    // Starts from all zeros, so the bytes no parameter covers (0Ch to 13h) stay 0. The name is
    // copied as exactly 11 bytes because the long-name cases hold zero bytes, where a string copy
    // would stop; name11 must therefore point to at least 11 readable bytes, padded with spaces by
    // the caller.
    Entry e{};
    std::memcpy(e.data(), name11, 11);
    e[11] = attribute;
    // Fields are stored low byte first whatever the host's byte order: 1234h becomes 34 12.
    auto put16 = [&](int at, uint16_t v) {
        e[at] = static_cast<uint8_t>(v);
        e[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(0x14, high);
    put16(0x16, time);
    put16(0x18, date);
    put16(0x1A, cluster);
    // The size is 32 bits wide and goes in as two halves, low half first: 6073 is 17B9h, so 1Ch
    // holds B9 17 and 1Eh holds 00 00.
    put16(0x1C, static_cast<uint16_t>(size));
    put16(0x1E, static_cast<uint16_t>(size >> 16));
    return e;
}

// Hours in the top 5 bits, minutes in the next 6, seconds halved in the low 5: 12, 34 and 28, and
// 28 * 2 = 56.
constexpr uint16_t time_123456 = 0x645C;  // 12:34:56
// Years since 1980 in the top 7 bits, month in the next 4, day in the low 5: 46, 12 and 24 give
// 2026-12-24. A date of 0 therefore reads 1980-00-00 in the cases below.
constexpr uint16_t date_20261224 = 0x5D98;

// One entry and the exact line it must give. The width matters because only 32-bit volumes take
// the high cluster word; what merely labels a failure.
struct DirectoryCase {
    const char* what;
    Entry bytes;
    FatWidth width;
    const char* text;
};

TEST(EntryDecode, DirectoryEntries) {
    // Some names are split into two literals because a hex escape swallows every hex digit after
    // it: \x05 followed by ABC would be read as one number. \xE5TORY needs no split, as T is no
    // hex digit. In the control byte case both 01h and the line feed show as dots, and with the
    // dot before the extension that gives A.B.. in the expected text.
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
    // Sets every field wide so that the full line cannot fit. Attribute 37h turns on five letters
    // but leaves out 08h, which would make the entry a volume label.
    const Entry e = entry("\xE5ONGNAMEEXT", 0x37, 0xFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    char text[80];
    describe_directory_entry(e.data(), FatWidth::bits_32, text, sizeof text);
    // 79 characters and the terminating zero fill the buffer of 80 exactly, so the line is cut and
    // still ends properly.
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

// A cursor position in a FAT: a byte offset from the start of the table and which of that byte's
// two hex digits is meant. The digit decides only on FAT12, where two entries share the middle
// byte of three.
struct FatCase {
    const uint8_t* fat;
    FatWidth width;
    uint32_t byte;
    bool high_digit;
    const char* text;
};

TEST(EntryDecode, FatEntriesUnderTheCursor) {
    // Byte 4 of the FAT12 table is 40h and is tried with both digits: the low digit 0 belongs to
    // cluster 2 (003), the high digit 4 to cluster 3 (004).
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
        // The limits are picked to separate two cases: 5A5h lies past 100h and must be reported
        // so, while 1234h on FAT16 stays below 2000h and is an ordinary link.
        const uint32_t limit = c.width == FatWidth::bits_12 ? 0x100 : 0x2000;
        // Goes from the cursor to the entry and back to its bytes. For FAT12 byte 11, high digit:
        // cluster 7, whose entry starts at byte 7 * 3 / 2 = 10, where 5F 5A gives 5A5h. The
        // cluster is passed along with the pointer because an odd FAT12 entry starts in the middle
        // of its first byte.
        const uint32_t cluster = fat_entry_cluster_at(c.byte, c.high_digit, c.width);
        const uint32_t value =
            fat_entry_value(c.fat + fat_entry_offset(cluster, c.width), cluster, c.width);
        char text[80];
        describe_fat_entry(cluster, value, c.width, limit, text, sizeof text);
        // The width is widened to int for the message, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(std::string(text), c.text)
            << int{static_cast<uint8_t>(c.width)} << "-bit byte " << c.byte;
    }
}

}  // namespace

namespace {

// A directory sector holding "A long file name of three slots.txt" in three
// slots before ALONGF~1.TXT, then a slot whose entry was rewritten by a writer of
// short names (its checksum no longer matches).
std::array<uint8_t, 512> sector_with_long_name() {
    // Slots 0 to 2 hold the name, 3 its owner, 4 the orphan and 5 the entry after it; the rest
    // stay zero.
    std::array<uint8_t, 512> sector{};
    const std::u16string name = u"A long file name of three slots.txt";
    // Where a slot keeps its 13 UTF-16 units. The gaps are other fields: attribute, type and
    // checksum at 11 to 13, first cluster at 26.
    const uint8_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    const Entry owner = entry("ALONGF~1TXT", 0x20, 2, 6);
    // Parts lie on disc in reverse, the last one first, so part 2 goes to slot 0 and part 0 lands
    // just before the short entry.
    for (int part = 2; part >= 0; --part) {
        uint8_t* slot = sector.data() + (2 - part) * 32;
        // Part numbers count from 1, and 40h marks the last part of the name: the slots start with
        // 43h, 02h and 01h.
        slot[0] = static_cast<uint8_t>((part + 1) | (part == 2 ? 0x40 : 0));
        slot[11] = 0x0F;
        // The checksum of the owner's short name, the same in each slot, is what ties the slots to
        // their entry.
        slot[13] = short_name_checksum(owner.data());
        for (int i = 0; i < 13; ++i) {
            const size_t at = part * 13 + i;
            // One zero ends the name and FFFFh pads what is left. The name has 35 units, so part 2
            // holds units 26 to 34, the zero at 35 and three pads.
            const uint16_t u = at < name.size() ? name[at] : at == name.size() ? 0 : 0xFFFF;
            slot[offsets[i]] = static_cast<uint8_t>(u);
            slot[offsets[i] + 1] = static_cast<uint8_t>(u >> 8);
        }
    }
    std::memcpy(sector.data() + 3 * 32, owner.data(), 32);
    // Copies slot 0, so it must come after the loop has filled it; the copy keeps the checksum of
    // ALONGF~1.TXT while the entry that follows is OTHER.TXT.
    std::memcpy(sector.data() + 4 * 32, sector.data(), 32);  // its entry was rewritten
    const Entry rewritten = entry("OTHER   TXT", 0x20, 3, 1);
    std::memcpy(sector.data() + 5 * 32, rewritten.data(), 32);
    return sector;
}

TEST(LongNameSlotDecoding, NamesItsPartTextAndOwnerOrSaysItIsAnOrphan) {
    const std::array<uint8_t, 512> sector = sector_with_long_name();
    // Formats in slot order, so the last part comes first. The checksum is filled in from the
    // sector, which keeps its value out of this table.
    const char* expected[] = {
        "long name 3 of 3 \"slots.txt\"  checksum %02X  of ALONGF~1.TXT",
        "long name 2 of 3 \"ame of three \"  checksum %02X  of ALONGF~1.TXT",
        "long name 1 of 3 \"A long file n\"  checksum %02X  of ALONGF~1.TXT",
    };
    // Byte 13 of slot 0; one reading serves for slots 1, 2 and 4 too, as they carry the same
    // checksum.
    const unsigned checksum = sector[13];
    for (uint16_t index = 0; index < 3; ++index) {
        char want[80], text[80];
        std::snprintf(want, sizeof want, expected[index], checksum);
        describe_long_name_slot(sector.data(), 16, index, text, sizeof text);
        EXPECT_STREQ(text, want) << index;
    }
    char want[80], text[80];
    std::snprintf(want, sizeof want, "orphan long-name slot: no entry has checksum %02X", checksum);
    // Slot 3 does have this checksum, but it stands before slot 4 and must not be taken for its
    // owner.
    describe_long_name_slot(sector.data(), 16, 4, text, sizeof text);
    EXPECT_STREQ(text, want);
}

}  // namespace
