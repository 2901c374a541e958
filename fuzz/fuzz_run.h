// One fuzz run: the drive over the fuzz bytes, and the fresh PC and program
// state each run starts from, with the headless front end taking its keys
// from the fuzz input. Touches the PC through its public services.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "media/drive.h"
#include "support/headless_front_end.h"

namespace fuzz {

// Thrown by the exit hook when the program ends.
struct ProgramEnded {
    int status;
};

using test::HeadlessFrontEnd;
using test::InputUsedUp;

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
