// qemu-nbd as a child of this process, serving one image on a listening
// socket of the abstract namespace: nothing of it is in the file system, so
// nothing is left behind by any exit, SIGKILL included (the server ends when
// its one client goes). Its standard output and error go to a memory file,
// never to the terminal, and are kept as the reason when something fails.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

class NbdServer {
  public:
    NbdServer() = default;
    ~NbdServer();
    NbdServer(const NbdServer&) = delete;
    NbdServer& operator=(const NbdServer&) = delete;

    // Starts `program` with `arguments` (argv[1] onwards) on a socket of its
    // own and returns a socket connected to it, or -1 with `error` set.
    int start(const std::string& program, const std::vector<std::string>& arguments,
              std::string& error);
    // Waits for the server to end (it does once its client has gone),
    // ending it if it lingers.
    void stop();
    // Ends the server at once (SIGKILL), for stop() to reap: only for one
    // that has nothing to write back.
    void end_now();
    // The first line the server printed from byte `from` of its output on
    // (its own name taken off), or "" when it printed nothing since.
    std::string first_message(uint64_t from = 0) const;
    // How many bytes the server has printed so far.
    uint64_t output_size() const;

  private:
    pid_t pid_ = -1;
    int output_ = -1;  // memory file holding the server's output
};

}  // namespace pc
