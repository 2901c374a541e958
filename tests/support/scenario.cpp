/*
 * Runs the program, or any piece of code, against a simulated PC and a script of input events. The
 * constructor resets both and installs the front end, the clock and the exit hook; the event
 * methods then only append to the front end's script, and return the scenario so that calls can be
 * chained. run and run_code execute the code and turn the exceptions that end it into a status.
 * The screen methods read the text buffer directly.
 */
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "app/program.h"
#include "media/drive_mapping.h"
#include "pc/pc.h"
#include "support/scripted_front_end.h"

namespace test {

namespace {

// 12:00:00 on the virtual clock.
constexpr uint32_t noon_ticks = 786521;

// Scan codes of the keys that type the ordinary characters (a US layout),
// so that the key status word looks as a keyboard leaves it.
struct ScanRow {
    const char* keys;
    // Scan code of the first character in `keys`; the others follow it one by one.
    uint8_t first_scan;
};
constexpr ScanRow scan_rows[] = {
    {"1234567890-=", 0x02}, {"qwertyuiop[]", 0x10}, {"asdfghjkl;'`", 0x1E}, {"zxcvbnm,./", 0x2C},
    {"\x1b", 0x01},         {"\b\t", 0x0E},         {"\r", 0x1C},           {" ", 0x39},
};

uint8_t scan_code_of(uint8_t character) {
    // Capitals share the key of the small letter: 'E' becomes 'e', the third in the row from 10h,
    // so 12h.
    auto c = static_cast<char>(std::tolower(character));
    for (const ScanRow& row : scan_rows)
        if (const char* at = c != '\0' ? std::strchr(row.keys, c) : nullptr)
            return static_cast<uint8_t>(row.first_scan + (at - row.keys));
    // Characters not in the table, such as '!', get scan code 0.
    return 0;
}

// Throwing in place of ending the process brings control back to run_code, so the test binary goes
// on.
[[noreturn]] void unwind_exit(int status) {
    throw ProgramExited{status};
}

std::string trimmed(std::string s) {
    // For a string all of blanks the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

Scenario::Scenario() {
    pc::reset();
    reset_program_state();
    front_end_ = std::make_unique<ScriptedFrontEnd>(*this);
    pc::attach_front_end(front_end_.get());
    pc::set_exit_hook(unwind_exit);
    pc::set_tick_source(ScriptedFrontEnd::ticks);
    pc::keep_console_output(true);
    ScriptedFrontEnd::set_ticks(noon_ticks);
}

Scenario::~Scenario() {
    try {
        // A destructor must not let an exception out, or the whole test process would be
        // terminated; a wait for input in here is therefore reported as a test failure. front_end_
        // is still alive for both resets, since members are destroyed after this body.
        reset_program_state();
    } catch (...) {
        ADD_FAILURE() << "resetting the program state waited for input";
    }
    pc::reset();
}

MemoryDrive& Scenario::map_memory_drive(int letter, std::vector<uint8_t> image, bool read_only) {
    auto drive = std::make_unique<MemoryDrive>(std::move(image), read_only);
    // Moving the unique_ptr does not move the drive, so this reference stays good after ownership
    // is handed over.
    MemoryDrive& kept = *drive;
    if (letter < 0 || letter >= 16) {
        ADD_FAILURE() << "no drive letter " << letter;
        // Kept by the scenario so that the reference returned below is valid even for a bad
        // letter; the test fails but does not crash.
        unmapped_.push_back(std::move(drive));
    } else {
        pc::map_drive(letter, std::move(drive));
    }
    return kept;
}

void Scenario::map_image_file(int letter, const std::string& path, bool read_only) {
    pc::DriveMapping target = pc::parse_drive_mapping(path);
    // Either the mapping text or the argument can make the drive read-only; neither can undo the
    // other.
    target.read_only = target.read_only || read_only;
    std::string error;
    std::unique_ptr<pc::Drive> drive = pc::open_drive(target, error);
    if (drive == nullptr) {
        ADD_FAILURE() << "cannot map " << path << ": " << error;
        return;
    }
    pc::map_drive(letter, std::move(drive));
}

void Scenario::set_mouse_present(bool present) {
    pc::set_mouse_installed(present);
}

Scenario& Scenario::add_key(uint8_t scan_code, uint8_t character, bool during_work) {
    ScriptEvent e{during_work ? ScriptEvent::key_during_work : ScriptEvent::key};
    e.scan_code = scan_code;
    e.character = character;
    front_end_->append(std::move(e));
    return *this;
}

Scenario& Scenario::key(uint8_t character) {
    return add_key(scan_code_of(character), character);
}
Scenario& Scenario::extended(uint8_t scan_code) {
    return add_key(scan_code, 0);
}

Scenario& Scenario::key_code(uint8_t key_code) {
    // An extended KeyCode is 80h ORed with the scan code; the key itself as
    // the scan code folds to the same KeyCode whichever it was.
    return key_code >= 0x80 ? extended(key_code) : key(key_code);
}

Scenario& Scenario::keys(const std::string& text) {
    for (char c : text) key(static_cast<uint8_t>(c));
    return *this;
}

Scenario& Scenario::paste(const std::string& text) {
    // The same events as keys() makes, except that each is marked as pasted.
    for (char c : text) {
        ScriptEvent e{ScriptEvent::key};
        e.character = static_cast<uint8_t>(c);
        e.scan_code = scan_code_of(e.character);
        e.pasted = true;
        front_end_->append(std::move(e));
    }
    return *this;
}

Scenario& Scenario::line(const std::string& text) {
    return keys(text).key('\r');
}

Scenario& Scenario::click(int button, int column, int row) {
    ScriptEvent e{ScriptEvent::click};
    e.button = button;
    e.column = column;
    e.row = row;
    front_end_->append(std::move(e));
    return *this;
}

Scenario& Scenario::ticks(int count) {
    ScriptEvent e{ScriptEvent::ticks};
    e.count = count;
    front_end_->append(std::move(e));
    return *this;
}

Scenario& Scenario::interrupt() {
    front_end_->append(ScriptEvent{ScriptEvent::interrupt});
    return *this;
}

Scenario& Scenario::checkpoint(std::function<void(Scenario&)> check) {
    // The function is stored in the script, not called here, so whatever it captures by reference
    // must outlive the run.
    ScriptEvent e{ScriptEvent::checkpoint};
    e.check = std::move(check);
    front_end_->append(std::move(e));
    return *this;
}

Scenario& Scenario::key_during_work(uint8_t character) {
    return add_key(scan_code_of(character), character, true);
}

int Scenario::run(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{"morvane"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must not change from here on. The
    // null added below ends argv as for a real main and is not counted in the first argument.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // As the binary does: the program's result goes through exit_program.
    return run_code(
        [&] { pc::exit_program(program_main(static_cast<int>(words.size()), argv.data())); });
}

// Returns 0 when the code simply returns, script_ran_out when the script ended first, and
// otherwise the exit status. Any other exception passes through to the test.
int Scenario::run_code(const std::function<void()>& code) {
    try {
        code();
        return 0;
    } catch (const ScriptRanOut&) {
        return script_ran_out;
    } catch (const ProgramExited& e) {
        return e.status;
    }
}

std::string Scenario::row(int r) const {
    if (r < 0 || r >= pc::screen_rows) return {};
    std::string text(pc::screen_columns, ' ');
    // Interrupts are held off while the row is copied, so that no handler changes it halfway.
    pc::disable_interrupts();
    const uint16_t* cells = pc::text_buffer() + r * pc::screen_columns;
    // The low byte of a cell is the character and the high byte its attribute: 1F41h gives 'A'.
    for (int c = 0; c < pc::screen_columns; ++c) text[c] = static_cast<char>(cells[c] & 0xFF);
    pc::enable_interrupts();
    return text;
}

std::string Scenario::text(int r, int column, int length) const {
    std::string whole = row(r);
    // substr throws for a start beyond the end, hence the check; a length that runs past the row
    // is simply cut short.
    if (column < 0 || column >= static_cast<int>(whole.size()) || length < 0) return {};
    return whole.substr(column, length);
}

uint8_t Scenario::character(int r, int column) const {
    if (r < 0 || r >= pc::screen_rows || column < 0 || column >= pc::screen_columns) return 0;
    return static_cast<uint8_t>(pc::text_buffer()[r * pc::screen_columns + column]);
}

uint8_t Scenario::attribute(int r, int column) const {
    if (r < 0 || r >= pc::screen_rows || column < 0 || column >= pc::screen_columns) return 0;
    return static_cast<uint8_t>(pc::text_buffer()[r * pc::screen_columns + column] >> 8);
}

std::string Scenario::screen() const {
    std::string all;
    for (int r = 0; r < pc::screen_rows; ++r) {
        if (r > 0) all += '\n';
        // Trailing blanks are dropped from each row, but an empty row keeps its line break, so
        // line numbers still match screen rows.
        all += trimmed(row(r));
    }
    return all;
}

Scenario::Cursor Scenario::hardware_cursor() const {
    pc::CursorState c = pc::cursor_state();
    pc::CursorShape shape = pc::cursor_shape(c);
    return {c.row, c.column, shape != pc::CursorShape::hidden, shape == pc::CursorShape::block};
}

int Scenario::bell_count() const {
    return front_end_->bells();
}
std::string Scenario::standard_error() const {
    return pc::console_text(2);
}
std::string Scenario::standard_output() const {
    return pc::console_text(1);
}
uint32_t Scenario::tick_count() const {
    return ScriptedFrontEnd::ticks();
}
void Scenario::set_tick_count(uint32_t ticks) {
    ScriptedFrontEnd::set_ticks(ticks);
}
std::string Scenario::child_output() const {
    return front_end_->child_output();
}
size_t Scenario::script_left() const {
    return front_end_->events_left();
}

}  // namespace test
