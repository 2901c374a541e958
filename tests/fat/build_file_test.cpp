// Build a file: sectors and clusters appended to an output file across uses
// of the command, the dialog, and every refusal and failure the user is told.
#include "fat/build_file.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "disc/sector_access.h"
#include "editor/key_input.h"
#include "media/journal_record.h"
#include "platform/host_files.h"
#include "search/search_fixture.h"
#include "state/disc_state.h"
#include "support/scenario.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only a to z change. A byte above 0x7F, such as the 0x82 in NameIsOpenedAsTyped, stays as it is,
// which is also what that test expects on the screen.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

Bytes joined(const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

// Byte i of sector n holds (n + i) mod 256, so a sector out of place or shifted shows in a
// comparison: sector 100 starts 100, 101, 102 and its byte 200 is 300 - 256 = 44. Sectors 256
// apart are equal, so a test should not rely on telling 33 from 289. Sectors 0 to 32 keep what
// floppy_image put there, which recognise_drive_a needs to find a known disc.
Bytes numbered_image() {
    Bytes image = test::floppy_image();
    for (uint32_t logical = 33; logical < 2880; ++logical)
        for (uint32_t i = 0; i < 512; ++i)
            image[logical * 512 + i] = static_cast<uint8_t>(logical + i);
    return image;
}

// Sectors are taken in the order chosen, with edits not yet written; Q keeps
// the file open without asking again, X closes it, and a new name starts a
// new file from nothing.
TEST(BuildFile, SectorsInTheOrderChosen) {
    test::ScratchDirectory scratch;
    const std::string first = scratch.file("rescued.bin");
    const std::string second = scratch.file("again.bin");
    const Bytes image = numbered_image();
    test::Scenario s;
    // The keys below serve six calls of build_file in turn: the first name and S; Q; S; X; the
    // second name and S; X. Adding or removing a key shifts all the later calls, so the script and
    // the count of calls must change together.
    s.map_memory_drive(0, image);
    s.checkpoint([](test::Scenario& t) { EXPECT_EQ(t.text(21, 0, 13), "Output file: "); })
        .line(first)
        .checkpoint([&](test::Scenario& t) {
            EXPECT_EQ(t.row(20).substr(0, 13 + first.size()), "Output file: " + upper(first));
        })
        .key('s')
        .checkpoint([&](test::Scenario& t) {
            EXPECT_EQ(t.row(20).substr(0, 13 + first.size()), "Output file: " + upper(first));
            EXPECT_EQ(t.text(21, 0, 13), "Press   S to ");
        })
        .key('q')
        .key('S')
        .key('x')
        .line(second)
        .key('s')
        .key('X');
    std::vector<int16_t> results;
    ASSERT_EQ(s.run_code([&] {
        ASSERT_TRUE(test::recognise_drive_a());
        test::go_to(100);
        read_current_sector();
        // The XOR with 0xFF changes the byte whatever it was, here from 100 to 155, so the output
        // can match only if S takes the buffer and not the sector on the disc.
        sector_buffer[0] ^= 0xFF;  // an edit not written to the disc
        results.push_back(build_file());
        test::go_to(30);
        // This read replaces the edited buffer, so the five uses that follow write sector 30 as
        // the disc holds it.
        read_current_sector();
        for (int use = 0; use < 5; ++use) results.push_back(build_file());
    }),
              0);
    EXPECT_EQ(results, (std::vector<int16_t>{0, 0, 0, 0, 0, 0}));
    Bytes edited = test::sector_of(image, 100);
    edited[0] ^= 0xFF;
    EXPECT_EQ(test::file_bytes(first), joined(edited, test::sector_of(image, 30)));
    EXPECT_EQ(test::file_bytes(second), test::sector_of(image, 30));
    // The dialog uses rows 20 to 22 and must leave them blank when it is done.
    for (int row = 20; row <= 22; ++row) EXPECT_EQ(s.row(row), std::string(80, ' '));
}

// An empty name is no failure: the command answers 0, not -1, and leaves no file open. The script
// holds one empty line for each call, since the second call asks for the name again.
TEST(BuildFile, EmptyNameOpensNothing) {
    test::Scenario s;
    s.map_memory_drive(0, test::floppy_image());
    s.line("").line("");
    std::vector<int16_t> results;
    ASSERT_EQ(s.run_code([&] {
        ASSERT_TRUE(test::recognise_drive_a());
        results.push_back(build_file());
        results.push_back(build_file());  // asks again: nothing was opened
    }),
              0);
    EXPECT_EQ(results, (std::vector<int16_t>{0, 0}));
    for (int row = 20; row <= 22; ++row) EXPECT_EQ(s.row(row), std::string(80, ' '));
}

// A named file that holds rescued work is cut only after Y typed at the
// question; A appends to it, anything else asks for the name again, and
// pasted keys answer nothing.
TEST(BuildFile, ExistingFileIsNotCutUnasked) {
    // At most one of the two flags is set. With neither set, the file must keep its bytes and the
    // name prompt must come back.
    const struct {
        const char* name;
        const char* pasted;
        uint8_t answer;
        bool overwritten, appended;
    } cases[] = {
        {"Y overwrites", "", 'y', true, false},
        {"A appends", "", 'A', false, true},
        {"N asks for the name again", "", 'n', false, false},
        {"Return is no answer to Y", "", 0x0D, false, false},
        {"pasted y, then N", "y", 'N', false, false},
    };
    const Bytes image = numbered_image();
    // The length appears in the question as "19,833 bytes", so it cannot change without the text
    // expected below.
    const Bytes work(19833, 0x5A);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDirectory scratch("exists", test::ScratchDirectory::work_inside);
        const std::string path = "story.txt";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(work.data()), static_cast<long>(work.size()));
        test::Scenario s;
        s.map_memory_drive(0, image);
        // The pasted y is queued ahead of the typed answer. If it counted as the answer, the file
        // would be cut and the comparison of bytes at the end would fail.
        s.line(path).paste(c.pasted).checkpoint([&](test::Scenario& t) {
            // The question is longer than a row: 9 characters of "story.txt" and 74 of text make
            // 83, so the last three fall on row 22. The two rows are joined before the comparison
            // for that reason.
            EXPECT_EQ((t.row(21) + t.row(22)).substr(0, path.size() + 74),
                      path +
                          " exists (19,833 bytes) - press Y to overwrite it, A to append to it, "
                          "or N:");
        });
        s.key(c.answer);
        const bool opened = c.overwritten || c.appended;
        // An opened file goes on to the choice, where S writes one sector. Otherwise the name
        // prompt is checked and an empty line ends the command.
        if (opened)
            s.key('s');
        else
            s.checkpoint([](test::Scenario& t) {
                 EXPECT_EQ(t.text(21, 0, 13), "Output file: ");
             }).line("");
        // Starting from 1 makes sure that the 0 expected below was returned by build_file and is
        // not left over from here.
        int16_t result = 1;
        ASSERT_EQ(s.run_code([&] {
            ASSERT_TRUE(test::recognise_drive_a());
            test::go_to(30);
            read_current_sector();
            result = build_file();
            // S leaves the file open for the next use, so it is closed here, before its bytes are
            // compared and the next case starts.
            close_output_file();
        }),
                  0);
        EXPECT_EQ(result, 0);
        // Overwriting leaves just the 512 bytes of sector 30; appending gives 19,833 + 512 =
        // 20,345 bytes with the old work first; no answer leaves the old work alone.
        const Bytes expected = c.overwritten ? test::sector_of(image, 30)
                               : c.appended  ? joined(work, test::sector_of(image, 30))
                                             : work;
        EXPECT_EQ(test::file_bytes(path), expected);
    }
}

struct ClusterCase {
    const char* name;
    uint16_t offset_in_cluster;  // which sector of the cluster the user is on
    bool second_unreadable;
    int16_t result;
};

// The 360 KB floppy has two sectors a cluster. A whole cluster goes out from
// its first sector wherever the user stands; an unreadable sector is
// reported and written as zeros so that the file's offsets stay right.
TEST(BuildFile, WholeCluster) {
    const ClusterCase cases[] = {
        {"from its first sector", 0, false, 0},
        {"from its second sector", 1, false, 0},
        {"unreadable sector", 1, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::DiscBuilder builder = test::DiscBuilder::floppy_360();
        Bytes image = builder.build();
        const uint16_t cluster = 7;
        // Data clusters are numbered from 2 and hold two sectors here, so cluster 7 starts (7 - 2)
        // * 2 = 10 sectors after the first data sector.
        const uint32_t first = builder.first_data_sector() + (cluster - 2) * 2u;
        // Three sectors are filled, with 1, 2 and 3. The first two are the cluster; the third lies
        // just past it, so writing one sector too many, or starting at the user's sector instead
        // of the cluster's first, would show in the file.
        for (uint32_t i = 0; i < 3 * 512; ++i)
            image[first * 512 + i] = static_cast<uint8_t>(i / 512 + 1);
        test::ScratchDirectory scratch;
        const std::string path = scratch.file("cluster.bin");
        test::Scenario s;
        test::MemoryDrive& drive = s.map_memory_drive(0, image);
        if (c.second_unreadable) drive.fail_reads((first + 1) * 512, 512, 0x10);
        s.line(path).checkpoint([](test::Scenario& t) {
            EXPECT_EQ(t.row(21).substr(0, 56),
                      "Press   S to write this sector, C to write this cluster,");
            EXPECT_EQ(t.row(22).substr(0, 40), "        X to close the file or Q to quit");
        });
        s.key('c');
        // The read error waits for a key in the middle of the command. Once it is dismissed, the
        // cluster is still written in full, with the result -1 to tell of the error.
        if (c.second_unreadable)
            s.checkpoint([](test::Scenario& t) {
                 EXPECT_EQ(t.text(21, 0, 35), "Disc read error - Data read ECC err");
             }).key(' ');
        int16_t result = 1;
        uint16_t position_after[3] = {};
        Bytes buffer_after;
        ASSERT_EQ(s.run_code([&] {
            ASSERT_TRUE(test::recognise_drive_a());
            test::go_to(static_cast<uint16_t>(first + c.offset_in_cluster));
            read_current_sector();
            sector_buffer[5] ^= 0xFF;  // an edit, which C does not write
            // The cluster is set by hand to agree with the sector chosen above, because C works on
            // the current cluster.
            disc.position.cluster = cluster;
            result = build_file();
            // Position and buffer are copied as soon as build_file returns, before anything else
            // in the run can change them. They show whether C put the user back after reading the
            // other sectors.
            position_after[0] = disc.position.side;
            position_after[1] = disc.position.track;
            position_after[2] = disc.position.sector;
            buffer_after.assign(sector_buffer, sector_buffer + 512);
            close_output_file();
        }),
                  0);
        EXPECT_EQ(result, c.result);
        const Bytes second =
            c.second_unreadable ? Bytes(512, 0) : test::sector_of(image, first + 1);
        EXPECT_EQ(test::file_bytes(path), joined(test::sector_of(image, first), second));
        // Back where the user was, with the sector as the disc holds it.
        const uint16_t user = static_cast<uint16_t>(first + c.offset_in_cluster);
        // The logical sector is turned back into the position on a disc of 9 sectors a track and
        // two sides, with sectors counted from 1. Logical 31, for example, is sector 31 % 9 + 1 =
        // 5, side 31 / 9 % 2 = 1, track 31 / 18 = 1.
        EXPECT_EQ(position_after[2], user % 9 + 1);
        EXPECT_EQ(position_after[0], user / 9 % 2);
        EXPECT_EQ(position_after[1], user / 18);
        // When the user stands on the unreadable sector itself, the disc gives no contents to
        // compare the buffer with, so that case is left out.
        if (!(c.second_unreadable && c.offset_in_cluster == 1)) {
            // The edit made to byte 5 is expected to be gone: C reads the sectors from the disc,
            // and the user's sector is read again afterwards.
            EXPECT_EQ(buffer_after, test::sector_of(image, user));
        }
    }
}

// C needs both a data cluster and a recognised format. The first two cases take away the cluster,
// the last one the format.
struct NoClusterCase {
    const char* name;
    uint16_t logical;
    uint16_t cluster;
    uint16_t dos_format;
};

// Outside the data clusters, and on a disc of hand-described format, the C
// choice is neither shown nor taken.
TEST(BuildFile, ClusterChoiceOnlyInDataClusters) {
    // In the last case the cluster number is a valid one: with data starting at sector 33 and one
    // sector a cluster, sector 100 is cluster 100 - 33 + 2 = 69. The format of 0 is then the sole
    // reason for C to be missing.
    const NoClusterCase cases[] = {
        {"boot sector", 0, no_cluster, 1},
        {"root directory", 20, no_cluster, 1},
        {"hand-described disc", 100, 69, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDirectory scratch;
        const std::string path = scratch.file("none.bin");
        test::Scenario s;
        s.map_memory_drive(0, test::floppy_image());
        s.line(path)
            .checkpoint([](test::Scenario& t) {
                // All 80 columns are compared, 31 of text and 49 blanks, so an offer of C after
                // the comma would fail the test.
                EXPECT_EQ(t.row(21), "Press   S to write this sector," + std::string(49, ' '));
            })
            .key('c')
            .key('C')
            .checkpoint([](test::Scenario& t) { EXPECT_EQ(t.text(21, 0, 8), "Press   "); })
            .key('q');
        int16_t result = 1;
        ASSERT_EQ(s.run_code([&] {
            ASSERT_TRUE(test::recognise_drive_a());
            test::go_to(c.logical);
            read_current_sector();
            // These two are set after the drive is recognised and the sector read, so that
            // build_file meets the values of the case and not those found on the disc.
            disc.position.cluster = c.cluster;
            disc.status.dos_format = c.dos_format;
            result = build_file();
            close_output_file();
        }),
                  0);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(test::file_bytes(path).empty());
    }
}

struct RefusalCase {
    const char* name;
    std::string typed;    // the name as typed ("@" stands for the scratch directory)
    std::string message;  // on row 22 alone ("@" likewise; a long name keeps its end)
};

// Refused names and failed opens are told on the message row, with the name
// and the reason, and the command answers -1; a protected file is untouched.
TEST(BuildFile, RefusedAndFailedNames) {
    // The longest message, for the missing directory, has its path shortened to
    // "...such/dir/out.bin" and comes to 79 characters, which keeps it on one row of 80. The
    // control byte's string is split after \x01 because the b that follows would otherwise be read
    // as another hexadecimal digit.
    const RefusalCase cases[] = {
        {"image of a mapped drive", "@/disc.img",
         "Not opened - it holds the disc of drive B - please press a key"},
        {"key definition file", "@/keys.mrv",
         "Not opened - it is the key definition file - please press a key"},
        {"an undo journal, whatever its name", "@/history",
         "Not opened - it is an undo journal - please press a key"},
        {"control byte",
         "@/a\x01"
         "b",
         "Not opened - a file name cannot hold control characters - please press a key"},
        {"a pipe, refused without waiting for a reader", "@/pipe",
         "Not opened - it is not a file (a pipe, device or directory) - please press a key"},
        {"a device", "/dev/null",
         "Not opened - it is not a file (a pipe, device or directory) - please press a key"},
        {"a directory", "@",
         "Not opened - it is not a file (a pipe, device or directory) - please press a key"},
        {"missing directory", "@/no/such/dir/out.bin",
         "Cannot open ...such/dir/out.bin: No such file or directory - please press a key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDirectory scratch;
        // The last character of base is dropped when "@" is replaced, as the names in the table
        // bring their own slash. "@" alone then gives the directory itself.
        const std::string base = scratch.file("");
        auto expand = [&](std::string text) {
            for (size_t at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, base.substr(0, base.size() - 1));
            return text;
        };
        // Both files get the bytes of a disc image, so nothing in keys.mrv marks it as a key
        // definition file. It is refused because key_file_name is set to its path below.
        const Bytes protected_bytes = test::DiscBuilder::floppy_360().build();
        for (const char* name : {"disc.img", "keys.mrv"}) {
            std::ofstream out(scratch.file(name), std::ios::binary);
            out.write(reinterpret_cast<const char*>(protected_bytes.data()),
                      static_cast<std::streamsize>(protected_bytes.size()));
        }
        // Opening a pipe for writing normally blocks until something opens it for reading. Nothing
        // does here, so a plain open would hang the test instead of failing it.
        ASSERT_EQ(mkfifo(scratch.file("pipe").c_str(), 0600), 0);
        // A properly encoded record is stored under a name that says nothing, so the journal can
        // be known only by its contents.
        pc::JournalRecord record;
        record.path = scratch.file("disc.img");
        record.old_bytes.assign(512, 1);
        record.new_bytes.assign(512, 2);
        const Bytes journal = pc::encode_journal_record(record);
        std::ofstream(scratch.file("history"), std::ios::binary)
            .write(reinterpret_cast<const char*>(journal.data()),
                   static_cast<std::streamsize>(journal.size()));
        test::Scenario s;
        s.map_memory_drive(0, test::floppy_image());
        // Drive 1 is the one the message calls drive B. The mapping must exist before the name is
        // typed, or disc.img would be an ordinary existing file.
        s.map_image_file(1, scratch.file("disc.img"));
        const std::string message = expand(c.message);
        s.line(expand(c.typed))
            .checkpoint([message](test::Scenario& t) {
                EXPECT_EQ(t.row(22).substr(0, message.size()), message);
                EXPECT_EQ(t.row(23), std::string(80, ' '));
            })
            .key(' ');
        // Starting from 0 makes sure that the -1 expected below came from build_file.
        int16_t result = 0;
        const std::string key_file = scratch.file("keys.mrv");
        ASSERT_EQ(s.run_code([&] {
            ASSERT_TRUE(test::recognise_drive_a());
            std::snprintf(key_file_name, sizeof key_file_name, "%s", key_file.c_str());
            result = build_file();
        }),
                  0);
        EXPECT_EQ(result, -1);
        for (int row = 20; row <= 23; ++row) EXPECT_EQ(s.row(row), std::string(80, ' ')) << row;
        // An open that cut the file before the refusal would leave it empty, and would be caught
        // here.
        for (const char* name : {"disc.img", "keys.mrv"})
            EXPECT_EQ(test::file_bytes(scratch.file(name)), protected_bytes) << name;
        EXPECT_EQ(test::file_bytes(scratch.file("history")), journal);
    }
}

// A write that comes out short is told and answered with -1; the file stays
// open, so the next use goes straight to the choice. A file size limit cuts
// the write short, as a full disc would.
struct FileSizeLimit {
    rlimit old{};
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write fails with "File too large" instead, which the test looks for. Only the soft limit
    // is lowered; the hard limit stays, so that the destructor may raise the soft one again.
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

TEST(BuildFile, ShortWriteIsTold) {
    test::ScratchDirectory scratch;
    const std::string path = scratch.file("full.bin");
    std::string shown = path;
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // With 100 bytes allowed, a sector of 512 cannot be written whole. The limit holds for every
    // file the process writes while this object lives, and as it is declared before the Scenario
    // it outlives it.
    FileSizeLimit limit(100);
    test::Scenario s;
    s.map_memory_drive(0, test::floppy_image());
    s.line(path)
        .key('s')
        .checkpoint([&](test::Scenario& t) {
            // A long name keeps its end after "..." so that the message fits its row.
            const std::string row = t.row(22);
            // rfind from position 0 finds the text at the very start of the row or not at all, so
            // this is a test of the beginning.
            EXPECT_EQ(row.rfind("Cannot write ", 0), 0u) << row;
            EXPECT_NE(row.find("full.bin: File too large - please press a key"), std::string::npos)
                << row;
        })
        .key(' ')
        .checkpoint([&](test::Scenario& t) {
            // This is the second use: the name is already on row 20, with no prompt before it.
            // Just the first nine of its characters are compared (13 + 9 = 22 columns), so the
            // length of the scratch path does not matter.
            EXPECT_EQ(t.text(20, 0, 22), "Output file: " + shown.substr(0, 9));
        })
        .key('x');

    std::vector<int16_t> results;
    ASSERT_EQ(s.run_code([&] {
        ASSERT_TRUE(test::recognise_drive_a());
        results.push_back(build_file());
        results.push_back(build_file());
    }),
              0);
    EXPECT_EQ(results, (std::vector<int16_t>{-1, 0}));
}

// A name typed with CP437 characters is shown as typed, letters in upper
// case, and opened under its UTF-8 spelling with the case as typed.
TEST(BuildFile, NameIsOpenedAsTyped) {
    test::ScratchDirectory scratch;
    // 0x82 is the code page 437 byte for e with an acute accent, which is C3 A9 in UTF-8. The name
    // on the screen keeps the single byte, while the name on the host has the two.
    const std::string typed = scratch.file("caf\x82.Bin");
    test::Scenario s;
    s.map_memory_drive(0, test::floppy_image());
    s.line(typed)
        .checkpoint([&](test::Scenario& t) {
            EXPECT_EQ(t.row(20).substr(0, 13 + typed.size()), "Output file: " + upper(typed));
        })
        .key('s')
        .line("")
        .key('x');
    // The first call takes the name and S. The file is then open, so the second call starts at the
    // choice: the empty line is no choice there and X closes the file. The size of 512 below
    // confirms that just one sector was written.
    ASSERT_EQ(s.run_code([] {
        ASSERT_TRUE(test::recognise_drive_a());
        build_file();
        build_file();
    }),
              0);
    EXPECT_EQ(test::file_bytes(scratch.file("caf\xC3\xA9.Bin")).size(), 512u);
    EXPECT_TRUE(test::file_bytes(scratch.file("CAF\xC3\xA9.BIN")).empty());
}

// The system's own conversion serves as an independent reference for host_file_name. iconv moves
// the pointers and lowers the counts it is given, so the length of the result is the 8 bytes of
// room less what is left: 0x82 leaves 6 and gives 2 bytes.
std::string iconv_utf8(uint8_t byte) {
    iconv_t convert = iconv_open("UTF-8", "CP437");
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_at = in;
    char* out_at = out;
    size_t in_left = 1, out_left = sizeof out;
    iconv(convert, &in_at, &in_left, &out_at, &out_left);
    iconv_close(convert);
    return std::string(out, sizeof out - out_left);
}

// Each byte from 0x20 up is tried as a name of one character. 0x7F is passed over because it is
// refused as a control character, which the second half of the test checks.
TEST(BuildFile, HostNameSpelling) {
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;
        SCOPED_TRACE(byte);
        const char typed[2] = {static_cast<char>(byte), 0};
        char host[8];
        ASSERT_GT(host_file_name(typed, host, sizeof host), 0);
        EXPECT_EQ(std::string(host), iconv_utf8(static_cast<uint8_t>(byte)));
    }
    struct Refused {
        const char* typed;
        uint16_t capacity;
    };
    // The first three are refused for a control character, as 16 bytes are room enough for them.
    // The last is refused for its length: each 0xB0 takes three bytes in UTF-8, so two of them and
    // the closing zero need 7 bytes where 6 are given. The string with \x1F is split so that b is
    // not read as part of the number.
    const Refused refused[] = {{"a\x01", 16},
                               {"\x1F"
                                "b",
                                16},
                               {"del\x7F", 16},
                               {"\xB0\xB0", 6}};
    for (const auto& r : refused) {
        char host[16];
        EXPECT_EQ(host_file_name(r.typed, host, r.capacity), -1) << r.typed;
    }
}

// A file still open when the program ends, normally or by the interrupt, is
// closed with every appended sector in it.
TEST(BuildFile, OpenFileIsClosedOnEveryWayOut) {
    struct WayOut {
        const char* name;
        bool interrupt;
        int status;
    };
    for (const WayOut& way : {WayOut{"normal end", false, 0}, WayOut{"interrupt", true, 1}}) {
        SCOPED_TRACE(way.name);
        test::ScratchDirectory scratch;
        const std::string path = scratch.file("kept.bin");
        const Bytes image = numbered_image();
        {
            test::Scenario s;
            s.map_memory_drive(0, image);
            // No X is sent, so the file is still open when the program is told to end.
            s.key('A').extended(0x32).line(path).key('s');  // Alt-M: the boot sector
            if (way.interrupt)
                s.interrupt();
            else
                s.key(0x1B).key(0x0D);
            EXPECT_EQ(s.run({}), way.status);
        }
        // The Scenario has already been destroyed at the end of its block, so the bytes are read
        // after the program has ended and its cleanup has run.
        EXPECT_EQ(test::file_bytes(path), test::sector_of(image, 0));
        test::Scenario next;  // closed: the next use asks for a name again
        next.line("");
        int16_t result = 1;
        ASSERT_EQ(next.run_code([&] { result = build_file(); }), 0);
        EXPECT_EQ(result, 0);
    }
}

}  // namespace
