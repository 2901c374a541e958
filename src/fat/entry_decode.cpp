#include "fat/entry_decode.h"

#include <cstdio>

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

void describe_fat_entry(uint32_t cluster, uint32_t value, FatWidth width, uint32_t cluster_limit,
                        char* text, size_t size) {
    std::snprintf(text, size, "FAT entry of cluster %0*X: %0*X %s", cluster_digits(width),
                  static_cast<unsigned>(cluster), fat_value_digits(width),
                  static_cast<unsigned>(value),
                  meaning_text(fat_entry_meaning(cluster, value, width, cluster_limit)));
}
