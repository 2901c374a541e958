// Long-name slots built by hand before a short entry: a name is taken only
// when its parts run N down to 1, every checksum is the short name's and the
// text ends as it must; each way a run goes wrong leaves the slots orphans.
// Deleted slots restore the short name's lost first letter by the checksum.
#include "state/long_name.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "state/directory_entry.h"

namespace {

using Entry = std::array<uint8_t, entry_size>;
constexpr uint8_t unit_offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

Entry short_entry(const char (&name)[12]) {
    Entry entry{};
    std::memcpy(entry.data(), name, 11);
    entry[entry_attribute] = attribute_archive;
    return entry;
}

// The slots of `name` for `owner`, in the order they lie on disc (last part
// first), as a writer of long names makes them.
std::vector<Entry> slots_for(const std::u16string& name, const Entry& owner) {
    const size_t parts = (name.size() + 12) / 13;
    std::vector<uint16_t> units(name.begin(), name.end());
    if (units.size() % 13 != 0) units.push_back(0x0000);
    units.resize(parts * 13, 0xFFFF);
    std::vector<Entry> slots;
    for (size_t part = parts; part >= 1; --part) {
        Entry slot{};
        slot[0] = static_cast<uint8_t>(part | (part == parts ? long_name_last_part : 0));
        slot[entry_attribute] = attribute_long_name;
        slot[long_name_slot_checksum] = short_name_checksum(owner.data());
        for (int i = 0; i < 13; ++i) {
            const uint16_t u = units[(part - 1) * 13 + i];
            slot[unit_offsets[i]] = static_cast<uint8_t>(u);
            slot[unit_offsets[i] + 1] = static_cast<uint8_t>(u >> 8);
        }
        slots.push_back(slot);
    }
    return slots;
}

// What the run of `slots` gives `owner`: its name in UTF-8, "" for orphans.
std::string decoded(const std::vector<Entry>& slots, const Entry& owner) {
    LongNameRun run;
    clear_long_name_run(run);
    for (const Entry& slot : slots) add_long_name_slot(run, slot.data());
    const uint16_t* units = nullptr;
    const uint16_t count = long_name_of(run, owner.data(), units);
    char text[long_name_utf8_size];
    long_name_utf8(units, count, text);
    return text;
}

TEST(LongName, WellFormedRunsDecode) {
    const Entry owner = short_entry("AVERYL~1TXT");
    const std::u16string exact13 = u"Thirteen.char";  // fills its slot: no 0000h
    const std::u16string longest(255, u'x');
    const struct {
        std::u16string name;
        std::string utf8;
    } cases[] = {
        {u"a.b", "a.b"},
        {u"A very long file name.txt", "A very long file name.txt"},
        {exact13, "Thirteen.char"},
        {u"Résumé final.doc", "Résumé final.doc"},
        {u"\u4E2D\u6587.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
        {longest, std::string(255, 'x')},
        // The ending is looked for in the last slot alone; a 0000h before it
        // is no character.
        {std::u16string(u"ab\0defghijklmn", 14), "ab?defghijklmn"},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(slots_for(c.name, owner), owner), c.utf8);
}

TEST(LongName, BrokenRunsAreOrphans) {
    const Entry owner = short_entry("AVERYL~1TXT");
    const std::u16string name = u"A very long file name that spans three slots";
    using Breakage = std::function<void(std::vector<Entry>&, Entry&)>;
    const struct {
        const char* what;
        Breakage breakage;
    } cases[] = {
        {"a slot missing", [](auto& s, auto&) { s.erase(s.begin() + 1); }},
        {"the last part missing", [](auto& s, auto&) { s.erase(s.begin()); }},
        {"slots out of order", [](auto& s, auto&) { std::swap(s[1], s[2]); }},
        {"one wrong checksum", [](auto& s, auto&) { s[2][long_name_slot_checksum] ^= 1; }},
        {"short entry rewritten by a writer of short names",
         [](auto&, auto& e) { std::memcpy(e.data(), "NEWNAME TXT", 11); }},
        {"no last-part mark", [](auto& s, auto&) { s[0][0] &= ~long_name_last_part; }},
        {"text after the end", [](auto& s, auto&) { s[0][unit_offsets[12]] = 'x'; }},
        {"a deleted slot among live ones", [](auto& s, auto&) { s[1][0] = entry_deleted; }},
        {"a slot of part number 0 after the whole run",
         [](auto& s, auto&) {
             s.push_back(s[2]);
             s[3][0] = 0x80;
         }},
    };
    for (const auto& c : cases) {
        std::vector<Entry> slots = slots_for(name, owner);
        Entry entry = owner;
        c.breakage(slots, entry);
        EXPECT_EQ(decoded(slots, entry), "") << c.what;
    }
    // Orphans before a run of its own do not spoil it.
    std::vector<Entry> slots = slots_for(u"stale name", short_entry("OTHER   TXT"));
    const std::vector<Entry> own = slots_for(name, owner);
    slots.insert(slots.end(), own.begin(), own.end());
    EXPECT_EQ(decoded(slots, owner), "A very long file name that spans three slots");
}

// A deleted file's slots and entry all lose their first byte to E5h. The
// checksum is one to one in the short name's first byte, so it gives back
// that byte; a byte no short name starts with restores nothing.
TEST(LongName, DeletedFilesRestoreTheirFirstLetter) {
    const Entry live = short_entry("OLDNOTE TXT");
    std::vector<Entry> slots = slots_for(u"Old note.txt", live);
    for (Entry& slot : slots) slot[0] = entry_deleted;
    Entry deleted = live;
    deleted[0] = entry_deleted;
    EXPECT_EQ(restored_first_letter(deleted.data(), short_name_checksum(live.data())), 'O');
    EXPECT_EQ(decoded(slots, deleted), "Old note.txt");

    std::array<bool, 256> seen{};
    Entry any = live;
    for (int first = 0; first < 256; ++first) {
        any[0] = static_cast<uint8_t>(first);
        const uint8_t sum = short_name_checksum(any.data());
        EXPECT_FALSE(seen[sum]) << "two first bytes give checksum " << int(sum);
        seen[sum] = true;
    }
    Entry lower = live;
    lower[0] = 'o';  // a lower-case first byte: no short name has one
    std::vector<Entry> lower_slots = slots_for(u"Old note.txt", lower);
    for (Entry& slot : lower_slots) slot[0] = entry_deleted;
    EXPECT_EQ(restored_first_letter(deleted.data(), short_name_checksum(lower.data())), 0);
    EXPECT_EQ(decoded(lower_slots, deleted), "");
    EXPECT_EQ(decoded(slots_for(u"Old note.txt", live), deleted), "") << "live slots";
}

}  // namespace
