/*
 * Turns a raw directory slot into a kind, a printable name and numeric fields.
 * decode_directory_entry gathers all of them, using the other functions for the kind, cluster and
 * name. It decodes every field whatever the kind, so callers check kind before relying on the
 * rest.
 */
#include "state/directory_entry.h"

#include "state/little_endian.h"
#include "state/long_name.h"

EntryKind directory_entry_kind(const uint8_t* entry) {
    if (entry[0] == entry_end) return EntryKind::unused;
    // Tested before the deleted mark, so an erased long-name slot still counts as long_name, and
    // before the volume bit, which the long-name attribute includes.
    if (entry[entry_attribute] == attribute_long_name) return EntryKind::long_name;
    if (entry[0] == entry_deleted) return EntryKind::deleted;
    if (entry[entry_attribute] & attribute_volume) return EntryKind::volume_label;
    return EntryKind::live;
}

uint32_t directory_entry_first_cluster(const uint8_t* entry, FatWidth width) {
    const uint32_t low = le16(entry + entry_first_cluster);
    if (width != FatWidth::bits_32) return low;
    return uint32_t{le16(entry + entry_first_cluster_high)} << 16 | low;
}

DirectoryEntryFields decode_directory_entry(const uint8_t* entry, FatWidth width) {
    DirectoryEntryFields fields{};
    fields.kind = directory_entry_kind(entry);
    format_short_name(entry, NameForm::trimmed, fields.name);
    fields.attributes = entry[entry_attribute];
    fields.first_cluster = directory_entry_first_cluster(entry, width);
    fields.size = le32(entry + entry_size_field);
    const uint16_t time = le16(entry + entry_time);
    const uint16_t date = le16(entry + entry_date);
    fields.hour = time >> 11;
    fields.minute = (time >> 5) & 0x3F;
    // Seconds are stored halved in five bits: 29 gives 58.
    fields.second = static_cast<uint16_t>((time & 0x1F) * 2);
    fields.year = static_cast<uint16_t>(1980 + (date >> 9));
    fields.month = (date >> 5) & 0x0F;
    fields.day = date & 0x1F;
    return fields;
}

void format_short_name(const uint8_t* name_bytes, NameForm form, char (&name)[short_name_size]) {
    const bool padded = form == NameForm::padded;
    int length = 0;
    int kept = 0;  // the name's length without its trailing blanks
    for (int k = 0; k < entry_name_length; ++k) {
        uint8_t c = name_bytes[k];
        if (k == 0 && c == entry_deleted) c = '?';
        // Must follow the deleted test: the other way round, a 05h turned into E5h would then
        // become "?".
        if (k == 0 && c == entry_e5_name) c = entry_deleted;
        name[length++] = static_cast<char>(c);
        if (c != ' ' || padded) kept = length;
    }
    // Cuts trailing blanks but keeps inner ones: "A B" padded to eight bytes keeps 3.
    length = kept;
    int extension = entry_extension_length;
    while (!padded && extension > 0 && name_bytes[entry_extension + extension - 1] == ' ')
        --extension;
    if (extension > 0) name[length++] = '.';
    for (int k = 0; k < extension; ++k)
        name[length++] = static_cast<char>(name_bytes[entry_extension + k]);
    // The longest name fills the array exactly: 8 + 1 + 3 characters and this terminator make 13.
    name[length] = '\0';
}
