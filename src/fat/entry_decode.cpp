#include "fat/entry_decode.h"

#include <cstdio>

#include "state/little_endian.h"

namespace {

constexpr uint8_t attribute_long_name = 0x0F;
constexpr uint8_t attribute_volume_bit = 0x08;
constexpr uint8_t mark_deleted = 0xE5;
constexpr uint8_t mark_e5_name = 0x05;  // a live name that starts with E5h

// A name byte fit for the screen: control bytes would move the cursor.
char shown_byte(uint8_t c) {
    return c < 0x20 ? '.' : static_cast<char>(c);
}

// "NAME.EXT" without the padding blanks; no dot for an empty extension.
void decode_name(const uint8_t* entry, bool deleted, char* name) {
    int length = 0;
    int last = 0;
    for (int k = 0; k < 8; ++k) {
        uint8_t c = entry[k];
        if (k == 0 && deleted) c = '?';
        if (k == 0 && c == mark_e5_name) c = mark_deleted;
        name[length++] = shown_byte(c);
        if (c != ' ') last = length;
    }
    length = last;
    int extension_end = 3;
    while (extension_end > 0 && entry[8 + extension_end - 1] == ' ') --extension_end;
    if (extension_end > 0) name[length++] = '.';
    for (int k = 0; k < extension_end; ++k) name[length++] = shown_byte(entry[8 + k]);
    name[length] = '\0';
}

struct Label {
    char text[12];
};

// The 11 name bytes of a volume label, trailing blanks dropped.
Label volume_label(const uint8_t* entry) {
    Label label{};
    int length = 11;
    while (length > 0 && entry[length - 1] == ' ') --length;
    for (int k = 0; k < length; ++k) label.text[k] = shown_byte(entry[k]);
    return label;
}

EntryKind kind_of(const uint8_t* entry) {
    if (entry[0] == 0x00) return EntryKind::unused;
    if (entry[11] == attribute_long_name) return EntryKind::long_name;
    if (entry[0] == mark_deleted) return EntryKind::deleted;
    if (entry[11] & attribute_volume_bit) return EntryKind::volume_label;
    return EntryKind::live;
}

// The highest value that still names a cluster, and the first bad mark.
uint32_t bad_mark(FatWidth width) {
    switch (width) {
        case FatWidth::bits_12:
            return 0xFF7;
        case FatWidth::bits_16:
            return 0xFFF7;
        case FatWidth::bits_32:
            return 0x0FFFFFF7;
    }
    return 0xFFF7;
}

int value_digits(FatWidth width) {
    return width == FatWidth::bits_12 ? 3 : width == FatWidth::bits_16 ? 4 : 8;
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
    return "";
}

// "RHSVDA" letters of the attributes set, or "-" for none.
void attribute_letters(uint8_t attributes, char* letters) {
    static constexpr char names[] = "RHSVDA";
    int length = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (attributes & (1u << bit)) letters[length++] = names[bit];
    if (length == 0) letters[length++] = '-';
    letters[length] = '\0';
}

}  // namespace

int cluster_digits(FatWidth width) {
    return width == FatWidth::bits_32 ? 7 : 4;
}

DirectoryEntryFields decode_directory_entry(const uint8_t* entry, FatWidth width) {
    DirectoryEntryFields fields{};
    fields.kind = kind_of(entry);
    decode_name(entry, fields.kind == EntryKind::deleted, fields.name);
    fields.attributes = entry[11];
    fields.first_cluster = le16(entry + 0x1A);
    if (width == FatWidth::bits_32) fields.first_cluster |= uint32_t{le16(entry + 0x14)} << 16;
    fields.size = le32(entry + 0x1C);
    const uint16_t time = le16(entry + 0x16);
    const uint16_t date = le16(entry + 0x18);
    fields.hour = time >> 11;
    fields.minute = (time >> 5) & 0x3F;
    fields.second = static_cast<uint16_t>((time & 0x1F) * 2);
    fields.year = static_cast<uint16_t>(1980 + (date >> 9));
    fields.month = (date >> 5) & 0x0F;
    fields.day = date & 0x1F;
    return fields;
}

uint32_t fat_entry_cluster_at(uint32_t fat_byte, bool high_digit, FatWidth width) {
    switch (width) {
        case FatWidth::bits_12: {
            // Bytes 3k, 3k+1 and 3k+2 hold clusters 2k and 2k+1; the middle
            // byte's low digit ends 2k and its high digit starts 2k+1.
            const uint32_t pair = fat_byte / 3;
            const uint32_t in_pair = fat_byte % 3;
            const bool second = in_pair == 2 || (in_pair == 1 && high_digit);
            return 2 * pair + (second ? 1 : 0);
        }
        case FatWidth::bits_16:
            return fat_byte / 2;
        case FatWidth::bits_32:
            return fat_byte / 4;
    }
    return 0;
}

uint32_t fat_entry_offset(uint32_t cluster, FatWidth width) {
    switch (width) {
        case FatWidth::bits_12:
            return cluster * 3 / 2;
        case FatWidth::bits_16:
            return cluster * 2;
        case FatWidth::bits_32:
            return cluster * 4;
    }
    return 0;
}

uint16_t fat_entry_length(FatWidth width) {
    return width == FatWidth::bits_32 ? 4 : 2;
}

uint32_t fat_entry_value(const uint8_t* bytes, uint32_t cluster, FatWidth width) {
    switch (width) {
        case FatWidth::bits_12: {
            const uint16_t word = le16(bytes);
            return (cluster & 1) ? word >> 4 : word & 0x0FFFu;
        }
        case FatWidth::bits_16:
            return le16(bytes);
        case FatWidth::bits_32:
            return le32(bytes) & 0x0FFFFFFFu;
    }
    return 0;
}

FatEntryMeaning fat_entry_meaning(uint32_t cluster, uint32_t value, FatWidth width,
                                  uint32_t cluster_limit) {
    if (cluster < 2) return FatEntryMeaning::reserved;
    if (value == 0) return FatEntryMeaning::free;
    const uint32_t bad = bad_mark(width);
    if (value == bad) return FatEntryMeaning::bad;
    if (value > bad) return FatEntryMeaning::end;
    // The ten values below the bad mark are reserved, like 1.
    if (value == 1 || value >= bad - 7) return FatEntryMeaning::reserved;
    return value < cluster_limit ? FatEntryMeaning::next : FatEntryMeaning::past_end;
}

void describe_directory_entry(const uint8_t* entry, FatWidth width, char* text, size_t size) {
    const DirectoryEntryFields f = decode_directory_entry(entry, width);
    switch (f.kind) {
        case EntryKind::unused:
            std::snprintf(text, size, "Unused entry (end of the directory)");
            return;
        case EntryKind::long_name:
            // A deleted part has lost its number to the E5h mark.
            if (entry[0] == mark_deleted)
                std::snprintf(text, size, "Deleted part of a long name");
            else
                std::snprintf(text, size, "Part %u of a long name", entry[0] & 0x1Fu);
            return;
        case EntryKind::volume_label:
            std::snprintf(text, size, "Volume label %s", volume_label(entry).text);
            return;
        case EntryKind::live:
        case EntryKind::deleted:
            break;
    }
    char letters[8];
    attribute_letters(f.attributes, letters);
    std::snprintf(text, size, "%s%s  %s  cluster %0*X  %lu bytes  %04u-%02u-%02u %02u:%02u:%02u",
                  f.name, f.kind == EntryKind::deleted ? " deleted" : "", letters,
                  cluster_digits(width), static_cast<unsigned>(f.first_cluster),
                  static_cast<unsigned long>(f.size), f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
}

void describe_fat_entry(uint32_t cluster, uint32_t value, FatWidth width, uint32_t cluster_limit,
                        char* text, size_t size) {
    std::snprintf(text, size, "FAT entry of cluster %0*X: %0*X %s", cluster_digits(width),
                  static_cast<unsigned>(cluster), value_digits(width), static_cast<unsigned>(value),
                  meaning_text(fat_entry_meaning(cluster, value, width, cluster_limit)));
}
