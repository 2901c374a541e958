/*
 * Takes a list of damaged sectors for one drive, then recognises that drive without a terminal and
 * prints what the damage hits. load_bad_sectors passes the parsed list to keep_damage_list, and
 * main calls it before run_report with the same drive letter. Messages come back as text from the
 * first and go to standard error from the second.
 */
#include "app/damage_report.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/program.h"
#include "fat/damaged_sectors.h"
#include "pc/front_end.h"
#include "pc/pc.h"
#include "state/disc_state.h"

namespace {

constexpr int refused_status = 2;

// The PC's front end while the report runs: nothing is shown, and a wait
// for a key (a disc error reported during recognition) is answered with
// Return at once.
class ReportFrontEnd : public pc::FrontEnd {
  public:
    void wait_for_input() override { pc::push_key(0x1C, 0x0D); }
    void poll_input() override {}
    void present() override {}
    void bell() override {}
    int run_child(const char*) override { return 0; }
    void close() override {}
};

void print_line(const char* line, uint32_t, void*) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
}

}  // namespace

bool load_bad_sectors(const std::string& path, int letter, std::string& message) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "morvane: --bad-sectors " + path + ": cannot be read\n";
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DamageList list;
    uint32_t bad_line = 0;
    // Three outcomes: 1 is a usable list, 0 is out of memory, anything else is a line that cannot
    // be parsed, reported by the number in bad_line.
    const int16_t parsed = parse_damage_list(text.data(), text.size(), list, bad_line);
    if (parsed == 1) {
        keep_damage_list(static_cast<uint16_t>(letter), list);
        return true;
    }
    message = "morvane: --bad-sectors " + path +
              (parsed == 0 ? ": out of memory\n"
                           : ": line " + std::to_string(bad_line) +
                                 " is neither a ddrescue map line nor a sector number\n");
    return false;
}

int run_report(int letter) {
    // Static, so the pointer given to attach_front_end stays valid after this function returns.
    static ReportFrontEnd front_end;
    pc::attach_front_end(&front_end);
    disc.position.drive = static_cast<uint16_t>(letter);
    // recognise_disc also returns 1 for a hand-described disc, with dos_format left at 0, so both
    // are tested.
    if (recognise_disc() != 1 || disc.status.dos_format != 1) {
        std::fprintf(stderr, "morvane: drive %c: not a disc with a FAT that can be read\n",
                     'A' + letter);
        return refused_status;
    }
    if (!find_crc_error_sectors() || damaged_file_lines(print_line, nullptr) < 0) {
        std::fputs("morvane: out of memory\n", stderr);
        return refused_status;
    }
    return 0;
}
