// Fuzz target: terminal bytes through the key decoder and the held input
// into the whole program (drive prompt, command loop, prompts, questions)
// over a writable in-memory floppy whose drive checks every write. The
// property: a sector is written only when the key the program took last was
// a Y typed on its own after a question (not pasted, and the only byte of a
// read that came after a quiet moment) while "Press Y to" was on the screen.
//
// The input is a run of chunks, each what the terminal sent in one read: a
// header byte (bits 0-5 the length, bit 6 turns "terminal too small" over,
// bit 7 a quiet two seconds before it, else 5 ms), then that many terminal
// bytes. Keys are marked as bursts as the terminal front end marks them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "editor/key_input.h"
#include "fat_image.h"
#include "fuzz_run.h"
#include "media/drive.h"
#include "pc/pc.h"
#include "pc/terminal/held_input.h"
#include "pc/terminal/key_decoder.h"

namespace {

using namespace pc::terminal;

constexpr int buffer_words = 64;  // the PC keyboard buffer
constexpr int question_row = 21;  // and the message row under it

// "Press Y to write", "Press Y to cut" or "press Y to overwrite".
bool question_shown() {
    const uint16_t* cells = pc::text_buffer() + question_row * pc::screen_columns;
    std::string rows;
    for (int c = 0; c < 2 * pc::screen_columns; ++c) rows += static_cast<char>(cells[c] & 0xFF);
    return rows.find("ress Y to") != std::string::npos;
}

struct KeySeen {
    uint8_t character = 0;
    bool pasted = false;
    bool lone_read = false;  // the only byte of a read after a quiet moment
    bool question_shown = false;
};

class SessionFrontEnd : public pc::FrontEnd {
  public:
    void start(const uint8_t* data, size_t size) {
        data_ = data;
        size_ = size;
        next_ = 0;
        decoder_ = KeyDecoder{};
        held_.clear();
        too_small_ = false;
        now_ms_ = 0;
        last_quiet_ms_ = 0;
        last_length_ = 0;
        lone_read_ = false;
        in_buffer_.clear();
        last_taken_ = KeySeen{};
        taken_any_ = false;
    }

    void wait_for_input() override {
        for (;;) {
            if (pc::break_requested() || release()) return;
            if (!next_chunk()) throw fuzz::InputUsedUp{};
        }
    }
    void poll_input() override { release(); }
    void present() override {}
    void bell() override {}
    void discard_input() override {
        sync();
        in_buffer_.clear();  // the PC drops its buffer next
        held_.clear();
    }
    int run_child(const char*) override { return 0; }
    void close() override {}

    void check_write() {
        sync();
        fuzz::require(taken_any_, "a write follows a key");
        fuzz::require(last_taken_.character == 'Y' || last_taken_.character == 'y',
                      "a write follows a Y");
        fuzz::require(!last_taken_.pasted, "the Y of a write is typed, not pasted");
        fuzz::require(last_taken_.lone_read, "the Y of a write came on its own");
        fuzz::require(last_taken_.question_shown, "the Y of a write came after the question");
    }

  private:
    // Keys the program has taken since the last look: the buffer is FIFO.
    void sync() {
        const size_t waiting = static_cast<size_t>(buffer_words - pc::key_buffer_room());
        while (in_buffer_.size() > waiting) {
            last_taken_ = in_buffer_.front();
            taken_any_ = true;
            in_buffer_.pop_front();
        }
    }

    bool release() {
        sync();
        std::vector<KeySeen> keys;
        for (const TerminalEvent& e : held_.waiting())
            if (e.kind == TerminalEvent::Kind::key)
                keys.push_back({e.character, e.pasted, lone_of(e), false});
        const int room_before = pc::key_buffer_room();
        const bool delivered = held_.release(too_small_);
        const int pushed = room_before - pc::key_buffer_room();
        const bool shown = question_shown();
        for (int i = 0; i < pushed; ++i) {
            keys[static_cast<size_t>(i)].question_shown = shown;
            in_buffer_.push_back(keys[static_cast<size_t>(i)]);
        }
        return delivered;
    }

    bool next_chunk() {
        if (next_ >= size_) {
            // What is left waiting is delivered once the terminal is large.
            if (too_small_ && !held_.empty()) {
                too_small_ = false;
                return true;
            }
            return false;
        }
        const uint8_t header = data_[next_++];
        if (header & 0x40) too_small_ = !too_small_;
        const uint32_t quiet = (header & 0x80) ? 2000 : 5;
        now_ms_ += quiet;
        // What the wait completed belongs to the read before.
        TerminalEvents completed;
        decode_idle(decoder_, now_ms_, completed);
        mark_burst(decoder_, last_quiet_ms_, last_length_, completed);
        held_.add(completed, too_small_);
        const size_t length = header & 0x3F;
        lone_read_ = length == 1 && quiet >= burst_gap_ms;
        TerminalEvents events;
        for (size_t i = 0; i < length && next_ < size_; ++i)
            decode_unit(decoder_, data_[next_++], now_ms_, events);
        if (length > 0) {
            last_quiet_ms_ = quiet;
            last_length_ = static_cast<int>(length);
        }
        mark_burst(decoder_, quiet, static_cast<int>(length), events);
        // The ground truth the property checks, beside the front end's mark,
        // rides in the column, which a key event does not use.
        for (TerminalEvent& e : events) e.column = lone_read_ ? 1 : 0;
        held_.add(events, too_small_);
        return true;
    }

    static bool lone_of(const TerminalEvent& e) { return e.column == 1; }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0, next_ = 0;
    KeyDecoder decoder_;
    HeldInput held_;
    bool too_small_ = false;
    uint32_t now_ms_ = 0;
    uint32_t last_quiet_ms_ = 0;
    int last_length_ = 0;  // units of the last read that had any
    bool lone_read_ = false;
    std::deque<KeySeen> in_buffer_;
    KeySeen last_taken_;
    bool taken_any_ = false;
};

SessionFrontEnd session;

// A writable floppy in memory; every write is checked before it lands.
class CheckedDrive : public pc::Drive {
  public:
    explicit CheckedDrive(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    bool read_only() const override { return false; }
    uint8_t read(uint64_t offset, void* buffer, size_t length) override {
        if (offset > bytes_.size() || length > bytes_.size() - offset)
            return pc::status_sector_not_found;
        std::memcpy(buffer, bytes_.data() + offset, length);
        return pc::status_ok;
    }
    uint8_t write(uint64_t offset, const void* buffer, size_t length) override {
        session.check_write();
        if (offset > bytes_.size() || length > bytes_.size() - offset)
            return pc::status_sector_not_found;
        std::memcpy(bytes_.data() + offset, buffer, length);
        return pc::status_ok;
    }

  private:
    std::vector<uint8_t> bytes_;
};

const std::vector<uint8_t>& floppy() {
    static const std::vector<uint8_t> bytes = [] {
        fat_image::FatVolume volume(fat_image::floppy_360_layout());
        volume.add_file("README.TXT", std::vector<uint8_t>(1500, 'r'));
        volume.add_file("DOCS\\NOTES.TXT", std::vector<uint8_t>(3000, 'n'));
        return volume.bytes();
    }();
    return bytes;
}

// start_run attaches a headless front end; the session replaces it.
fuzz::HeadlessFrontEnd headless;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_run(headless);
    pc::attach_front_end(&session);
    session.start(data, size);
    // Build a file would create host files: its key is bound to nothing.
    key_table[cmd_build_file] = 0;
    pc::map_drive(0, std::make_unique<CheckedDrive>(floppy()));
    char name[] = "morvane";
    char* argv[] = {name, nullptr};
    fuzz::run_program_code([&] { program_main(1, argv); });
    fuzz::end_run();
    return 0;
}
