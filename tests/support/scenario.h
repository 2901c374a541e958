// A scenario runs the real program code on the virtual PC through the
// scripted front end: drives in memory (or image files), a script of keys,
// mouse presses, clock ticks and checkpoints, and the screen read back as
// text and attributes afterwards (or at a checkpoint).
//
//   Scenario s;
//   s.map_memory_drive(0, image);
//   s.keys("A").extended(0x51).key(0x1B).key(0x0D);   // A, PgDn, Esc, Return
//   EXPECT_EQ(s.run({}), 0);
//   EXPECT_EQ(s.row(1).substr(0, 8), "Drive: A");
//
// The script is consumed only while the program waits for input; a program
// that waits once the script is used up stops, and run() returns
// Scenario::script_ran_out (the test decides whether that is expected).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_drive.h"

namespace test {

class ScriptedFrontEnd;

class Scenario {
  public:
    static constexpr int script_ran_out = -1000;

    // Fresh PC and program state; virtual clock at 12:00:00.
    Scenario();
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // Drives (letter index 0 = A).
    MemoryDrive& map_memory_drive(int letter, std::vector<uint8_t> image, bool read_only = false);
    void map_image_file(int letter, const std::string& path, bool read_only = false);
    void set_mouse_present(bool present);  // default: a mouse driver answers

    // Script. Each call appends; all return *this for chaining.
    Scenario& key(uint8_t character);                  // ordinary key: its character code
    Scenario& extended(uint8_t scan_code);             // extended key by scan code (F1 = 3Bh)
    Scenario& key_code(uint8_t key_code);              // a KeyCode as the program sees it
    Scenario& keys(const std::string& text);           // ordinary keys, one per character
    Scenario& line(const std::string& text);           // keys then Return
    Scenario& paste(const std::string& text);          // CP437 characters, pasted
    Scenario& click(int button, int column, int row);  // 0 left, 1 right; cell coordinates
    Scenario& ticks(int count);                        // advance the clock, one tick at a time
    Scenario& interrupt();                             // Ctrl-Break: break flag set
    Scenario& checkpoint(std::function<void(Scenario&)> check);
    // Keys that arrive while the program is busy (seen by peek_key polls
    // in long operations such as the search), not only when it waits.
    Scenario& key_during_work(uint8_t character);

    // Runs the program's entry with these arguments (argument 0 is added).
    // Returns the exit status, or script_ran_out.
    int run(const std::vector<std::string>& arguments);
    // Runs any piece of program code under the scripted PC (for tests of one
    // operation). Returns 0, the exit status if it exited, or script_ran_out.
    int run_code(const std::function<void()>& code);

    // The screen now.
    std::string row(int r) const;  // 80 characters, CP437 bytes as stored
    std::string text(int r, int column, int length) const;
    uint8_t character(int r, int column) const;
    uint8_t attribute(int r, int column) const;
    std::string screen() const;  // 25 rows joined by '\n', trailing blanks trimmed
    struct Cursor {
        int row, column;
        bool visible;
        bool block;
    };
    Cursor hardware_cursor() const;

    // What else the program did.
    int bell_count() const;
    std::string standard_error() const;   // what went to stream 2
    std::string standard_output() const;  // what went to stream 1 (bells excluded)
    uint32_t tick_count() const;
    void set_tick_count(uint32_t ticks);
    // What the host commands run by exec printed (output and error together).
    std::string child_output() const;
    // Script events not consumed yet.
    size_t script_left() const;

  private:
    Scenario& add_key(uint8_t scan_code, uint8_t character, bool during_work = false);
    std::unique_ptr<ScriptedFrontEnd> front_end_;
    // Drives asked for under a letter the PC does not have (kept alive so the
    // reference handed out stays valid).
    std::vector<std::unique_ptr<MemoryDrive>> unmapped_;
};

}  // namespace test
