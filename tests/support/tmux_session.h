// A small driver for end-to-end tests in a real terminal: one private tmux
// server (its own socket, no user configuration) holding one detached session
// that runs a command. Reads the pane back as text, with attributes, and as
// the raw bytes the program wrote. Touches nothing outside its server and its
// own temporary directory.
//
//   test::TmuxSession tmux("exec " MORVANE_BINARY, {{"MORVANE_A", image}});
//   ASSERT_TRUE(tmux.wait_for_text("Drive name"));
//   tmux.send_text("A");           // typed literally
//   tmux.send_key("Enter");        // a tmux key name: F1, C-Left, BTab, M-s ...
//   EXPECT_EQ(tmux.row(1).substr(0, 8), "Drive: A");
//
// The pane has TERM=tmux-256color, no status line, and stays open after the
// command ends (so its exit status can be read). Use "exec prog" as the
// command when the test needs the program's own process id (pane_pid).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test {

class TmuxSession {
  public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // Starts the server and the session: `command` runs through sh -c in a
    // width x height pane, with `environment` added to its environment.
    explicit TmuxSession(const std::string& command, const Environment& environment = {},
                         int width = 80, int height = 25);
    ~TmuxSession();  // kills the server and removes the temporary directory
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }

    // Input. Each call waits `key_gap` afterwards so the program sees the
    // keys one at a time (send Escape alone and let the gap pass).
    void send_key(const std::string& name);              // one tmux key name
    void send_text(const std::string& text);             // literal characters
    void send_bytes(const std::vector<uint8_t>& bytes);  // raw bytes (send-keys -H)
    // A mouse click as X10 reports (the press, then the release): button 0
    // left, 1 right; cell coordinates counted from 0.
    void send_mouse_press(int button, int column, int row);
    std::chrono::milliseconds key_gap{120};

    // The pane now: rows padded with blanks to the pane's width in characters,
    // as UTF-8; the whole screen joined by '\n'; and with SGR escape
    // sequences where attributes change (capture-pane -e), one stream.
    std::vector<std::string> rows() const;
    std::string row(int r) const;
    std::string screen() const;
    std::string screen_with_attributes() const;

    struct Cursor {
        int column = 0, row = 0;
        bool visible = false;
    };
    Cursor cursor() const;

    // Polls the screen every 50 ms. True once `text` appears (or `ready`
    // holds for the screen text), false at the time-out.
    bool wait_for_text(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool wait_until(const std::function<bool(const std::string& screen)>& ready,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Everything the program writes from now on is copied to a file
    // (pipe-pane -O); output() reads it back, output_bytes() is its size.
    void start_output_capture();
    std::string output() const;
    size_t output_bytes() const;

    void resize(int width, int height);

    // The program: its process id (the pane's first process), whether it has
    // ended, and its exit status once it has (-1 before that).
    int pane_pid() const;
    bool ended() const;
    int exit_status() const;
    bool wait_for_end(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Any other tmux command against this server; returns its standard output.
    std::string tmux(const std::vector<std::string>& arguments) const;

    void kill();  // ends the server now (also done by the destructor)

  private:
    std::string display(const std::string& format) const;

    std::string server_;
    std::string directory_;
    std::string output_file_;
    int width_;
    bool started_ = false;
};

}  // namespace test
