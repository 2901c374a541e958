// The binary: reads the command line and maps the drives it and the
// environment name, then sets up the virtual PC over the terminal and runs
// the program. Nothing touches the terminal until every mapping has been
// checked.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/damage_report.h"
#include "app/program.h"
#include "pc/front_end.h"
#include "pc/pc.h"
#include "pc/terminal/terminal_front_end.h"

namespace {

constexpr int usage_status = 2;

// Lives until the process ends; exit_program closes it on every way out.
pc::FrontEnd* terminal = nullptr;

void on_signal(int signal_number) {
    pc::request_break_for_signal(signal_number);
}

// Interrupt, terminate and hang-up all take the break path, so that the
// program's own clean-up runs in its own thread at the next service call.
void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait for input ends at once
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    pc::reset();
    reset_program_state();
    CommandLine line = read_command_line(argc, argv);
    if (line.exit_status >= 0) {
        std::fputs(line.text.c_str(), line.exit_status == 0 ? stdout : stderr);
        return line.exit_status;
    }
    std::string message;
    if (!map_drives(line, message)) {
        std::fputs(message.c_str(), stderr);
        return usage_status;
    }
    if (!line.bad_sectors.empty() &&
        !load_bad_sectors(line.bad_sectors, first_image_letter(line), message)) {
        std::fputs(message.c_str(), stderr);
        return usage_status;
    }
    if (line.report) return run_report(first_image_letter(line));
    install_signal_handlers();
    terminal = pc::make_terminal_front_end().release();
    if (terminal == nullptr) return usage_status;  // the front end said why
    pc::attach_front_end(terminal);
    pc::start_timer_thread();
    std::vector<char*>& arguments = line.program_arguments;
    pc::exit_program(program_main(static_cast<int>(arguments.size()), arguments.data()));
}
