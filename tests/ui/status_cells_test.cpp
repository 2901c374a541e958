// The status line over a long scan: after every step the screen, the console
// cursor and colour, DiscState `cluster` and the mouse pointer are what a
// whole redraw of the status line gives, also after something else has
// written over rows 0-2.
#include "ui/status_cells.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "fat/fat_table.h"
#include "pc/pc.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "search/search.h"
#include "state/disc_state.h"
#include "state/logical_sector.h"
#include "support/host_command.h"
#include "support/scenario.h"
#include "support/scratch_directory.h"
#include "ui/screen_helpers.h"
#include "view/sector_view.h"

namespace {

struct StepState {
    size_t screen;  // hash of all 25 x 80 cells
    std::string status_rows;
    uint16_t cursor;
    uint32_t cluster;
    uint8_t attribute;
    bool pointer;
    bool operator==(const StepState&) const = default;
};

StepState state_now() {
    const uint16_t* cells = pc::text_buffer();
    const std::string_view all(reinterpret_cast<const char*>(cells),
                               pc::screen_rows * pc::screen_columns * sizeof(uint16_t));
    return {std::hash<std::string_view>{}(all),
            std::string(all.substr(0, 3 * pc::screen_columns * sizeof(uint16_t))),
            console_cursor,
            disc.position.cluster,
            screen_attribute,
            pc::mouse_pointer_shown()};
}

// Writes over the status rows as other parts of the editor do between steps.
void disturb(uint32_t step) {
    switch (step % 4000) {
        case 700:  // a prompt's text over the line
            set_console_row_column(1, 20);
            screen_print("File: ");
            break;
        case 1700:  // the title row blanked (the Help label goes)
            console_cursor = 0;
            clear_to_end_of_line();
            break;
        case 2700:
            clear_screen();
            break;
        case 3700:  // a single digit put back as it was shown two steps ago
            set_console_row_column(1, 40);
            screen_print("0");
            break;
        default:
            break;
    }
}

// A disc described by hand as the format dialog leaves it (two sides, 80
// tracks of 18 sectors of 512 bytes from 1), so shown without the cluster part.
void describe_by_hand() {
    disc.status.raw_format = 1;
    disc.geometry.max_side = 1;
    disc.geometry.bytes_per_sector = 512;
    disc.geometry.max_track = 79;
    disc.geometry.first_sector = 1;
    disc.geometry.sectors_per_track = 18;
}

// Every step of a scan from logical sector 0 to the end of the disc, either
// as the editor draws it or with a whole redraw of the status line each time.
std::vector<StepState> scan_steps(const std::string& image, bool mouse, bool described,
                                  bool whole_redraws) {
    test::Scenario s;
    s.map_image_file(0, image, true);
    s.set_mouse_present(mouse);
    std::vector<StepState> steps;
    EXPECT_EQ(s.run_code([&] {
        video_init();
        mouse_detect();
        disc.position.drive = 0;
        if (described) describe_by_hand();
        ASSERT_EQ(recognise_disc(), 1);
        clear_screen();
        go_to_logical_sector(0);
        draw_header();
        for (uint32_t step = 0;; ++step) {
            disturb(step);
            if (whole_redraws) status_cells.forget();
            if (advance_and_read() == 0) break;
            steps.push_back(state_now());
        }
    }),
              0);
    return steps;
}

TEST(StatusCells, EveryStepOfAScanShowsWhatAWholeRedrawShows) {
    struct Case {
        const char* image;
        bool mouse, described;
        size_t steps;
    };
    // A FAT32 volume of 80,000 sectors: the wide layout, its root a chain.
    test::ScratchDirectory scratch("status-cells");
    const std::string wide = scratch.path() + "/wide.img";
    ASSERT_EQ(test::run_command("export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null && "
                                "mkfs.fat -F 32 -C '" +
                                wide +
                                "' 40000 >/dev/null && "
                                "head -c 300000 /dev/urandom > '" +
                                wide +
                                ".bin' && "
                                "mmd -i '" +
                                wide +
                                "' ::/SUB && "
                                "mcopy -i '" +
                                wide + "' '" + wide + ".bin' ::/SUB/DATA.BIN")
                  .status,
              0);
    const Case cases[] = {
        {"harddisc.img", true, false, 64511},  // files, directories, free and unowned clusters
        {"floppy144.img", false, true, 2879},  // no cluster part
        {wide.c_str(), true, false, 79999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string image =
            c.image[0] == '/' ? c.image : std::string(MORVANE_DEMO_DIR) + "/" + c.image;
        const std::vector<StepState> drawn = scan_steps(image, c.mouse, c.described, false);
        const std::vector<StepState> redrawn = scan_steps(image, c.mouse, c.described, true);
        ASSERT_EQ(drawn.size(), c.steps);
        ASSERT_EQ(redrawn.size(), c.steps);
        for (size_t i = 0; i < drawn.size(); ++i)
            ASSERT_EQ(drawn[i], redrawn[i]) << "step " << i << "\n"
                                            << drawn[i].status_rows << "\n"
                                            << redrawn[i].status_rows;
    }
}

}  // namespace
