/*
 * Turns the raw bytes of one FAT or exFAT directory entry, or of one FAT entry, into a single line
 * of text in the caller's buffer. The directory functions first find the kind of entry, then read
 * its fields and print them in a form of that kind, cut by snprintf at the size given. A long-name
 * slot or an exFAT file or name entry is read with its neighbours in the same sector, so the
 * caller passes the sector and an index, which must lie below the entry count. Both FAT-entry
 * functions leave the judgement of the value to a helper of their FAT type and share one table of
 * words for the result. Nothing is kept between calls.
 */
#include "fat/entry_decode.h"

#include <algorithm>
#include <cstdio>

#include "platform/code_page.h"
#include "state/exfat_entry.h"
#include "state/little_endian.h"
#include "state/long_name.h"

namespace {

// A byte fit for the screen: control bytes would move the cursor.
char shown_byte(uint8_t c) {
    // Only codes below 20h change: 1Bh becomes ".", while 41h and the codes from 80h up pass as
    // they are.
    return c < 0x20 ? '.' : static_cast<char>(c);
}

// Works in place up to the terminating zero, so the text must have one; its length does not
// change.
void show_control_bytes(char* text) {
    for (; *text != '\0'; ++text) *text = shown_byte(static_cast<uint8_t>(*text));
}

// Returned by value, so a caller can print from the temporary: it lives until the end of the full
// expression that holds the call.
struct Label {
    char text[12];
};

// The 11 name bytes of a volume label, trailing blanks dropped.
Label volume_label(const uint8_t* entry) {
    // The zero fill supplies the terminator, which the copy loop does not write.
    Label label{};
    // Name and extension are taken as one field, since a label runs across both. A field of blanks
    // alone ends at length 0 and gives empty text.
    int length = entry_name_length + entry_extension_length;
    while (length > 0 && entry[length - 1] == ' ') --length;
    for (int k = 0; k < length; ++k) label.text[k] = shown_byte(entry[k]);
    return label;
}

const char* meaning_text(FatEntryMeaning meaning) {
    switch (meaning) {
        case FatEntryMeaning::free:
            return "free";
        case FatEntryMeaning::next:
            return "next cluster";
        case FatEntryMeaning::past_end:
            return "next cluster past the end of the disc";
        case FatEntryMeaning::end:
            return "end of chain";
        case FatEntryMeaning::bad:
            return "bad cluster";
        case FatEntryMeaning::reserved:
            return "reserved";
    }
    // Reached only by a value outside the enumerators above; callers print the result with %s, so
    // it must not be null.
    return "";
}

// "RHSVDA" letters of the attributes set, or "-" for none.
void attribute_letters(uint8_t attributes, char* letters) {
    // The letters stand in bit order from the read-only bit up, so attributes 21h give "RA". Six
    // letters and the terminator need 7 bytes in the caller's array.
    static constexpr char names[] = "RHSVDA";
    int length = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (attributes & (attribute_read_only << bit)) letters[length++] = names[bit];
    if (length == 0) letters[length++] = '-';
    letters[length] = '\0';
}

}  // namespace

int fat_value_digits(FatWidth width) {
    // A FAT32 entry shows all its 32 bits, hence 8 digits here against the 7 of a cluster number.
    return width == FatWidth::bits_12 ? 3 : width == FatWidth::bits_16 ? 4 : 8;
}

void describe_directory_entry(const uint8_t* entry, FatWidth width, char* text, size_t size) {
    DirectoryEntryFields f = decode_directory_entry(entry, width);
    switch (f.kind) {
        case EntryKind::unused:
            std::snprintf(text, size, "Unused entry (end of the directory)");
            return;
        case EntryKind::long_name:
            // A deleted part has lost its number to the E5h mark.
            if (entry[0] == entry_deleted)
                std::snprintf(text, size, "Deleted part of a long name");
            else
                std::snprintf(text, size, "Part %u of a long name",
                              static_cast<unsigned>(entry[0] & long_name_part_mask));
            return;
        case EntryKind::volume_label:
            std::snprintf(text, size, "Volume label %s", volume_label(entry).text);
            return;
        case EntryKind::live:
        case EntryKind::deleted:
            break;
    }
    // This must come before the printing below. It changes the decoded copy, not the bytes of the
    // entry.
    show_control_bytes(f.name);
    char letters[8];
    attribute_letters(f.attributes, letters);
    std::snprintf(text, size, "%s%s  %s  cluster %0*X  %lu bytes  %04u-%02u-%02u %02u:%02u:%02u",
                  f.name, f.kind == EntryKind::deleted ? " deleted" : "", letters,
                  cluster_digits(width), static_cast<unsigned>(f.first_cluster),
                  static_cast<unsigned long>(f.size), f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
}

namespace {

// The slot's characters up to its 0000h, in CP437 with "?" for the others.
void slot_characters(const uint8_t* slot, char (&text)[long_name_slot_units + 1]) {
    // The 13 units lie in groups of five, six and two, between which the slot keeps its attribute,
    // type, checksum and cluster bytes.
    constexpr uint8_t offsets[long_name_slot_units] = {1,  3,  5,  7,  9,  14, 16,
                                                       18, 20, 22, 24, 28, 30};
    uint16_t count = 0;
    for (uint8_t offset : offsets) {
        const uint16_t unit = static_cast<uint16_t>(slot[offset] | slot[offset + 1] << 8);
        // 0000h ends a short last part and FFFFh pads what follows it. A part that fills all 13
        // units has neither, and the loop simply runs out.
        if (unit == 0 || unit == 0xFFFF) break;
        const uint8_t code = cp437_code_of(unit);
        // No double quote may stay in the text, because the caller prints it between quotes.
        text[count++] = static_cast<char>(code == '"' ? '?' : code);
    }
    text[count] = '\0';
}

// The number of parts of the run a slot belongs to: the part number of the
// slot marked last before it with the same checksum, or 0.
unsigned run_parts(const uint8_t* sector, uint16_t index) {
    const uint8_t checksum = sector[index * entry_size + long_name_slot_checksum];
    // Visits index down to 0, starting with the slot itself, which may be the marked one. The test
    // comes before the decrement, so the unsigned counter ends cleanly after 0.
    for (uint16_t k = index + 1; k-- > 0;) {
        const uint8_t* slot = sector + k * entry_size;
        if (!is_long_name_slot(slot) || slot[0] == entry_deleted ||
            slot[long_name_slot_checksum] != checksum)
            return 0;
        // The last part is stored first, so its number is also the total: a first byte of 43h
        // means 3 parts.
        if (slot[0] & long_name_last_part) return long_name_part(slot);
    }
    // The start of the run lies before the entries given, so the total is unknown.
    return 0;
}

}  // namespace

void describe_long_name_slot(const uint8_t* sector, uint16_t entries, uint16_t index, char* text,
                             size_t size) {
    const uint8_t* slot = sector + index * entry_size;
    const uint8_t checksum = slot[long_name_slot_checksum];
    char characters[long_name_slot_units + 1];
    slot_characters(slot, characters);
    // Walks over the rest of the slots to the first entry of another kind; the checksum then
    // decides whether that entry is the owner.
    uint16_t next = index;
    while (next < entries && is_long_name_slot(sector + next * entry_size)) ++next;
    char owner[short_name_size] = "";
    // The bound is tested first, as next may equal entries and lie outside the bytes given.
    const bool owned = next < entries && sector[next * entry_size] != entry_end &&
                       short_name_checksum(sector + next * entry_size) == checksum;
    if (owned) format_short_name(sector + next * entry_size, NameForm::trimmed, owner);
    show_control_bytes(owner);
    const unsigned parts = run_parts(sector, index);
    // An orphan is declared only when the entry after the run is in sight. If the run reaches the
    // end of the entries, the slot is described below without an owner.
    if (next < entries && !owned) {
        std::snprintf(text, size, "orphan long-name slot: no entry has checksum %02X",
                      static_cast<unsigned>(checksum));
        return;
    }
    char part[24];
    // Gives "2 of 3", or just "2" when the total is unknown.
    if (parts != 0)
        std::snprintf(part, sizeof part, "%u of %u", long_name_part(slot), parts);
    else
        std::snprintf(part, sizeof part, "%u", long_name_part(slot));
    std::snprintf(text, size, "long name %s \"%s\"  checksum %02X%s%s", part, characters,
                  static_cast<unsigned>(checksum), owned ? "  of " : "", owner);
}

void describe_fat_entry(uint32_t cluster, uint32_t value, FatWidth width, uint32_t cluster_limit,
                        char* text, size_t size) {
    // The two widths differ: on FAT12, cluster 5 with value FFFh reads "0005: FFF end of chain".
    std::snprintf(text, size, "FAT entry of cluster %0*X: %0*X %s", cluster_digits(width),
                  static_cast<unsigned>(cluster), fat_value_digits(width),
                  static_cast<unsigned>(value),
                  meaning_text(fat_entry_meaning(cluster, value, width, cluster_limit)));
}

namespace {

// Up to `count` UTF-16 characters at `units` in CP437, "?" for the others.
void exfat_characters(const uint8_t* units, unsigned count, char* text) {
    // The text needs room for count + 1 characters, as the terminator may follow a full count.
    unsigned k = 0;
    for (; k < count; ++k) {
        const uint16_t unit = le16(units + 2 * k);
        if (unit == 0) break;
        const uint8_t code = cp437_code_of(unit);
        text[k] = code < 0x20 || code == '"' ? '?' : static_cast<char>(code);
    }
    text[k] = '\0';
}

// The file entry of the set entry `index` belongs to: the nearest one
// before it whose secondaries reach it; -1 when the sector holds none.
int set_start(const uint8_t* sector, uint16_t index) {
    // The secondary count is one byte, so no file entry more than 255 places back can reach this
    // one. The signed k lets the loop end below 0.
    for (int k = index; k >= 0 && index - k <= 255; --k) {
        const uint8_t* entry = sector + k * exfat_entry_size;
        if (exfat_live_type(entry[0]) != exfat_file_entry) continue;
        // The nearest file entry settles it, with no search further back: one at 4 with 2
        // secondaries covers 5 and 6, so index 7 gives -1.
        return index - k <= entry[exfat_secondary_count] ? k : -1;
    }
    return -1;
}

void describe_file_entry(const uint8_t* sector, uint16_t entries, uint16_t index, char* text,
                         size_t size) {
    const uint8_t* entry = sector + index * exfat_entry_size;
    const unsigned secondaries = entry[exfat_secondary_count];
    const unsigned checksum = le16(entry + exfat_set_checksum);
    char letters[8];
    attribute_letters(static_cast<uint8_t>(le16(entry + exfat_attributes)), letters);
    const char* verdict = "runs past this sector";
    // The checksum is computed only if the whole set lies in the sector, or it would read past the
    // end. With 16 entries, a set at 13 with 2 secondaries fits exactly; with 3 it does not.
    if (index + 1u + secondaries <= entries)
        verdict = exfat_set_holds(entry, 1 + secondaries) ? "holds" : "does not hold";
    std::snprintf(text, size, "%sile set of %u secondaries  %s  checksum %04X %s",
                  exfat_entry_in_use(entry[0]) ? "F" : "Deleted f", secondaries, letters, checksum,
                  verdict);
}

void describe_stream(const uint8_t* entry, char* text, size_t size) {
    const uint8_t flags = entry[exfat_stream_flags];
    std::snprintf(text, size, "%sream%s  cluster %07X  valid %llu of %llu bytes  name %u hash %04X",
                  exfat_entry_in_use(entry[0]) ? "St" : "Deleted st",
                  flags & exfat_no_fat_chain ? " NoFatChain" : "",
                  static_cast<unsigned>(le32(entry + exfat_first_cluster)),
                  static_cast<unsigned long long>(le64(entry + exfat_stream_valid_length)),
                  static_cast<unsigned long long>(le64(entry + exfat_entry_data_length)),
                  static_cast<unsigned>(entry[exfat_name_length]),
                  static_cast<unsigned>(le16(entry + exfat_name_hash)));
}

void describe_name(const uint8_t* sector, uint16_t index, char* text, size_t size) {
    const uint8_t* entry = sector + index * exfat_entry_size;
    char characters[exfat_name_entry_units + 1];
    exfat_characters(entry + exfat_name_text, exfat_name_entry_units, characters);
    const int start = set_start(sector, index);
    char part[16] = "";
    // The stream extension directly follows the file entry, so with the set at 4 the name entry at
    // 6 is part 1. Without a file entry in the sector no number is shown.
    if (start >= 0) std::snprintf(part, sizeof part, " %d", index - start - 1);
    std::snprintf(text, size, "%same part%s \"%s\"",
                  exfat_entry_in_use(entry[0]) ? "N" : "Deleted n", part, characters);
}

void describe_table(const uint8_t* entry, const char* what, char* text, size_t size) {
    std::snprintf(text, size, "%s  cluster %07X  %llu bytes", what,
                  static_cast<unsigned>(le32(entry + exfat_first_cluster)),
                  static_cast<unsigned long long>(le64(entry + exfat_entry_data_length)));
}

}  // namespace

void describe_exfat_entry(const uint8_t* sector, uint16_t entries, uint16_t index, char* text,
                          size_t size) {
    const uint8_t* entry = sector + index * exfat_entry_size;
    char label[exfat_label_max_units + 1];
    switch (exfat_live_type(entry[0])) {
        case exfat_file_entry:
            return describe_file_entry(sector, entries, index, text, size);
        case exfat_stream_entry:
            return describe_stream(entry, text, size);
        case exfat_name_entry:
            return describe_name(sector, index, text, size);
        case exfat_bitmap_entry:
            return describe_table(entry, entry[1] & 1 ? "Allocation bitmap 2" : "Allocation bitmap",
                                  text, size);
        case exfat_upcase_entry: {
            // The text takes 33 characters and its terminator.
            char what[40];
            std::snprintf(what, sizeof what, "Up-case table (checksum %08X)",
                          static_cast<unsigned>(le32(entry + exfat_table_checksum)));
            return describe_table(entry, what, text, size);
        }
        case exfat_label_entry:
            // The stored length is capped at the size of the array, so a damaged length byte
            // cannot write past it.
            exfat_characters(entry + exfat_label_text,
                             std::min<unsigned>(entry[exfat_label_length], exfat_label_max_units),
                             label);
            std::snprintf(text, size, "Volume label \"%s\"", label);
            return;
        default:
            break;
    }
    // The end mark is tested first because its in-use bit is clear too, and it would otherwise be
    // called unused.
    if (entry[0] == exfat_end_of_directory)
        std::snprintf(text, size, "End of the directory");
    else if (!exfat_entry_in_use(entry[0]))
        std::snprintf(text, size, "Unused entry (type %02X)", static_cast<unsigned>(entry[0]));
    else
        std::snprintf(text, size, "Entry of type %02X (%s), skipped",
                      static_cast<unsigned>(entry[0]),
                      entry[0] == exfat_guid_entry         ? "volume GUID"
                      : entry[0] >= exfat_vendor_extension ? "vendor"
                                                           : "unknown");
}

void describe_exfat_fat_entry(uint32_t cluster, uint32_t value, uint32_t cluster_limit, char* text,
                              size_t size) {
    std::snprintf(text, size, "FAT entry of cluster %07X: %08X %s", static_cast<unsigned>(cluster),
                  static_cast<unsigned>(value),
                  meaning_text(exfat_entry_meaning(cluster, value, cluster_limit)));
}
