#include "fat/entry_decode.h"

#include <cstdio>

#include "platform/code_page.h"
#include "state/long_name.h"

namespace {

// A byte fit for the screen: control bytes would move the cursor.
char shown_byte(uint8_t c) {
    return c < 0x20 ? '.' : static_cast<char>(c);
}

void show_control_bytes(char* text) {
    for (; *text != '\0'; ++text) *text = shown_byte(static_cast<uint8_t>(*text));
}

struct Label {
    char text[12];
};

// The 11 name bytes of a volume label, trailing blanks dropped.
Label volume_label(const uint8_t* entry) {
    Label label{};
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
    return "";
}

// "RHSVDA" letters of the attributes set, or "-" for none.
void attribute_letters(uint8_t attributes, char* letters) {
    static constexpr char names[] = "RHSVDA";
    int length = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (attributes & (attribute_read_only << bit)) letters[length++] = names[bit];
    if (length == 0) letters[length++] = '-';
    letters[length] = '\0';
}

}  // namespace

int fat_value_digits(FatWidth width) {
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
    constexpr uint8_t offsets[long_name_slot_units] = {1,  3,  5,  7,  9,  14, 16,
                                                       18, 20, 22, 24, 28, 30};
    uint16_t count = 0;
    for (uint8_t offset : offsets) {
        const uint16_t unit = static_cast<uint16_t>(slot[offset] | slot[offset + 1] << 8);
        if (unit == 0 || unit == 0xFFFF) break;
        const uint8_t code = cp437_code_of(unit);
        text[count++] = static_cast<char>(code == '"' ? '?' : code);
    }
    text[count] = '\0';
}

// The number of parts of the run a slot belongs to: the part number of the
// slot marked last before it with the same checksum, or 0.
unsigned run_parts(const uint8_t* sector, uint16_t index) {
    const uint8_t checksum = sector[index * entry_size + long_name_slot_checksum];
    for (uint16_t k = index + 1; k-- > 0;) {
        const uint8_t* slot = sector + k * entry_size;
        if (!is_long_name_slot(slot) || slot[0] == entry_deleted ||
            slot[long_name_slot_checksum] != checksum)
            return 0;
        if (slot[0] & long_name_last_part) return long_name_part(slot);
    }
    return 0;
}

}  // namespace

void describe_long_name_slot(const uint8_t* sector, uint16_t entries, uint16_t index, char* text,
                             size_t size) {
    const uint8_t* slot = sector + index * entry_size;
    const uint8_t checksum = slot[long_name_slot_checksum];
    char characters[long_name_slot_units + 1];
    slot_characters(slot, characters);
    uint16_t next = index;
    while (next < entries && is_long_name_slot(sector + next * entry_size)) ++next;
    char owner[short_name_size] = "";
    const bool owned = next < entries && sector[next * entry_size] != entry_end &&
                       short_name_checksum(sector + next * entry_size) == checksum;
    if (owned) format_short_name(sector + next * entry_size, NameForm::trimmed, owner);
    show_control_bytes(owner);
    const unsigned parts = run_parts(sector, index);
    if (next < entries && !owned) {
        std::snprintf(text, size, "orphan long-name slot: no entry has checksum %02X",
                      static_cast<unsigned>(checksum));
        return;
    }
    char part[24];
    if (parts != 0)
        std::snprintf(part, sizeof part, "%u of %u", long_name_part(slot), parts);
    else
        std::snprintf(part, sizeof part, "%u", long_name_part(slot));
    std::snprintf(text, size, "long name %s \"%s\"  checksum %02X%s%s", part, characters,
                  static_cast<unsigned>(checksum), owned ? "  of " : "", owner);
}

void describe_fat_entry(uint32_t cluster, uint32_t value, FatWidth width, uint32_t cluster_limit,
                        char* text, size_t size) {
    std::snprintf(text, size, "FAT entry of cluster %0*X: %0*X %s", cluster_digits(width),
                  static_cast<unsigned>(cluster), fat_value_digits(width),
                  static_cast<unsigned>(value),
                  meaning_text(fat_entry_meaning(cluster, value, width, cluster_limit)));
}
