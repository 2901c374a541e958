// A fresh scripted PC with the platform layer's records at their start values
// and the video state learnt, as start-up leaves it.
#pragma once
#include <gtest/gtest.h>

#include "disc/sector_access.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "state/disc_state.h"
#include "support/scenario.h"

class PlatformTest : public ::testing::Test {
  protected:
    PlatformTest() {
        reset_disc_state();
        reset_screen_state();
        reset_clock_state();
        reset_keyboard_state();
        reset_memory_state();
        reset_sector_access_state();
        video_init();
    }

    void put_cursor(int row, int column) {
        set_console_row_column(static_cast<uint16_t>(row), static_cast<uint16_t>(column));
    }

    test::Scenario s;
};
