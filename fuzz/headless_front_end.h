// A front end with no terminal for the fuzz targets: keys come from the fuzz
// input, the screen is never shown, and a wait for input with nothing left
// unwinds to the target. Also the drive over the fuzz bytes and the fresh
// PC and program state each run starts from.
// Owns only its key queue; touches the PC through its public services.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/drive.h"
#include "pc/front_end.h"

namespace fuzz {

// Thrown by a wait for input once the keys (and the spare Returns) are used up.
struct InputUsedUp {};
// Thrown by the exit hook when the program ends.
struct ProgramEnded {
    int status;
};

// One fuzz byte is one key: 01h-7Fh an ordinary key with that character code,
// 80h-FFh the extended key with that KeyCode, 00h the extended key 80h.
class HeadlessFrontEnd : public pc::FrontEnd {
  public:
    // Keys for this run; after them `spare_returns` Return keys, then unwind.
    void set_keys(const uint8_t* keys, size_t count, int spare_returns = 0);
    size_t keys_taken() const { return next_; }

    void wait_for_input() override;
    void poll_input() override {}
    void present() override {}
    void bell() override {}
    // Host commands are never run from a fuzz target.
    int run_child(const char*) override { return 0; }
    void close() override {}

  private:
    const uint8_t* keys_ = nullptr;
    size_t count_ = 0;
    size_t next_ = 0;
    int spare_returns_ = 0;
};

// A read-only drive over bytes the caller keeps alive: reads past the end
// give "sector not found", writes "write protected".
class ByteDrive : public pc::Drive {
  public:
    ByteDrive(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read_only() const override { return true; }
    uint8_t read(uint64_t offset, void* buffer, size_t length) override;
    uint8_t write(uint64_t, const void*, size_t) override { return pc::status_write_protected; }

  private:
    const uint8_t* bytes_;
    size_t size_;
};

// Resets the PC and every program record, attaches `front_end` and a fixed
// clock. Call at the start of each run.
void start_run(HeadlessFrontEnd& front_end);
// Runs program code; false when it unwound (input used up or program ended).
bool run_program_code(const std::function<void()>& code);
// Puts the program records back (releasing the directory copy) and the PC
// to power-on. Call at the end of each run so that nothing leaks.
void end_run();

// Aborts the fuzz run with a message when a property does not hold.
void require(bool holds, const char* what);

}  // namespace fuzz
